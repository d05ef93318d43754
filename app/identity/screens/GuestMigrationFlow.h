#pragma once
// The dialogs after a sign-in that found guest sources: keep them on the device, discard them,
// or move them into the account (a progress dialog while it runs, then the result). While the
// flow runs the process-wide migration flag is up, so the remote configuration's announcement
// and update prompts wait; it falls on every way out.
//
// The flow is a process-wide service, not the screen's: a migration that started runs to its
// end when the screen goes; only the dialogs after it are skipped. UI thread only.

#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/identity/auth/GuestMigration.h"

#include <functional>

namespace brevlin {

class GuestMigrationFlow {
public:
    static inline const QUrl kChoiceDialog{QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/GuestMigrationDialog.qml")};
    static inline const QUrl kProgressDialog{
        QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/GuestMigrationProgressDialog.qml")};

    struct Deps {
        std::shared_ptr<DialogPresenter> dialogs;
        std::shared_ptr<ToastHost> toasts;  // none: no toast
        std::shared_ptr<MigrateGuestData> migrate;
        std::shared_ptr<DiscardGuestData> discard;
        std::function<void(bool)> setInProgress;  // none: nobody listens
    };
    explicit GuestMigrationFlow(Deps deps) : m_deps(std::move(deps)) {}

    // Returns when the choice has been carried out; `screenAlive` tells whether the screen that
    // asked is still there.
    QCoro::Task<void> run(std::function<bool()> screenAlive);
    bool inProgress() const { return m_inProgress; }

private:
    void setInProgress(bool on);
    QCoro::Task<void> carryOut(std::function<bool()> screenAlive);

    Deps m_deps;
    bool m_inProgress = false;
};

}  // namespace brevlin
