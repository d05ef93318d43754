#include "app/core/Result.h"
#include "app/core/UseCase.h"
#include <QCoro/QCoroTimer>
#include "tests/support/Coro.h"

#include <gtest/gtest.h>

using namespace brevlin;

TEST(Result, SuccessAndFailure) {
    auto ok = resultSuccess(QStringList{"a"});
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value(), QStringList{"a"});
    Result<int> bad = resultFailure("home_error_account_load_failed");
    EXPECT_FALSE(bad.isSuccess());
    EXPECT_EQ(bad.failure().message, "home_error_account_load_failed");
    EXPECT_EQ(bad, Result<int>(resultFailure("home_error_account_load_failed")));
    EXPECT_NE(Result<int>::success(1), Result<int>::success(2));
}

TEST(Result, AbsentValueIsStillASuccess) {
    // A value that may be absent is modelled as optional: its success never reads as a failure.
    auto none = Result<std::optional<int>>::success(std::nullopt);
    EXPECT_TRUE(none.isSuccess());
    EXPECT_FALSE(none.value().has_value());
}

TEST(Result, ApiErrorFromException) {
    EXPECT_EQ(ApiError::fromException(std::runtime_error("boom")).message, "Exception: boom");
    ApiResult<int> r = ApiResult<int>::failure(ApiError::fromText("x"));
    Result<int> widened = r;  // an ApiError is a Failure
    EXPECT_EQ(widened.failure().message, "Exception: x");
}

namespace {
class ScriptedUseCase : public UseCase<int, QString> {
public:
    ScriptedUseCase() : UseCase(std::make_shared<AppLogger>(), "ScriptedUseCase") {}

protected:
    QCoro::Task<Result<QString>> execute(int mode) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        if (mode == 1) throw std::runtime_error("x");
        if (mode == 2) co_return resultFailure("home_error_account_load_failed");
        co_return resultSuccess(QStringLiteral("done"));
    }
};

class UseCaseTest : public ::testing::Test {
protected:
    void SetUp() override { AppLogger::TEST_setLineObserver([this](const QString &l) { lines << l; }); }
    void TearDown() override { AppLogger::TEST_setLineObserver({}); }
    QStringList lines;
    ScriptedUseCase useCase;
};
}  // namespace

TEST_F(UseCaseTest, ThrowBecomesFailureLoggedOnce) {
    auto r = test::runTask(useCase.call(1));
    ASSERT_FALSE(r.isSuccess());
    EXPECT_EQ(r.failure().message, "Use case threw: Exception: x");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "[error] [@ScriptedUseCase] Use case failed: Use case threw: Exception: x");
}

TEST_F(UseCaseTest, ReturnedFailurePassesThroughAndIsLogged) {
    auto r = test::runTask(useCase.call(2));
    EXPECT_EQ(r.failure().message, "home_error_account_load_failed");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "[error] [@ScriptedUseCase] Use case failed: home_error_account_load_failed");
}

TEST_F(UseCaseTest, SuccessIsNotLogged) {
    EXPECT_EQ(test::runTask(useCase.call(0)).value(), "done");
    EXPECT_TRUE(lines.isEmpty());
}

TEST_F(UseCaseTest, GuardResultLogsContextAndTypeNotText) {
    AppLogger logger;
    auto r = test::runTask(guardResult<int>(
        []() -> QCoro::Task<int> {
            throw std::invalid_argument("secret detail");
            co_return 0;
        },
        "Failed to load guest accounts", logger, "GuestDataService"));
    ASSERT_FALSE(r.isSuccess());
    EXPECT_EQ(r.failure().message, "Failed to load guest accounts");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "[critical] [@GuestDataService] Failed to load guest accounts: invalid_argument");
    EXPECT_FALSE(lines[0].contains("secret detail"));

    auto v = test::runTask(guardVoidResult(logger, "GuestDataService", "Failed to save", []() -> QCoro::Task<void> { co_return; }));
    EXPECT_TRUE(v.isSuccess());
}
