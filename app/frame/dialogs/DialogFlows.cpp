#include "app/frame/dialogs/DialogFlows.h"

#include "app/core/ExternalLinks.h"

namespace brevlin {

LinkOpener systemLinkOpener() {
    return [](QString link) { return openExternalLink(std::move(link)); };
}

QCoro::Task<void> openLinkOrShowError(QPointer<DialogPresenter> dialogs, QString link,
                                      std::function<bool()> stillShown, LinkOpener open) {
    // Awaited into a local: GCC 12 never frees a task awaited straight in an if condition.
    const bool opened = co_await open(link);
    if (opened) co_return;
    if (!dialogs || (stillShown && !stillShown())) co_return;
    // Built before the await: GCC 12 cannot keep string-literal temporaries in a coroutine frame.
    ModalRequest request = ModalRequest::alert(keyText(QStringLiteral("title_error")),
                                               keyText(QStringLiteral("error_open_link_failed")),
                                               {DialogAction{keyText(QStringLiteral("button_ok")), true, false}});
    co_await dialogs->showModal(std::move(request));
}

QCoro::Task<void> openLinkOrToast(QPointer<ToastHost> toasts, QString link, std::function<bool()> stillShown,
                                  LinkOpener open) {
    // Awaited into a local: GCC 12 never frees a task awaited straight in an if condition.
    const bool opened = co_await open(link);
    if (opened) co_return;
    if (!toasts || (stillShown && !stillShown())) co_return;
    toasts->showToast(buildToast(keyText(QStringLiteral("error_open_link_failed"))));
}

QCoro::Task<bool> confirmLogout(QPointer<DialogPresenter> dialogs, std::function<void()> signOut) {
    if (!dialogs) co_return false;
    ModalRequest request = ModalRequest::alert(keyText(QStringLiteral("dialog_logout_title")),
                                               keyText(QStringLiteral("dialog_logout_description")),
                                               {DialogAction{keyText(QStringLiteral("button_cancel")), false, false},
                                                DialogAction{keyText(QStringLiteral("dialog_logout_title")), true, false}});
    const auto answer = co_await dialogs->showModal(std::move(request));
    if (!answer || !answer->toBool()) co_return false;
    if (signOut) signOut();
    co_return true;
}

}  // namespace brevlin
