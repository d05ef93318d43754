#pragma once
// The state holder of sign-in, sign-up and sign-out: one per "login" or "signup" route, and one
// per sign-out started from the settings. It runs the use cases, records the analytics events
// and, after a sign-in, ends the guest session and reports whether guest data exists.
//
// States: initial -> loading (an operation starts) -> signedIn {user, hasGuestData} |
// emailConfirmationPending {email} | signedOut | error {titleKey, messageKey}. Every emit goes
// through safeEmit: after close() the state no longer changes, so a result that arrives after
// the screen closed is dropped. No state ever holds a password. UI thread only.

#include "app/boxstore/storage/GuestDataService.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/identity/auth/AuthUseCases.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace brevlin {

struct AuthControllerDeps {
    std::shared_ptr<SignInWithEmail> signInWithEmail;
    std::shared_ptr<SignUpWithEmail> signUpWithEmail;
    std::shared_ptr<SignInWithGoogle> signInWithGoogle;
    std::shared_ptr<SignOut> signOut;
    std::shared_ptr<HasGuestData> hasGuestData;
    std::shared_ptr<EndGuestSession> endGuestSession;
    std::shared_ptr<AnalyticsService> analytics;  // none: nothing is recorded
};

class AuthController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    Q_PROPERTY(bool waitingForGoogle READ waitingForGoogle NOTIFY stateChanged)
public:
    // Capitalised so that QML reads them as AuthController.SignedIn, ...
    enum class Status { Initial, Loading, SignedIn, SignedOut, EmailConfirmationPending, Error };
    Q_ENUM(Status)

    struct State {
        Status status = Status::Initial;
        std::optional<AuthUser> user;
        bool hasGuestData = false;
        QString email;
        QString titleKey;
        QString messageKey;
        bool operator==(const State &) const = default;
    };

    explicit AuthController(AuthControllerDeps deps, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    Status status() const { return m_state.status; }
    bool isLoading() const { return m_state.status == Status::Loading; }
    QString email() const { return m_state.email; }
    bool isClosed() const { return m_closed; }
    void close() { m_closed = true; }

    // Each completes when the operation's state has been emitted.
    QCoro::Task<void> signInWithEmail(QString email, QString password);
    QCoro::Task<void> signInWithGoogle();
    // Gives up a Google sign-in that waits for the browser: the attempt ends without an error
    // dialog and the screen is usable again.
    Q_INVOKABLE void cancelGoogleSignIn();
    bool waitingForGoogle() const { return m_waitingForGoogle && isLoading(); }
    QCoro::Task<void> signUpWithEmail(QString email, QString password);
    QCoro::Task<void> signOut();

signals:
    void stateChanged();

private:
    void safeEmit(State state);
    QCoro::Task<void> completeSignIn(AuthUser user);
    void logEvent(const QString &name, Json parameters = Json::object());
    void logResult(const QString &method, bool success, const std::optional<QString> &reason);

    AuthControllerDeps m_deps;
    State m_state;
    bool m_closed = false;
    bool m_waitingForGoogle = false;
};

}  // namespace brevlin
