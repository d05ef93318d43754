/*
 * Supplies the two yes-or-no questions the settings pages ask and connects a settings route to the
 * home content. Both questions show a modal and resolve to true only on an explicit yes; a missing
 * presenter or a dialog closed without an answer is a no. When the route starts with home
 * parameters, the page receives the home hooks and then follows the home controller's state
 * signal.
 */
#include "app/identity/settings/SettingsScreens.h"

namespace brevlin {

namespace {
const QUrl kTvConfirmDialog(QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/TvConfirmDialog.qml"));
}  // namespace

QCoro::Task<bool> confirmLogoutOnTv(QPointer<DialogPresenter> dialogs) {
    if (!dialogs) co_return false;
    ModalRequest request;
    request.source = kTvConfirmDialog;
    // The property names must match those declared in the dialog's QML. The logout title serves as
    // the confirm label too.
    request.properties = {{QStringLiteral("title"), keyText(QStringLiteral("dialog_logout_title"))},
                          {QStringLiteral("message"), keyText(QStringLiteral("dialog_logout_description"))},
                          {QStringLiteral("confirmLabel"), keyText(QStringLiteral("dialog_logout_title"))}};
    const auto answer = co_await dialogs->showModal(std::move(request));
    co_return answer && answer->toBool();
}

QCoro::Task<bool> confirmAnalyticsOff(QPointer<DialogPresenter> dialogs) {
    if (!dialogs) co_return false;
    std::vector<DialogAction> actions{{keyText(QStringLiteral("button_cancel")), false, false},
                                      {keyText(QStringLiteral("analytics_consent_disable_confirm")), true, true}};
    const auto answer = co_await dialogs->showModal(ModalRequest::alert(keyText(QStringLiteral("analytics_consent_disable_title")),
                                                                        keyText(QStringLiteral("analytics_consent_subtitle")),
                                                                        std::move(actions)));
    co_return answer && answer->toBool();
}

void SettingsRouteController::onStart() {
    ScreenController::onStart();
    // The pointer form of any_cast gives null instead of throwing when the route carries no
    // parameters or another type. `this->` is needed because the local variable already hides the
    // method of the same name in its own initializer.
    const auto *params = std::any_cast<TvSettingsParams>(&this->params());
    // Without a refresh action the page stays unbound and hasRefresh() remains false.
    if (!params || !params->home.refresh) return;
    m_page->setHome(params->home);
    if (params->homeController) {
        // The controller is known only as a QObject, so its signal is looked up by signature at
        // run time. indexOfSignal gives -1 when there is none, and the page then simply gets no
        // updates. Connecting signal to signal forwards each change as homeChanged, and Qt drops
        // the connection when either object is destroyed.
        const QMetaObject *meta = params->homeController->metaObject();
        const int changed = meta->indexOfSignal("stateChanged()");
        if (changed >= 0)
            connect(params->homeController, meta->method(changed), m_page,
                    m_page->metaObject()->method(m_page->metaObject()->indexOfSignal("homeChanged()")));
    }
}

}  // namespace brevlin
