#pragma once
// The page controller of the settings routes ("tv-settings", "tv-language"): one SettingsPage
// for the visit, closed with the page. "tv-settings" may carry TvSettingsParams, the home
// content whose refresh the page offers; without it the page has no refresh row.

#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/router/ScreenController.h"
#include "app/identity/settings/SettingsPage.h"

#include <QPointer>

namespace brevlin {

struct TvSettingsParams {
    SettingsHomeHooks home;            // over the home screen's HomeContentController
    QPointer<QObject> homeController;  // that controller: its stateChanged() moves the refresh row
};

// The remote-control sign-out question (TvConfirmDialog with "dialog_logout_title" and
// "dialog_logout_description"): true only when its confirm button closed it.
QCoro::Task<bool> confirmLogoutOnTv(QPointer<DialogPresenter> dialogs);
// The compact list's question before analytics consent goes off ("analytics_consent_disable_title"
// with "button_cancel" and "analytics_consent_disable_confirm"): true only when confirmed.
QCoro::Task<bool> confirmAnalyticsOff(QPointer<DialogPresenter> dialogs);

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
    void onStart() override;
    void onDispose() override {
        m_page->close();
        ScreenController::onDispose();
    }

private:
    SettingsPage *m_page;
};

}  // namespace brevlin
