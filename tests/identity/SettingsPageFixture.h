#pragma once
// What every settings screen test gives its page: the user from the auth stack (no source),
// the guest flag as the case says, support on, and the harness's language, which the page
// changes there. `qml` is read when the page asks, so a harness made later serves too.

#include "app/identity/auth/AuthUseCases.h"
#include "app/identity/settings/SettingsPage.h"
#include "tests/frame/look/QmlHarness.h"

#include <memory>

namespace brevlin::test {

inline SettingsPageDeps settingsPageBase(const std::shared_ptr<AuthService> &service, const std::shared_ptr<const AppLogger> &logger,
                                         bool guest, const std::unique_ptr<QmlHarness> &qml) {
    SettingsPageDeps d;
    d.settings = {std::make_shared<GetCurrentUser>(service, logger), nullptr, logger};
    d.guest = [guest] { return guest; };
    d.supportEnabled = [] { return true; };
    d.locale = [&qml] { return qml->translations().locale(); };
    d.changeLocale = [&qml](QString l) { qml->setLocale(l); };
    return d;
}

}  // namespace brevlin::test
