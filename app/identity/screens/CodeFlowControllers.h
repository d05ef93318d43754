#pragma once
// The state holders of the flows in which the backend e-mails a numeric code that the user types
// back: changing (or setting a first) password while signed in, resetting a forgotten password
// while signed out, and deleting the account. A screen makes a new one per visit and closes it
// with itself; after close() no state is emitted, so late answers are dropped.
//
// Statuses: idle -> sendingCode -> awaitingCode (codeSent) -> verifying | deleting -> success |
// invalidCode | error. Once a code was sent the screens keep the code form. The state never holds
// a password: the change flow keeps the pending new password in the controller's memory only and
// drops it after a successful update. UI thread only.

#include "app/frame/analytics/AnalyticsService.h"
#include "app/identity/auth/AuthUseCases.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>

namespace brevlin {

class CodeFlowController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its screen")
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY stateChanged)
    // A step runs: the controls that start one are disabled.
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
public:
    enum class Status { Idle, SendingCode, AwaitingCode, Verifying, Deleting, Success, InvalidCode, Error };
    Q_ENUM(Status)

    struct State {
        bool loading = false;
        bool hasPassword = false;
        QString email;
        Status status = Status::Idle;
        bool codeSent = false;
        std::optional<QString> errorMessage;
        bool operator==(const State &) const = default;
    };

    using QObject::QObject;

    const State &state() const { return m_state; }
    Status status() const { return m_state.status; }
    bool loading() const { return m_state.loading; }
    bool hasPassword() const { return m_state.hasPassword; }
    QString email() const { return m_state.email; }
    bool codeSent() const { return m_state.codeSent; }
    QString errorMessageText() const { return m_state.errorMessage.value_or(QString()); }
    bool busy() const {
        return m_state.status == Status::SendingCode || m_state.status == Status::Verifying ||
               m_state.status == Status::Deleting;
    }
    bool isClosed() const { return m_closed; }
    void close() { m_closed = true; }

signals:
    void stateChanged();

protected:
    void safeEmit(State state);
    // The state with a new status; the error message goes unless given.
    State withStatus(Status status, std::optional<QString> error = std::nullopt) const;

    State m_state;
    bool m_closed = false;
};

// The line under a code form by status: a refused code, or a code that could not be sent or used.
QString codeFlowStatusLineKey(CodeFlowController::Status status);

class ChangePasswordController final : public CodeFlowController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its screen")
public:
    struct Deps {
        std::shared_ptr<GetCurrentUser> getCurrentUser;
        std::shared_ptr<SendPasswordResetCode> sendCode;
        std::shared_ptr<UpdatePasswordWithCode> updatePassword;
    };
    explicit ChangePasswordController(Deps deps, QObject *parent = nullptr);

    QCoro::Task<void> loadUser();
    QCoro::Task<void> sendCode(QString newPassword);
    QCoro::Task<void> resendCode();
    QCoro::Task<void> verifyAndUpdate(QString code);
    bool hasPendingPassword() const { return m_pendingPassword.has_value(); }

private:
    QCoro::Task<void> requestCode(bool first);

    Deps m_deps;
    std::optional<QString> m_pendingPassword;
};

class ForgotPasswordController final : public CodeFlowController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its screen")
public:
    struct Deps {
        std::shared_ptr<SendPasswordResetCode> sendCode;
        std::shared_ptr<ResetPasswordWithCode> resetPassword;
        std::shared_ptr<AnalyticsService> analytics;  // none: nothing is recorded
    };
    explicit ForgotPasswordController(Deps deps, QObject *parent = nullptr);

    QCoro::Task<void> sendCode(QString email);
    QCoro::Task<void> resendCode();
    QCoro::Task<void> resetPassword(QString code, QString newPassword);

private:
    QCoro::Task<void> requestCode(QString email, bool keepEmail);
    void recordResult(bool success);

    Deps m_deps;
};

class DeleteAccountController final : public CodeFlowController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its screen")
public:
    struct Deps {
        std::shared_ptr<GetCurrentUser> getCurrentUser;
        std::shared_ptr<RequestAccountDeletionCode> requestCode;
        std::shared_ptr<DeleteAccount> deleteAccount;
        std::shared_ptr<SignOut> signOut;
        std::chrono::milliseconds retryDelay{600};
    };
    explicit DeleteAccountController(Deps deps, QObject *parent = nullptr);

    QCoro::Task<void> loadEmail();
    QCoro::Task<void> sendCode();
    QCoro::Task<void> resendCode();
    QCoro::Task<void> deleteWithCode(QString code);

private:
    Deps m_deps;
};

}  // namespace brevlin
