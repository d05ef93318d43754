/*
 * Runs one remote play sender for a button or listener and turns its phases into signals and
 * toasts. Both constructors end in followFlags() and attach(); attach() is tried again at each
 * configuration change until it has started the sender once. chooseTargetAndSend() reads the
 * request, settles on a TV and hands both to the sender, while the outcome comes back through
 * onPhase(). m_phase remembers the last phase handled, so that a repeated state with the same
 * phase does not toast again.
 */
#include "app/collections/remoteplay/PlayOnTvControl.h"

#include "app/core/FeatureFlags.h"
#include "app/core/ServiceLocator.h"
#include "app/frame/config/AppConfigController.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace brevlin {

namespace {

const QUrl kChooser(QStringLiteral("qrc:/qt/qml/Brevlin/RemotePlay/qml/TargetChooserDialog.qml"));

template <typename T>
std::shared_ptr<T> optional(ServiceLocator &r) {
    // Null stands for a service that is not registered, so the users of the result test it first.
    return r.isRegistered<T>() ? r.resolve<T>() : nullptr;
}

}  // namespace

// The switch has no default, so compilers can warn about a new kind that is not listed; generic
// and none leave it for the common text.
QString remotePlayErrorText(RemotePlayFailureKind kind) {
    switch (kind) {
    case RemotePlayFailureKind::noResponse: return QStringLiteral("remote_play_error_no_response");
    case RemotePlayFailureKind::limitReached: return QStringLiteral("remote_play_error_limit");
    case RemotePlayFailureKind::notFound: return QStringLiteral("remote_play_error_not_found");
    case RemotePlayFailureKind::disabled: return QStringLiteral("remote_play_error_disabled");
    case RemotePlayFailureKind::rateLimited: return QStringLiteral("remote_play_error_rate");
    case RemotePlayFailureKind::noTarget: return QStringLiteral("remote_play_error_no_tv");
    case RemotePlayFailureKind::generic:
    case RemotePlayFailureKind::none: break;
    }
    return QStringLiteral("remote_play_error_generic");
}

PlayOnTvControl::PlayOnTvControl(QObject *parent) : QObject(parent) {
    ServiceLocator &r = locator();
    // Without a sender the control stays inert: enabled() is false, and dialogs and toasts are not
    // looked up.
    if (r.isRegistered<RemotePlaySenderController>()) {
        m_sender = r.resolve<RemotePlaySenderController>();
        m_dialogs = optional<DialogPresenter>(r);
        m_toasts = optional<ToastHost>(r);
    }
    followFlags();
    attach();
}

PlayOnTvControl::PlayOnTvControl(std::shared_ptr<RemotePlaySenderController> sender, std::shared_ptr<DialogPresenter> dialogs,
                                 std::shared_ptr<ToastHost> toasts)
    : m_sender(std::move(sender)), m_dialogs(std::move(dialogs)), m_toasts(std::move(toasts)) {
    followFlags();
    attach();
}

PlayOnTvControl::~PlayOnTvControl() {
    // m_started is set only after enabled() has found a sender, so the pointer is not null here.
    if (m_started) m_sender->close();
}

bool PlayOnTvControl::enabled() const { return m_sender && featureFlags().remotePlayEnabled; }

// A configuration that turns the flag on starts the sender; one that turns it off hides the
// control (its sender runs on until the control goes).
void PlayOnTvControl::followFlags() {
    ServiceLocator &r = locator();
    // Without a configuration controller nothing calls attach() again, so the flag's value at
    // construction decides whether the sender starts.
    if (!m_sender || !r.isRegistered<AppConfigController>()) return;
    connect(r.resolve<AppConfigController>().get(), &AppConfigController::stateChanged, this, [this] {
        // Comes before the signal, so a listener reading the properties finds the sender already
        // started.
        attach();
        emit changed();
    });
}

// The sender starts only once the flag allows it, so a control made with the flag off asks the
// backend nothing.
void PlayOnTvControl::attach() {
    // The latch keeps a second configuration change from connecting again, which would run
    // onPhase() twice per state.
    if (m_started || !enabled()) return;
    m_started = true;
    // Connected before start(), so a state change raised during the start is not missed.
    connect(m_sender.get(), &RemotePlaySenderController::stateChanged, this, &PlayOnTvControl::onPhase);
    m_sender->start();
}

void PlayOnTvControl::onPhase() {
    emit changed();
    // A copy, because resetIfSettled() further down may change the sender's state.
    const RemotePlaySenderState state = m_sender->state();
    // Changes within a phase, such as a new target list, end here after changed().
    if (state.phase == m_phase) return;
    const bool wasBusy = m_phase == RemotePlayPhase::sending || m_phase == RemotePlayPhase::waiting;
    // Stored before anything is emitted or reset: a stateChanged raised by the reset re-enters
    // this method and must compare with the new phase.
    m_phase = state.phase;
    // Sending to waiting is busy on both sides and emits nothing, provided the sender reports busy
    // throughout.
    if (busy() != wasBusy) emit busyChanged(busy());
    QString key;
    if (state.phase == RemotePlayPhase::sending) key = QStringLiteral("remote_play_sending");
    else if (state.phase == RemotePlayPhase::started) key = QStringLiteral("remote_play_started");
    else if (state.phase == RemotePlayPhase::failed) key = remotePlayErrorText(state.failure);
    // idle and waiting leave the key empty and show no toast.
    if (!key.isEmpty() && m_toasts) {
        Toast toast;
        toast.message = keyText(key);
        m_toasts->showToast(std::move(toast));
    }
    if (state.phase == RemotePlayPhase::started) {
        m_sender->resetIfSettled();
        emit started();
    } else if (state.phase == RemotePlayPhase::failed) {
        m_sender->resetIfSettled();
    }
}

QCoro::Task<void> PlayOnTvControl::chooseTargetAndSend(QVariantMap requestJson) {
    if (!enabled() || m_sender->busy()) co_return;
    // Goes through JSON text to get from Qt's variant map to the Json type that the request reader
    // takes.
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(requestJson)).toJson(QJsonDocument::Compact);
    const auto request = RemotePlayRequest::fromJson(parseJson(bytes).value_or(Json()));
    // Reading can fail or succeed without a request; both end the call silently.
    if (!request.isSuccess() || !request.value()) co_return;
    // The control may be destroyed while the chooser is open, so it is checked before any member
    // is used again.
    QPointer self(this);
    // Copied, so the chosen index still means the same TV if the sender's list changes meanwhile.
    const auto targets = m_sender->state().targets;
    if (targets.empty()) co_return;
    size_t chosen = 0;
    if (targets.size() > 1) {
        if (!m_dialogs) co_return;
        // The local pointer keeps the presenter alive across the wait, even if the control goes.
        auto dialogs = m_dialogs;
        ModalRequest chooser{kChooser, QVariantMap{{QStringLiteral("count"), int(targets.size())}}, true};
        const auto answer = co_await dialogs->showModal(std::move(chooser));
        if (!self || !answer || !answer->isValid()) co_return;
        const int index = answer->toInt();
        // With 3 targets, 0 to 2 are accepted; -1 or 3 sends nothing.
        if (index < 0 || size_t(index) >= targets.size()) co_return;
        chosen = size_t(index);
    }
    auto sender = m_sender;
    co_await sender->send(*request.value(), targets[chosen]);
}

}  // namespace brevlin
