#pragma once
// The gate part of the application root: after a 3.6 s settling time it shows the pending
// announcement and then the offered optional update, one dialog at a time, and again whenever
// a route changes, the guest-data migration ends or the configuration state changes what it
// offers. It never shows a dialog while the gate screen is required or a migration runs.
//
// Announcements: title and body in the current language; a dismissible one has "announcement_
// dismiss" and closes on a tap outside, and is marked seen however it closed. A non-dismissible
// one is not marked seen and comes back at the next run; Escape and back still close it, like
// every dialog, and it then sits out the one run that follows at once, so closing it is not
// undone on the spot. An announcement empty in every language is not shown and is marked seen,
// so the coordinator does not return to it in a loop.
//
// Threads: UI thread. The host must outlive nothing it is given: the model, the presenter and
// the navigator check are held weakly or copied.

#include "app/core/Clock.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/gate/GateModel.h"

#include <QObject>
#include <QPointer>
#include <set>

namespace brevlin {

class AppGateHost : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSettleDelay{3600};

    AppGateHost(GateModel &model, QPointer<DialogPresenter> dialogs, std::shared_ptr<Clock> clock = systemClock(),
                QObject *parent = nullptr);
    ~AppGateHost() override;

    // Starts the settling timer; the first run follows it.
    void start();
    // Whether the navigator has a current context (no context: no dialog).
    void setNavigatorCheck(std::function<bool()> hasContext) { m_hasContext = std::move(hasContext); }
    // The guest-data migration flag; a run follows when it is cleared.
    void setMigrationInProgress(bool inProgress);
    // A completed route change (the router's route-change counter).
    void routeChanged();

    bool isReady() const { return m_ready; }

    // runAppGateChecks.
    QCoro::Task<void> runChecks();

signals:
    void checksFinished();

private:
    enum class Closed { notShown, dismissed, action, escaped };
    QCoro::Task<Closed> showAnnouncement(GateAnnouncement announcement);
    QCoro::Task<void> showOptionalUpdate(GateUpdate update);
    // showGateDialog: none when there is no context; "action", "dismiss" or none (escaped).
    QCoro::Task<std::optional<QVariant>> showGateDialog(bool dismissible, QVariantMap body, QString icon,
                                                        QString iconTone, std::optional<QVariantMap> actionLabel,
                                                        std::optional<QVariantMap> dismissLabel, QVariantMap title);
    void stateMaybeChanged();
    bool hasContext() const { return !m_hasContext || m_hasContext(); }

    QPointer<GateModel> m_model;
    QPointer<DialogPresenter> m_dialogs;
    std::shared_ptr<Clock> m_clock;
    std::function<bool()> m_hasContext;
    std::unique_ptr<TimerHandle> m_timer;
    bool m_ready = false;
    bool m_dialogShowing = false;
    bool m_migrating = false;
    std::set<QString> m_blankSkipped;     // announcements with no text, marked seen here
    std::optional<QString> m_sitsOutOnce;  // a non-dismissible announcement closed by Escape
    GateState m_lastState;
};

}  // namespace brevlin
