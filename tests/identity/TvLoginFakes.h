#pragma once
// A TV sign-in repository whose answer the test scripts and can hold until released, and an
// analytics service that records the events it is given.

#include "app/frame/analytics/AnalyticsService.h"
#include "app/identity/tvapproval/TvLoginRepository.h"

#include <QStringList>

namespace brevlin::test {

class ScriptedTvLogins final : public TvLoginRepository {
public:
    QCoro::Task<Result<TvLoginStatus>> approve(QString code) override { return answer(QStringLiteral("approve"), code); }
    QCoro::Task<Result<TvLoginStatus>> deny(QString code) override { return answer(QStringLiteral("deny"), code); }

    std::optional<Result<TvLoginStatus>> next = Result<TvLoginStatus>::success(TvLoginStatus::approved);
    Completion release;  // awaited when `hold` is set
    bool hold = false;
    QStringList calls;

private:
    QCoro::Task<Result<TvLoginStatus>> answer(QString what, QString code) {
        calls << what + QLatin1Char(' ') + code;
        const bool wait = hold;
        const Completion gate = release;
        if (wait) co_await gate;
        co_return *next;
    }
};

class RecordingAnalytics final : public AnalyticsService {
public:
    QCoro::Task<void> logEvent(QString name, Json parameters) override {
        events << name + QLatin1Char(' ') + jsonString(parameters, "type") + QLatin1Char(' ') + jsonString(parameters, "result");
        co_return;
    }
    QStringList events;
};

}  // namespace brevlin::test
