#pragma once
// The password block of the desktop settings' account card: the change-password flow run in
// place, without a route of its own. The new password and its confirmation come first; once the
// e-mailed code was sent the block asks for the code until the password is set. A user whose
// account has no password (Google sign-in) sets a first one; the wording follows the flow's
// hasPassword, which turns true after a success.
//
// Forms are checked on submit (field errors are localisation keys by field: "password",
// "confirm", "code"); a submit while a step runs is ignored. Each success state asks the screen
// to clear its three fields (cleared()). Owns its flow controller and closes it with itself.
// UI thread only.

#include "app/identity/screens/CodeFlowControllers.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class PasswordSectionController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page")
    Q_PROPERTY(brevlin::CodeFlowController *flow READ flow CONSTANT)
    Q_PROPERTY(QVariantMap fieldErrors READ fieldErrors NOTIFY fieldErrorsChanged)
    // The code form shows: a code was sent and the password is not set yet.
    Q_PROPERTY(bool codeForm READ codeForm NOTIFY stateChanged)
    // The key of the error line under the form shown; empty when none shows.
    Q_PROPERTY(QString statusLineKey READ statusLineKey NOTIFY stateChanged)
public:
    // Starts reading the user.
    explicit PasswordSectionController(std::shared_ptr<ChangePasswordController> flow, QObject *parent = nullptr);
    ~PasswordSectionController() override;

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
