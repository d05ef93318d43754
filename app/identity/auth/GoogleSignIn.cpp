// Google sign-in through the system browser and the loopback listener (AuthRepository).

#include "app/identity/auth/AuthRepository.h"
#include "app/identity/auth/LoopbackRedirectServer.h"

#include <QDesktopServices>
#include <QStringList>

namespace brevlin {

namespace {
const QString kGoogleTag = QStringLiteral("GoogleSignIn");

// Default for m_options.openBrowser, used when the options supply no opener of their own.
bool openInBrowser(const QUrl &url) { return QDesktopServices::openUrl(url); }
}  // namespace

// Binds the listener, gets the authorize URL, opens the browser, waits for the redirect and trades
// the code for a session. The listener belongs to this coroutine, so each return closes it along
// with the connections that were not answered.
QCoro::Task<Result<SignInResult>> AuthRepository::signInWithGoogle() {
    // The listener comes first because the authorize URL must contain its port and its secret
    // path.
    std::unique_ptr<LoopbackRedirectServer> server = LoopbackRedirectServer::bind(m_options.loopbackPorts);
    if (!server) {
        QStringList ports;
        for (quint16 p : m_options.loopbackPorts) ports << QString::number(p);
        co_return resultFailure(QStringLiteral("Could not open a local port for the sign in redirect. Tried ") +
                                ports.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
    // A cancel from here on ends the wait for the browser (at once when it comes first).
    m_googleWait = server.get();
    // Shared by the two backend calls, before and after the browser step, so both failures read
    // the same to the user.
    const auto refusedByBackend = [this](const BackendError &e) {
        m_logger->logError(QStringLiteral("Supabase rejected the Google code: ") + e.message, kGoogleTag);
        return resultFailure(QStringLiteral("Google sign in failed: ") + e.message);
    };

    const auto authorize = co_await m_client->oauthAuthorizeUrl(QStringLiteral("google"), server->redirectUrl());
    if (!authorize.isSuccess()) co_return refusedByBackend(authorize.failure());

    const auto open = m_options.openBrowser ? m_options.openBrowser : openInBrowser;
    if (!open(authorize.value())) co_return resultFailure(QStringLiteral("Could not open the browser for sign in."));

    // A cancel during the steps above does not interrupt them; its outcome is stored and returned
    // here. Once a code has arrived, a later cancel no longer changes the outcome.
    const LoopbackOutcome outcome = co_await server->waitForCode(m_options.googleLimit);
    switch (outcome.kind) {
    case LoopbackOutcome::timedOut: co_return resultFailure(QStringLiteral("Sign in timed out. Please try again."));
    case LoopbackOutcome::cancelled: co_return resultFailure(authKeys::cancelled);
    case LoopbackOutcome::refused:
        m_logger->logError(QStringLiteral("Google sign in was refused: ") + outcome.text, kGoogleTag);
        // The refusal text comes from the redirect and is shown to the user unchanged.
        co_return resultFailure(outcome.text);
    case LoopbackOutcome::code: break;
    }

    // For this outcome `text` holds the authorization code, not a message.
    const auto exchanged = co_await m_client->exchangeCodeForSession(outcome.text);
    // The browser hears the outcome of the exchange, not only that a code arrived.
    server->answer(exchanged.isSuccess());
    // Checked only after answer(), so that the waiting browser tab gets its page on failure too.
    if (!exchanged.isSuccess()) co_return refusedByBackend(exchanged.failure());
    co_return resultSuccess(SignInResult{authUserFromBackendUser(exchanged.value().user), true, false});
}

void AuthRepository::cancelGoogleSignIn() {
    if (m_googleWait) m_googleWait->cancel();
}

}  // namespace brevlin
