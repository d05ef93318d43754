#pragma once
// The steps of approving a TV's sign-in: entry (typing the code), scanning (the camera looks for
// a QR code), confirming (the code is shown with the warning before anything is sent), working
// (the call runs), then approved, denied or error. Only a valid code leaves entry or scanning;
// working refuses a second approval or rejection. A rejection whose call failed ends in error,
// not denied: the TV's request is still pending and could still be approved elsewhere.
// Results after close are dropped. UI thread only; one controller per visit of the screen.

#include "app/core/AppLogger.h"
#include "app/frame/analytics/AnalyticsService.h"
#include "app/identity/IdentityEnums.h"
#include "app/identity/tvapproval/TvLoginRepository.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace brevlin {

struct ApproveTvLoginState {
    ApproveTvLoginStep step = ApproveTvLoginStep::entry;
    std::optional<QString> code;          // canonical
    std::optional<QString> errorMessage;  // already translated
    bool operator==(const ApproveTvLoginState &) const = default;

    // A new step; the code stays unless a new one is given; the message is none unless given.
    ApproveTvLoginState copyWith(ApproveTvLoginStep next, std::optional<QString> newCode = std::nullopt,
                                 std::optional<QString> message = std::nullopt) const {
        return ApproveTvLoginState{next, newCode ? newCode : code, std::move(message)};
    }
};

class ApproveTvLoginController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(QString step READ stepName NOTIFY stateChanged)
    Q_PROPERTY(QString code READ codeText NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorText NOTIFY stateChanged)
public:
    using Translate = std::function<QString(const QString &key)>;

    ApproveTvLoginController(std::shared_ptr<TvLoginRepository> repository, std::shared_ptr<const AppLogger> logger,
                             std::shared_ptr<AnalyticsService> analytics, Translate translate);

    const ApproveTvLoginState &state() const { return m_state; }
    QString stepName() const { return toName(m_state.step); }
    QString codeText() const { return m_state.code.value_or(QString()); }
    QString errorText() const { return m_state.errorMessage.value_or(QString()); }
    bool isClosed() const { return m_closed; }

    Q_INVOKABLE void startScanning();
    Q_INVOKABLE void showManualEntry();
    Q_INVOKABLE void onCodeScanned(const QString &raw);
    Q_INVOKABLE void submitManualCode(const QString &text);
    Q_INVOKABLE void approve() { approveTvLogin(); }
    Q_INVOKABLE void deny() { denyTvLogin(); }
    QCoro::Task<void> approveTvLogin();
    QCoro::Task<void> denyTvLogin();
    void close() { m_closed = true; }

signals:
    void stateChanged();

private:
    void safeEmit(ApproveTvLoginState next);
    void reportTvQrResult(const char *result);

    std::shared_ptr<TvLoginRepository> m_repository;
    std::shared_ptr<const AppLogger> m_logger;
    std::shared_ptr<AnalyticsService> m_analytics;
    Translate m_translate;
    ApproveTvLoginState m_state;
    bool m_closed = false;
};

}  // namespace brevlin
