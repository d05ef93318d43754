#pragma once
// The state of a settings page: the selected section of the wide layout, the signed-in user and
// the selected IPTV source, loaded once when the controller is made (a new page makes a new
// controller). Which sections show depends only on the guest mode and the remote flag
// "support_enabled". UI thread only.

#include "app/identity/IdentityEnums.h"
#include "app/identity/auth/AuthUseCases.h"
#include "app/library/accounts/AccountUseCases.h"

#include <QObject>
#include <vector>

namespace brevlin {

// The side navigation's label key of a section.
QString settingsSectionLabelKey(DesktopSettingsSection section);
// In enumeration order; support only when the flag is on and the user is not a guest.
std::vector<DesktopSettingsSection> visibleSettingsSections(bool guest, bool supportEnabled);

struct DesktopSettingsState {
    DesktopSettingsSection section = DesktopSettingsSection::account;
    std::optional<AuthUser> user;
    std::optional<IptvAccount> source;
    bool loading = false;
    bool operator==(const DesktopSettingsState &) const = default;
};

class DesktopSettingsController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<GetCurrentUser> currentUser;
        std::shared_ptr<LoadActiveAccount> activeAccount;
        std::shared_ptr<const AppLogger> logger;
    };
    // Starts the load.
    explicit DesktopSettingsController(Deps deps, QObject *parent = nullptr);

    const DesktopSettingsState &state() const { return m_state; }
    void selectSection(DesktopSettingsSection section);
    void close() { m_closed = true; }

signals:
    void stateChanged();

private:
    QCoro::Task<void> load();
    void emitState(DesktopSettingsState next);

    Deps m_deps;
    DesktopSettingsState m_state;
    bool m_closed = false;
};

}  // namespace brevlin
