#pragma once
// What the play-on-TV buttons and the player's listener stand on: a sender of their own (started
// when the control is made, closed with it), the choice of a TV (at once with one, a chooser
// with several), and the outcome shown as a toast. The remote flag "remote_play_enabled" is read
// at each decision: while it is off the control is not available and sends nothing, and its
// sender starts only once the flag is on.

#include "app/collections/remoteplay/RemotePlaySenderController.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

// The localisation key that tells the user why a send failed.
QString remotePlayErrorText(RemotePlayFailureKind kind);

class PlayOnTvControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    // From QML: the sender, dialogs and toasts come from the service registry.
    explicit PlayOnTvControl(QObject *parent = nullptr);
    PlayOnTvControl(std::shared_ptr<RemotePlaySenderController> sender, std::shared_ptr<DialogPresenter> dialogs,
                    std::shared_ptr<ToastHost> toasts);
    ~PlayOnTvControl() override;

    bool available() const { return enabled() && m_sender->targetCount() > 0; }
    bool busy() const { return m_sender && m_sender->busy(); }
    RemotePlaySenderController *sender() const { return m_sender.get(); }

    // `request` is the request's JSON form; nothing happens while a send runs or without one.
    Q_INVOKABLE void send(const QVariantMap &request) { chooseTargetAndSend(request); }
    QCoro::Task<void> chooseTargetAndSend(QVariantMap request);

signals:
    void changed();
    // The TV reported that it started playing (after the sender went back to idle).
    void started();
    // True while a send is in progress, false otherwise.
    void busyChanged(bool busy);

private:
    bool enabled() const;
    void followFlags();
    void attach();
    void onPhase();

    std::shared_ptr<RemotePlaySenderController> m_sender;
    std::shared_ptr<DialogPresenter> m_dialogs;
    std::shared_ptr<ToastHost> m_toasts;
    RemotePlayPhase m_phase = RemotePlayPhase::idle;
    bool m_started = false;
};

}  // namespace brevlin
