/*
 * Follows pending commands and takes them one at a time through claim, play and acknowledgement.
 * Ids delivered by the watch go to handle() unless m_busy shows a command in progress; a failed
 * watch is cancelled and reopened through m_retry. Closing is final: m_closed keeps listen() and
 * handle() from starting again.
 */
#include "app/collections/remoteplay/RemotePlayReceiverController.h"

#include <QPointer>
#include <algorithm>

namespace brevlin {

RemotePlayReceiverController::RemotePlayReceiverController(Deps deps) : m_deps(std::move(deps)) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RemotePlayReceiverController::listen);
}

RemotePlayReceiverController::~RemotePlayReceiverController() { close(); }

void RemotePlayReceiverController::listen() {
    if (m_closed || m_pending.isActive()) return;
    m_pending = m_deps.watches->watchPendingCommands([this](const Result<QString> &id) {
        if (id.isSuccess()) {
            m_failures = 0;
            if (!m_busy) handle(id.value());
            return;
        }
        // Deferred so the subscription is not cancelled inside its own callback. The cancel has to
        // precede the retry, because listen() returns early while m_pending is active.
        QTimer::singleShot(0, this, [this] {
            m_pending.cancel();
            if (m_closed) return;
            // The first failure waits 2 s, the second 4 s, the sixth and later ones 45 s; a
            // delivered id resets the count.
            const size_t step = std::min<size_t>(size_t(m_failures), kBackoff.size() - 1);
            ++m_failures;
            m_retry.start(kBackoff[step]);
        });
    });
}

QCoro::Task<bool> RemotePlayReceiverController::handle(std::optional<QString> commandId) {
    if (m_busy || m_closed) co_return false;
    QPointer self(this);
    // The copy keeps the collaborators alive if the controller is destroyed during an await; self
    // guards the members afterwards.
    auto deps = m_deps;
    m_busy = true;
    const auto claim = co_await deps.claimRemotePlay->call(commandId);
    if (!self) co_return false;
    if (!claim.isSuccess() || !claim.value().command) {
        m_busy = false;
        co_return false;
    }
    const ClaimedRemotePlayCommand command = *claim.value().command;
    const std::optional<QString> reason = co_await deps.handler->play(command.request);
    std::optional<RemotePlayAckParams> ack = RemotePlayAckParams{command.id, !reason, reason};
    // Sent before self is checked, so the outcome is reported even when the controller is gone.
    const auto acked = co_await deps.ackRemotePlay->call(std::move(ack));
    if (!self) co_return false;
    m_busy = false;
    if (!acked.isSuccess()) co_return false;
    ++m_state.handled;
    emit stateChanged();
    co_return true;
}

void RemotePlayReceiverController::close() {
    if (m_closed) return;
    m_closed = true;
    m_retry.stop();
    m_pending.cancel();
}

}  // namespace brevlin
