/*
 * Keeps a list of playback targets and carries one play request from sending to its outcome.
 * Timers and device-online events trigger loadTargets, while send makes the call, waits in
 * awaitOutcome and maps the answer to a phase and failure kind. Both paths write the same m_state
 * through safeEmit, each starting from the current state so that neither undoes the other's part.
 * Coroutines may outlive the controller, so they hold their own copies of what they need and check
 * a QPointer after a suspension.
 */
#include "app/collections/remoteplay/RemotePlaySenderController.h"

#include <QPointer>

namespace brevlin {

RemotePlaySenderController::RemotePlaySenderController(Deps deps) : RemotePlaySenderController(std::move(deps), Timings{}) {}

RemotePlaySenderController::RemotePlaySenderController(Deps deps, Timings timings) : m_deps(std::move(deps)), m_timings(timings) {
    // This timer repeats, while the resubscribe timer fires once for each lost subscription.
    // Neither runs until start or a stream error sets it going.
    m_refresh.setInterval(m_timings.refreshInterval);
    connect(&m_refresh, &QTimer::timeout, this, [this] { loadTargets(); });
    m_resubscribe.setSingleShot(true);
    connect(&m_resubscribe, &QTimer::timeout, this, [this] { subscribeOnline(); });
}

RemotePlaySenderController::~RemotePlaySenderController() { close(); }

void RemotePlaySenderController::start() {
    if (m_closed) return;
    loadTargets();
    m_refresh.start();
    subscribeOnline();
}

void RemotePlaySenderController::close() {
    if (m_closed) return;
    m_refresh.stop();
    m_resubscribe.stop();
    m_online.cancel();
    m_closed = true;
}

void RemotePlaySenderController::safeEmit(RemotePlaySenderState next) {
    // An equal state is dropped, so a refresh that finds the same targets does not notify the
    // bindings. After close the state stays frozen, which lets late coroutines finish without a
    // check of their own.
    if (m_closed || next == m_state) return;
    m_state = std::move(next);
    emit stateChanged();
}

RemotePlaySenderState RemotePlaySenderController::with(RemotePlayPhase phase, RemotePlayFailureKind failure) const {
    // Starting from the current state keeps the targets, which a phase change must not lose.
    RemotePlaySenderState next = m_state;
    next.phase = phase;
    next.failure = failure;
    return next;
}

QCoro::Task<void> RemotePlaySenderController::loadTargets() {
    QPointer self(this);
    auto list = m_deps.listPlaybackTargets;
    auto targets = co_await list->call();
    if (!self) co_return;
    // m_state is copied after the wait, not before it, so a phase that send set in the meantime
    // survives. A failed load leaves an empty list.
    RemotePlaySenderState next = m_state;
    next.targets = targets.isSuccess() ? targets.value() : std::vector<PlaybackTarget>{};
    safeEmit(std::move(next));
}

void RemotePlaySenderController::subscribeOnline() {
    if (m_online.isActive() || m_closed) return;
    m_resubscribe.stop();
    // Reset before subscribing, so that even an event delivered during the call below counts as
    // the first of the new subscription.
    m_onlineSeen = false;
    m_online = m_deps.watches->watchDeviceOnlineEvents([this](const Result<QString> &event) {
        if (event.isSuccess()) {
            // The first event only sets the baseline, since start has just loaded the targets.
            // With events A, A, B the first is remembered, the second is ignored and the third
            // reloads.
            if (m_onlineSeen && event.value() != m_lastOnlineId) loadTargets();
            m_onlineSeen = true;
            m_lastOnlineId = event.value();
            return;
        }
        // Forgotten from the event loop: the subscription is delivering this very event.
        QTimer::singleShot(0, this, [this] {
            m_online.cancel();
            if (m_closed) return;
            m_resubscribe.start(m_timings.resubscribeDelay);
        });
    });
}

QCoro::Task<void> RemotePlaySenderController::send(RemotePlayRequest request, PlaybackTarget target) {
    if (busy() || m_closed) co_return;
    QPointer self(this);
    auto deps = m_deps;
    // This makes busy() true before the first suspension, so a second send made meanwhile returns
    // at the guard above.
    safeEmit(with(RemotePlayPhase::sending, RemotePlayFailureKind::none));
    std::optional<RemotePlaySendParams> params = RemotePlaySendParams{target.deviceId, request};
    const auto sent = co_await deps.sendRemotePlay->call(std::move(params));
    if (!self) co_return;
    logResult("remote_play_send", request, sent.isSuccess() ? toName(sent.value().outcome) : QStringLiteral("error"));
    // An outcome of sent without a command id leaves nothing to watch, so it is treated as a
    // failure and keeps the generic kind.
    if (!sent.isSuccess() || sent.value().outcome != RemotePlaySendOutcome::sent || !sent.value().commandId) {
        RemotePlayFailureKind kind = RemotePlayFailureKind::generic;
        if (sent.isSuccess()) {
            switch (sent.value().outcome) {
            case RemotePlaySendOutcome::disabled: kind = RemotePlayFailureKind::disabled; break;
            case RemotePlaySendOutcome::noTarget: kind = RemotePlayFailureKind::noTarget; break;
            case RemotePlaySendOutcome::rateLimited: kind = RemotePlayFailureKind::rateLimited; break;
            default: break;
            }
        }
        fail(kind, request, QStringLiteral("send"));
        co_return;
    }
    safeEmit(with(RemotePlayPhase::waiting, RemotePlayFailureKind::none));
    const auto outcome = co_await awaitOutcome(*sent.value().commandId);
    if (!self) co_return;
    // No outcome, from the time limit or a stream error, is handled as expired and reported as no
    // response. The failed case can therefore dereference outcome: that status only comes from a
    // real update.
    const RemotePlayStatus status = outcome ? outcome->status : RemotePlayStatus::expired;
    switch (status) {
    case RemotePlayStatus::started:
        safeEmit(with(RemotePlayPhase::started, RemotePlayFailureKind::none));
        logResult("remote_play_result", request, QStringLiteral("started"));
        break;
    case RemotePlayStatus::failed: {
        const QString reason = outcome->failureReason.value_or(QString());
        RemotePlayFailureKind kind = RemotePlayFailureKind::generic;
        if (reason == RemotePlayReason::limitReached) kind = RemotePlayFailureKind::limitReached;
        else if (reason == RemotePlayReason::notFound || reason == RemotePlayReason::accountNotFound) kind = RemotePlayFailureKind::notFound;
        else if (reason == RemotePlayReason::disabled) kind = RemotePlayFailureKind::disabled;
        fail(kind, request, QStringLiteral("failed"));
        break;
    }
    // A superseded command is no error to show, so the control returns to idle and no result event
    // is logged.
    case RemotePlayStatus::superseded: safeEmit(with(RemotePlayPhase::idle, RemotePlayFailureKind::none)); break;
    default: fail(RemotePlayFailureKind::noResponse, request, QStringLiteral("no_response")); break;
    }
}

QCoro::Task<std::optional<RemotePlayCommandUpdate>> RemotePlaySenderController::awaitOutcome(QString commandId) {
    // The first of a final status, the time limit or the stream's end completes the wait, once.
    struct Wait {
        Completion done;
        std::optional<RemotePlayCommandUpdate> outcome;
        Subscription status;
        QTimer timer;
        void finish(std::optional<RemotePlayCommandUpdate> o) {
            if (done.isDone()) return;
            // The outcome is stored before done completes, because completing may resume the
            // waiting coroutine, which reads it.
            outcome = std::move(o);
            timer.stop();
            done.complete();
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->timer.setSingleShot(true);
    // Wait owns the timer and the subscription, so their callbacks hold weak pointers; a shared
    // one would form a cycle and keep Wait alive.
    QObject::connect(&wait->timer, &QTimer::timeout, [w = std::weak_ptr<Wait>(wait)] {
        if (auto s = w.lock()) s->finish(std::nullopt);
    });
    // The limit covers the whole wait and is not restarted by interim statuses: with 20 s, an
    // update at 15 s that is not final leaves 5 s.
    wait->timer.start(m_timings.outcomeWait);
    wait->status = m_deps.watches->watchCommandStatus(commandId, [w = std::weak_ptr<Wait>(wait)](const Result<RemotePlayCommandUpdate> &r) {
        auto s = w.lock();
        if (!s) return;
        if (!r.isSuccess()) {
            s->finish(std::nullopt);
            return;
        }
        switch (r.value().status) {
        case RemotePlayStatus::started:
        case RemotePlayStatus::failed:
        case RemotePlayStatus::superseded:
        case RemotePlayStatus::expired: s->finish(r.value()); break;
        default: break;
        }
    });
    // The controller may be destroyed during this wait, so from here on only the local Wait is
    // used, and send checks its own pointer afterwards.
    co_await wait->done;
    auto outcome = wait->outcome;
    wait->status.cancel();
    co_return outcome;
}

void RemotePlaySenderController::fail(RemotePlayFailureKind kind, const RemotePlayRequest &request, const QString &result) {
    safeEmit(with(RemotePlayPhase::failed, kind));
    logResult("remote_play_result", request, result);
}

void RemotePlaySenderController::logResult(const char *event, const RemotePlayRequest &request, const QString &result) {
    if (!m_deps.analytics) return;
    // Only the content type and the result are recorded; ids, titles and the target stay out of
    // analytics.
    m_deps.analytics->logEvent(QString::fromLatin1(event), Json{{"content_type", toStd(toName(request.kind))}, {"result", toStd(result)}});
}

void RemotePlaySenderController::resetIfSettled() {
    // A request in progress keeps its phase; otherwise a finished or failed one returns to idle
    // with the targets unchanged.
    if (busy()) return;
    safeEmit(with(RemotePlayPhase::idle, RemotePlayFailureKind::none));
}

}  // namespace brevlin
