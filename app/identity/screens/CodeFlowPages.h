#pragma once
// The page controllers of "forgot-password", "change-password" and "delete-account". Each owns a
// new flow controller for its visit (closed with the page), checks its forms (field errors are
// localisation keys, set on submit; a form with an error starts nothing), ignores a submit while
// a step runs, picks the status line the screen shows, and reacts once to the success state:
//   forgot-password  toast "message_password_reset_success", back to login
//   change-password  toast "message_password_updated", back
//   delete-account   toast "message_account_deleted", the stack becomes "login"
// The texts shown are keys chosen by status, never the failure's own text. UI thread only.

#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/ScreenController.h"
#include "app/identity/screens/ChangePasswordForm.h"
#include "app/identity/screens/CodeFlowControllers.h"

#include <QVariantMap>

namespace brevlin {

class CodeFlowPage : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(brevlin::CodeFlowController *flow READ flow CONSTANT)
    Q_PROPERTY(QVariantMap fieldErrors READ fieldErrors NOTIFY fieldErrorsChanged)
    // The key of the line under the form; empty when none shows.
    Q_PROPERTY(QString statusLineKey READ statusLineKey NOTIFY statusLineChanged)
public:
    CodeFlowPage(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router,
                 std::shared_ptr<ToastHost> toasts, std::shared_ptr<CodeFlowController> flow);
    ~CodeFlowPage() override;

    CodeFlowController *flow() const { return m_flow.get(); }
    QVariantMap fieldErrors() const { return m_fieldErrors; }
    virtual QString statusLineKey() const;
    Q_INVOKABLE void back();

    void onStart() override;
    void onDispose() override;

signals:
    void fieldErrorsChanged();
    void statusLineChanged();

protected:
    // Sets the errors of the named fields (none: valid); true when every field passed.
    bool check(std::initializer_list<std::pair<const char *, std::optional<QString>>> fields);
    virtual void onSuccess() = 0;
    void toast(const QString &key);

private:
    void onState();

    std::shared_ptr<ToastHost> m_toasts;
    std::shared_ptr<CodeFlowController> m_flow;
    QVariantMap m_fieldErrors;
    bool m_successHandled = false;
    bool m_listening = false;
};

class ForgotPasswordPage final : public CodeFlowPage {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
public:
    ForgotPasswordPage(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router,
                       std::shared_ptr<ToastHost> toasts, std::shared_ptr<ForgotPasswordController> flow);

    Q_INVOKABLE void sendCode(const QString &email);
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void resetPassword(const QString &code, const QString &newPassword, const QString &confirmation);
    ForgotPasswordController &controller() const { return *m_controller; }

protected:
    void onSuccess() override;

private:
    std::shared_ptr<ForgotPasswordController> m_controller;
};

// Its forms are the shared ChangePasswordForm; the page adds the toast and the way back.
class ChangePasswordPage final : public CodeFlowPage {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(brevlin::ChangePasswordForm *form READ form CONSTANT)
public:
    ChangePasswordPage(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router,
                       std::shared_ptr<ToastHost> toasts, std::shared_ptr<ChangePasswordController> flow);

    ChangePasswordForm *form() const { return m_form; }

protected:
    void onSuccess() override;

private:
    ChangePasswordForm *m_form;
};

class DeleteAccountPage final : public CodeFlowPage {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
public:
    DeleteAccountPage(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router,
                      std::shared_ptr<ToastHost> toasts, std::shared_ptr<DeleteAccountController> flow);

    QString statusLineKey() const override;
    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void deleteWithCode(const QString &code);
    DeleteAccountController &controller() const { return *m_controller; }

protected:
    void onSuccess() override;

private:
    std::shared_ptr<DeleteAccountController> m_controller;
};

}  // namespace brevlin
