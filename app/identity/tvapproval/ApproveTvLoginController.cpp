/*
 * Carries a TV sign-in code from the camera or the keyboard to an approval or a denial. A readable
 * code moves the state to confirming; approving or denying then passes through working and ends in
 * approved, denied or error. State changes go through one function that ignores them once the
 * controller is closed, and outcomes of requests are reported to analytics while the controller
 * exists.
 */
#include "app/identity/tvapproval/ApproveTvLoginController.h"

#include "app/identity/tvapproval/TvLoginCode.h"

#include <QPointer>

namespace brevlin {

ApproveTvLoginController::ApproveTvLoginController(std::shared_ptr<TvLoginRepository> repository,
                                                   std::shared_ptr<const AppLogger> logger,
                                                   std::shared_ptr<AnalyticsService> analytics, Translate translate)
    : m_repository(std::move(repository)),
      m_logger(std::move(logger)),
      m_analytics(std::move(analytics)),
      m_translate(std::move(translate)) {
    // The methods below call m_translate without a check, so it must not be empty. With this
    // stand-by the user sees the key itself, such as "tv_login_approve_failed".
    if (!m_translate) m_translate = [](const QString &key) { return key; };
}

// The state is stored before the signal, so slots read the new one. After closing, a late answer
// changes nothing and signals nothing.
void ApproveTvLoginController::safeEmit(ApproveTvLoginState next) {
    if (m_closed) return;
    m_state = std::move(next);
    emit stateChanged();
}

void ApproveTvLoginController::reportTvQrResult(const char *result) {
    if (m_analytics) m_analytics->logEvent(QStringLiteral("deep_link_result"), Json{{"type", "tv_qr"}, {"result", result}});
}

// Starts from a fresh state without code or message, so a code from an earlier attempt cannot be
// approved by mistake: approveTvLogin returns when there is no code.
void ApproveTvLoginController::startScanning() { safeEmit(ApproveTvLoginState{ApproveTvLoginStep::scanning, {}, {}}); }

void ApproveTvLoginController::showManualEntry() { safeEmit(ApproveTvLoginState{ApproveTvLoginStep::entry, {}, {}}); }

void ApproveTvLoginController::onCodeScanned(const QString &raw) {
    // A camera can deliver the same code many times. The first readable one leaves scanning, and
    // the rest stop here.
    if (m_state.step != ApproveTvLoginStep::scanning) return;
    // An unreadable code changes nothing: the camera keeps looking.
    if (auto code = parseTvLoginPayload(raw)) safeEmit(m_state.copyWith(ApproveTvLoginStep::confirming, *code));
}

void ApproveTvLoginController::submitManualCode(const QString &text) {
    if (auto code = parseTvLoginPayload(text)) {
        safeEmit(m_state.copyWith(ApproveTvLoginStep::confirming, *code));
        return;
    }
    // Unlike an unreadable scan, a bad typed code needs a reply, so the entry step is shown with
    // an error message.
    safeEmit(m_state.copyWith(ApproveTvLoginStep::entry, std::nullopt, m_translate(QStringLiteral("tv_login_approve_invalid_code"))));
}

QCoro::Task<void> ApproveTvLoginController::approveTvLogin() {
    // The working step locks out a second request: a double tap on approve, or a deny during an
    // approve, returns here.
    if (!m_state.code || m_state.step == ApproveTvLoginStep::working) co_return;
    // Copied out first because safeEmit replaces m_state, and the request needs the code
    // afterwards.
    const QString code = *m_state.code;
    safeEmit(m_state.copyWith(ApproveTvLoginStep::working));
    QPointer self(this);
    auto repository = m_repository;
    const auto answer = co_await repository->approve(code);
    // A destroyed controller ends here. One that is closed but still exists goes on: the result
    // reaches analytics, while safeEmit drops the state.
    if (!self) co_return;
    if (!answer) {
        m_logger->logError(QStringLiteral("Approve TV sign-in failed: ") + answer.failure().message,
                           QStringLiteral("ApproveTvLoginController"));
        reportTvQrResult("failure");
        safeEmit(m_state.copyWith(ApproveTvLoginStep::error, std::nullopt, m_translate(QStringLiteral("tv_login_approve_failed"))));
        co_return;
    }
    // The request itself succeeded, but only the returned status tells whether the TV was
    // approved.
    switch (answer.value()) {
    case TvLoginStatus::approved:
        reportTvQrResult("success");
        safeEmit(m_state.copyWith(ApproveTvLoginStep::approved));
        break;
    case TvLoginStatus::denied:
        reportTvQrResult("denied");
        safeEmit(m_state.copyWith(ApproveTvLoginStep::denied));
        break;
    case TvLoginStatus::expired:
        reportTvQrResult("failure");
        safeEmit(m_state.copyWith(ApproveTvLoginStep::error, std::nullopt, m_translate(QStringLiteral("tv_login_code_expired"))));
        break;
    // After an approve these statuses do not confirm the sign-in, so the user gets the same
    // message as for a failed request.
    case TvLoginStatus::pending:
    case TvLoginStatus::claimed:
        reportTvQrResult("failure");
        safeEmit(m_state.copyWith(ApproveTvLoginStep::error, std::nullopt, m_translate(QStringLiteral("tv_login_approve_failed"))));
        break;
    }
}

// Follows the same pattern as approveTvLogin and shares its working lock, so the two cannot run at
// once.
QCoro::Task<void> ApproveTvLoginController::denyTvLogin() {
    if (!m_state.code || m_state.step == ApproveTvLoginStep::working) co_return;
    const QString code = *m_state.code;
    safeEmit(m_state.copyWith(ApproveTvLoginStep::working));
    QPointer self(this);
    auto repository = m_repository;
    const auto answer = co_await repository->deny(code);
    if (!self) co_return;
    if (!answer) {
        // The TV's request is still pending: saying "denied" would hide that it can still be approved.
        reportTvQrResult("failure");
        safeEmit(m_state.copyWith(ApproveTvLoginStep::error, std::nullopt, m_translate(QStringLiteral("tv_login_deny_failed"))));
        co_return;
    }
    // A successful reply is enough here; no status is examined as it is after an approve.
    reportTvQrResult("denied");
    safeEmit(m_state.copyWith(ApproveTvLoginStep::denied));
}

}  // namespace brevlin
