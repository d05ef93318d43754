#pragma once
// The page controller of the settings routes ("tv-settings", "tv-language"): one SettingsPage
// for the visit, closed with the page.

#include "app/frame/router/ScreenController.h"
#include "app/identity/settings/SettingsPage.h"

namespace brevlin {

class SettingsRouteController final : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(brevlin::SettingsPage *settings READ settings CONSTANT)
public:
    SettingsRouteController(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router,
                            SettingsPageDeps deps)
        : ScreenController(std::move(logger), std::move(router)), m_page(new SettingsPage(std::move(deps), this)) {}

    SettingsPage *settings() const { return m_page; }
    void onDispose() override {
        m_page->close();
        ScreenController::onDispose();
    }

private:
    SettingsPage *m_page;
};

}  // namespace brevlin
