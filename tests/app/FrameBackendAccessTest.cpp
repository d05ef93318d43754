/*
 * Checks that FrameBackendAccess passes on what the client beneath it does. One test runs the
 * initialised backend against the fixture's fake server: it reads the base URL, follows a sign-in,
 * calls a known and an unknown procedure, and counts a table's change notices. The steps share one
 * client and one fake.
 */
#include "app/FrameBackendAccess.h"
#include "platform/backend/BackendSetup.h"
#include "tests/platform/backend/BackendFixture.h"

namespace brevlin::test {
namespace {

class FrameBackendAccessTest : public BackendFixture {
protected:
    void TearDown() override { TEST_resetBackend(); }
};

TEST_F(FrameBackendAccessTest, TheFrameSeesProceduresTableChangesAndAuthEvents) {
    runTask(initBackend(options()));
    auto access = std::make_shared<FrameBackendAccess>(backendClient());
    EXPECT_EQ(access->baseUrl(), fake.url());

    // The callback holds this vector by reference, so it is declared before the subscription and
    // outlives it.
    std::vector<AuthChange> changes;
    auto auth = access->onAuthChange([&](AuthChange c) { changes.push_back(c); });
    signIn(static_cast<SupabaseClient &>(*backendClient()), kAnnEmail, kAnnPassword);
    EXPECT_EQ(changes, (std::vector{AuthChange::initialSession, AuthChange::signedIn}));

    fake.seedRow(QStringLiteral("app_config"), Json{{"key", "signup_enabled"}, {"value", false}});
    const auto config = runTask(access->callProcedure(QStringLiteral("get_app_runtime_config"), Json{{"p_platform", "windows"}},
                                                      std::chrono::seconds(6)));
    ASSERT_TRUE(config.isSuccess());
    EXPECT_EQ(config.value()["config"]["signup_enabled"], false);
    const auto missing = runTask(access->callProcedure(QStringLiteral("nope"), Json::object(), std::chrono::seconds(6)));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_TRUE(missing.failure().message.contains(QStringLiteral("PGRST202")));

    int notices = 0;
    auto watch = access->watchTable(QStringLiteral("app_config"), {QStringLiteral("key")}, [&] { ++notices; });
    // The first notice comes without a write; waiting for it here lets the second be put down to
    // the row written next.
    ASSERT_TRUE(spinUntil([&] { return notices == 1; }));
    fake.writeRow(QStringLiteral("app_config"), Json{{"key", "support_enabled"}, {"value", true}});
    ASSERT_TRUE(spinUntil([&] { return notices == 2; }));
}

}  // namespace
}  // namespace brevlin::test
