#pragma once
// The shared dialog flows: reporting a link that cannot be opened (as an error dialog or as a
// toast) and the logout confirmation of the account pages.
//
// `stillShown` answers whether the calling page (or row) is still on screen when the answer of
// the link opener is known; nothing is reported for a page that has gone.

#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace brevlin {

using LinkOpener = std::function<QCoro::Task<bool>(QString)>;
LinkOpener systemLinkOpener();  // openExternalLink

// Error dialog "title_error" / "error_open_link_failed" with "button_ok".
QCoro::Task<void> openLinkOrShowError(QPointer<DialogPresenter> dialogs, QString link,
                                      std::function<bool()> stillShown, LinkOpener open = systemLinkOpener());
// Toast "error_open_link_failed" for 4 s.
QCoro::Task<void> openLinkOrToast(QPointer<ToastHost> toasts, QString link, std::function<bool()> stillShown,
                                  LinkOpener open = systemLinkOpener());

// "dialog_logout_title" / "dialog_logout_description" with "button_cancel" and
// "dialog_logout_title". On confirmation runs `signOut` (which starts the sign-out without
// waiting and replaces the stack with "login") and answers true.
QCoro::Task<bool> confirmLogout(QPointer<DialogPresenter> dialogs, std::function<void()> signOut);

}  // namespace brevlin
