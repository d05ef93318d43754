#pragma once
// The two forms of the change-password flow, shared by the "change-password" page and the block
// of the desktop settings that runs the flow in place. The new password and its confirmation
// come first; once the e-mailed code was sent the code form shows until the password is set. A
// user whose account has no password (Google sign-in) sets a first one; the wording follows the
// flow's hasPassword, which turns true after a success.
//
// Forms are checked on submit (field errors are localisation keys by field: "password",
// "confirm", "code"); a submit while a step runs is ignored. Each success state asks the screen
// to clear its three fields (cleared()). Closes its flow controller with itself. UI thread only.

#include "app/identity/screens/CodeFlowControllers.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class ChangePasswordForm final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its page")
    Q_PROPERTY(brevlin::CodeFlowController *flow READ flow CONSTANT)
    Q_PROPERTY(QVariantMap fieldErrors READ fieldErrors NOTIFY fieldErrorsChanged)
    // The code form shows: a code was sent and the password is not set yet.
    Q_PROPERTY(bool codeForm READ codeForm NOTIFY stateChanged)
    // The key of the error line under the form shown; empty when none shows.
    Q_PROPERTY(QString statusLineKey READ statusLineKey NOTIFY stateChanged)
public:
    explicit ChangePasswordForm(std::shared_ptr<ChangePasswordController> flow, QObject *parent = nullptr);
    ~ChangePasswordForm() override;

    CodeFlowController *flow() const { return m_flow.get(); }
    QVariantMap fieldErrors() const { return m_fieldErrors; }
    bool codeForm() const;
    QString statusLineKey() const { return codeFlowStatusLineKey(m_flow->status()); }

    Q_INVOKABLE void sendCode(const QString &newPassword, const QString &confirmation);
    Q_INVOKABLE void resendCode();
    Q_INVOKABLE void verify(const QString &code);
    void close() { m_flow->close(); }

signals:
    void stateChanged();
    void fieldErrorsChanged();
    void cleared();

private:
    bool check(std::initializer_list<std::pair<const char *, std::optional<QString>>> fields);
    void onState();

    std::shared_ptr<ChangePasswordController> m_flow;
    QVariantMap m_fieldErrors;
};

}  // namespace brevlin
