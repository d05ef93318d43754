/*
 * Checks the shared backend client around initBackend, and how BackendSettings come out of
 * environment variables or an INI file. The SetupTest cases take options from the fixture, run
 * initBackend to its end and then look at the result through backendClient and currentUserId. That
 * client is process-wide state, so it is reset after each of these cases. The settings case needs
 * no client, but it changes the process environment and clears it again at its end.
 */
#include "platform/backend/BackendSetup.h"
#include "tests/platform/backend/BackendFixture.h"
#include "tests/support/SilentProtectedStorage.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

namespace brevlin::test {
namespace {

class SetupTest : public BackendFixture {
protected:
    // initBackend keeps a client that already exists, so without this reset the next case would
    // test the one left behind.
    void TearDown() override { TEST_resetBackend(); }
};

TEST_F(SetupTest, AccessBeforeInitialisationThrowsTheStateError) {
    TEST_resetBackend();
    try {
        backendClient();
        FAIL() << "no error";
    } catch (const BackendNotInitialized &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Supabase not initialized\u00DF Call initialize() first."));
        // "Supabase not initialized" fills indexes 0 to 23, so index 24 is the character right
        // after it: one UTF-16 unit here, though two bytes in what().
        EXPECT_EQ(BackendNotInitialized::text().at(24).unicode(), 0xDF);
    }
    EXPECT_THROW(currentBackendUser(), BackendNotInitialized);

    ServiceLocator locator;
    // Registering before initialisation is allowed; the error comes at resolve, and the same
    // locator finds the client once there is one.
    registerBackendServices(locator);
    EXPECT_THROW(locator.resolve<BackendClient>(), BackendNotInitialized);
    runTask(initBackend(options()));
    EXPECT_EQ(locator.resolve<BackendClient>(), backendClient());
}

TEST_F(SetupTest, InitialisationRestoresTheStoredSessionOnce) {
    {
        // This handle is gone before initBackend runs, so the user found below comes from the
        // stored session.
        auto first = makeClient();
        signIn(*first, kAnnEmail, kAnnPassword);
    }
    runTask(initBackend(options()));
    ASSERT_TRUE(currentUserId());
    EXPECT_EQ(*currentUserId(), ann);
    const auto client = backendClient();

    // Fresh storage makes the second call differ from the first, yet the client stays the same.
    runTask(initBackend(options(std::make_shared<MemoryProtectedStorage>())));
    EXPECT_EQ(backendClient(), client);
}

TEST_F(SetupTest, WithoutSettingsTheProgramStartsAndCallsFailAtOnce) {
    auto o = options();
    o.settings = BackendSettings{};
    runTask(initBackend(std::move(o)));
    const auto client = backendClient();
    EXPECT_FALSE(client->isConfigured());
    EXPECT_FALSE(currentUserId());
    EXPECT_EQ(client->authChanges().latest()->event, AuthEvent::initialSession);

    const auto signIn = runTask(client->signInWithPassword(QString::fromLatin1(kAnnEmail), QString::fromLatin1(kAnnPassword)));
    ASSERT_TRUE(signIn.isFailure());
    EXPECT_EQ(signIn.failure().kind, BackendErrorKind::notConfigured);
    EXPECT_EQ(runTask(client->rpc(QStringLiteral("get_app_runtime_config"))).failure().kind, BackendErrorKind::notConfigured);
    std::vector<BackendError> errors;
    auto sub = client->streamRows(RowStreamSpec{QStringLiteral("app_config")}, [&](const BackendResult<Json> &r) {
        if (!r) errors.push_back(r.failure());
    });
    // Checked without running the event loop: the error has arrived, once, by the time streamRows
    // returns.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(SetupTest, ARestoreThatOutlastsItsLimitStillLeavesAClient) {
    QElapsedTimer t;
    t.start();
    runTask(initBackend(options(std::make_shared<SilentProtectedStorage>()), std::chrono::milliseconds(150)));
    // Far above the 150 ms limit to allow for a slow machine, but still low enough to catch a wait
    // that is never cut off.
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_NO_THROW(backendClient());
    EXPECT_FALSE(currentUserId());
}

TEST_F(SetupTest, AStoredSessionRestoredWithinTheLimitSignsTheUserIn) {
    {
        auto first = makeClient();
        signIn(*first, kAnnEmail, kAnnPassword);
    }
    runTask(initBackend(options(), std::chrono::seconds(5)));
    ASSERT_TRUE(currentUserId());
    EXPECT_EQ(*currentUserId(), ann);
}

TEST(BackendSettingsTest, ComeFromTheEnvironmentOrASettingsFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("backend.ini"));
    {
        // QSettings writes its file at the latest when destroyed, so the scope must close before
        // fromEnvironment reads it.
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(QStringLiteral("backend/url"), QStringLiteral("https://project.example.co"));
        ini.setValue(QStringLiteral("backend/anon_key"), QStringLiteral("file-key"));
    }
    qunsetenv("BREVLIN_BACKEND_URL");
    qunsetenv("BREVLIN_BACKEND_ANON_KEY");
    qputenv("BREVLIN_BACKEND_SETTINGS", file.toUtf8());
    const auto fromFile = BackendSettings::fromEnvironment();
    EXPECT_TRUE(fromFile.isConfigured());
    EXPECT_EQ(fromFile.anonKey, QStringLiteral("file-key"));
    EXPECT_EQ(fromFile.realtimeUrl().toString(), QStringLiteral("wss://project.example.co/realtime/v1/websocket"));
    EXPECT_EQ(fromFile.endpoint(QStringLiteral("/rest/v1/x")).toString(), QStringLiteral("https://project.example.co/rest/v1/x"));

    // The file is still named, so this shows that the variables win over it, and that the trailing
    // slash is not doubled in the derived address.
    qputenv("BREVLIN_BACKEND_URL", "http://127.0.0.1:5555/");
    qputenv("BREVLIN_BACKEND_ANON_KEY", "env-key");
    const auto fromEnv = BackendSettings::fromEnvironment();
    EXPECT_EQ(fromEnv.anonKey, QStringLiteral("env-key"));
    EXPECT_EQ(fromEnv.realtimeUrl().toString(), QStringLiteral("ws://127.0.0.1:5555/realtime/v1/websocket"));
    qunsetenv("BREVLIN_BACKEND_URL");
    qunsetenv("BREVLIN_BACKEND_ANON_KEY");
    qunsetenv("BREVLIN_BACKEND_SETTINGS");

    // A key is given each time, so the address alone is what gets refused.
    for (const char *url : {"http://project.example.co", "ftp://project.example.co", "https://user:pw@project.example.co", ""})
        EXPECT_FALSE((BackendSettings{QUrl(QString::fromLatin1(url)), QStringLiteral("k")}.isConfigured())) << url;
    EXPECT_FALSE((BackendSettings{QUrl(QStringLiteral("https://project.example.co")), {}}.isConfigured()));
}

}  // namespace
}  // namespace brevlin::test
