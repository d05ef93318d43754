// The AuthController and the login and sign-up page controllers over the real use cases, the
// fake backend and an in-memory guest store.

#include "app/boxstore/storage/GuestStore.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/identity/screens/AuthPageController.h"
#include "tests/identity/AuthFixture.h"

using namespace brevlin;
using namespace brevlin::test;

namespace {

// Stands in for the analytics service and keeps each event in memory in the order it was logged,
// so a test can ask afterwards what was recorded.
class RecordingAnalytics final : public AnalyticsService {
public:
    QCoro::Task<void> logEvent(QString name, Json parameters) override {
        events.emplace_back(name, parameters);
        co_return;
    }
    // Matches on the name plus the given keys and ignores further keys of the event. With
    // {"method": "email"} an event that also carries "result" still matches, and the default empty
    // object matches on the name alone.
    bool has(const char *name, const Json &subset = Json::object()) const {
        for (const auto &[n, p] : events) {
            if (n != QLatin1String(name)) continue;
            bool all = true;
            for (const auto &[k, v] : subset.items()) all = all && p.contains(k) && p[k] == v;
            if (all) return true;
        }
        return false;
    }
    // Not emptied between steps, so has() also finds events from an earlier page or table case of
    // the same test.
    std::vector<std::pair<QString, Json>> events;
};

class AuthScreens : public AuthFixture {
protected:
    // The base set-up comes first because the logger, clock and client used here belong to it. The
    // lambda reads the client's session each time it is called, so a sign-in later in the test is
    // seen by the guest service without rebuilding it.
    void SetUp() override {
        AuthFixture::SetUp();
        FlavorConfig::initialize();
        router = std::make_shared<AppRouter>(logger);
        router->buildRouteTable();
        guestStore = std::make_shared<GuestStore>(guestStorage, clock);
        guests = std::make_shared<GuestDataService>(guestStore, logger, [this] { return bool(client->currentSession()); });
    }

    // Each call gives a controller with its own status, while the service, the guest data and the
    // event log behind it are shared by the whole test.
    std::shared_ptr<AuthController> newAuthController() {
        return std::make_shared<AuthController>(AuthControllerDeps{
            std::make_shared<SignInWithEmail>(service, logger), std::make_shared<SignUpWithEmail>(service, logger),
            std::make_shared<SignInWithGoogle>(service, logger), std::make_shared<SignOut>(service, logger),
            std::make_shared<HasGuestData>(guests, logger), std::make_shared<EndGuestSession>(guests, logger), analytics});
    }
    // Makes a new AuthController on each call, so two pages never share a status. A test reaches
    // the one it got through page->auth() or through the returned deps.
    AuthPageDeps pageDeps(GuestMigrationHook migration = {}) {
        return AuthPageDeps{logger, router, newAuthController(), dialogs, std::move(migration)};
    }
    // Starts the page before handing it out, so the caller can submit at once. Without a migration
    // argument the page gets an empty hook.
    std::shared_ptr<LoginController> login(GuestMigrationHook migration = {}) {
        auto c = std::make_shared<LoginController>(pageDeps(std::move(migration)),
                                                   std::make_shared<StartGuestSession>(guests, logger));
        c->onStart();
        return c;
    }
    std::shared_ptr<SignUpController> signUp() {
        auto c = std::make_shared<SignUpController>(pageDeps());
        c->onStart();
        return c;
    }
    // With no dialog open this gives an empty map, so an expectation on its title fails with a
    // readable difference where back() on an empty list would be undefined.
    QVariantMap topDialog() const {
        return dialogs->dialogs().isEmpty() ? QVariantMap() : dialogs->dialogs().back().toMap()["properties"].toMap();
    }
    // Dialog texts are compared by their key, which keeps the tests independent of the shown
    // wording. A text without a key gives an empty string.
    static QString keyOf(const QVariant &text) { return text.toMap()["key"].toString(); }
    // A failed read gives false, the same as no session.
    bool guestActive() {
        const auto r = runTask(guests->isSessionActive());
        return r.isSuccess() && r.value();
    }

    std::shared_ptr<AppRouter> router;
    // Shared by all pages of a test, so openCount() counts over all of them and a test closes its
    // dialog before it expects the next one.
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    // Kept as a member so that a test can make the storage under the guest store fail while it
    // runs.
    std::shared_ptr<MemoryProtectedStorage> guestStorage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<GuestStore> guestStore;
    std::shared_ptr<GuestDataService> guests;
};

}  // namespace

TEST_F(AuthScreens, SignInFailuresShowOneDialogWithTheScreensKeys) {
    // The last field leaves the address unconfirmed. The first case needs that: its password is
    // right and the sign-in is still refused.
    fake.addUser({QStringLiteral("new@example.com"), QStringLiteral("pending-Pass-1"), false});
    struct Case {
        const char *name;
        // Runs after the page has started and right before the submit, so that a dropped request
        // is the one the submit sends.
        std::function<void()> arrange;
        const char *email;
        const char *password;
        const char *title;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"not confirmed", [] {}, "new@example.com", "pending-Pass-1", "title_confirm_email", "auth_error_email_not_confirmed"},
        {"offline", [this] { fake.dropNext(QStringLiteral("/auth/v1/token")); }, kAnnEmail, kAnnPassword,
         "auth_error_sign_in_title", "auth_error_network"},
        {"wrong password", [] {}, kAnnEmail, "wrong-one", "auth_error_sign_in_title", "auth_error_invalid_credentials"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto page = login();
        c.arrange();
        page->submit(QString::fromLatin1(c.email), QString::fromLatin1(c.password));
        // Status and dialog are awaited separately, so the test does not depend on which of them
        // comes first.
        ASSERT_TRUE(spinUntil([&] { return page->auth()->status() == AuthController::Status::Error; }));
        ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
        EXPECT_EQ(keyOf(topDialog()["title"]), QString::fromLatin1(c.title));
        EXPECT_EQ(keyOf(topDialog()["body"]), QString::fromLatin1(c.message));
        // The next case expects exactly one open dialog, so this one has to go first. The short
        // spin lets the page finish its reaction to the closing.
        dialogs->back();
        spin(std::chrono::milliseconds(10));
    }
    // Comes from the offline case. The event carries the mapped error "auth.network", while the
    // dialog shows the text key "auth_error_network".
    EXPECT_TRUE(analytics->has("auth_result", Json{{"method", "email"}, {"result", "failure"}, {"reason", "auth.network"}}));
    EXPECT_FALSE(analytics->has("login"));
    EXPECT_EQ(router->depth(), 0);
}

TEST_F(AuthScreens, FieldErrorsBlockTheRequest) {
    fake.clearRequests();
    auto page = login();
    // An address of blanks counts as missing, not as invalid.
    page->submit(QStringLiteral("  "), QString());
    EXPECT_EQ(page->emailError(), QStringLiteral("error_email_required"));
    EXPECT_EQ(page->passwordError(), QStringLiteral("error_password_required"));
    // Both errors are worked out anew on each submit: the password error of the first try is gone,
    // and one character is enough here, unlike on the sign-up form below.
    page->submit(QStringLiteral("ann.example.com"), QStringLiteral("x"));
    EXPECT_EQ(page->emailError(), QStringLiteral("error_email_invalid"));
    EXPECT_EQ(page->passwordError(), QString());

    auto form = signUp();
    form->submit(QStringLiteral("new@example.com"), QStringLiteral("fresh-Pass-1"), QStringLiteral("fresh-Pass-2"));
    EXPECT_EQ(form->confirmError(), QStringLiteral("error_passwords_do_not_match"));
    form->submit(QStringLiteral("new@example.com"), QStringLiteral("12345"), QStringLiteral("12345"));
    EXPECT_EQ(form->passwordError(), QStringLiteral("error_password_too_short"));
    // Gives a request that was started in spite of the errors time to reach the fake before it is
    // counted.
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth")), 0);
    EXPECT_EQ(page->auth()->status(), AuthController::Status::Initial);
}

TEST_F(AuthScreens, ASecondSubmitWhileSigningInIsIgnoredAndSuccessLeadsToAccountManagement) {
    fake.clearRequests();
    auto page = login();
    page->submit(QStringLiteral(" ann@example.com "), QString::fromLatin1(kAnnPassword));
    // No event loop runs between the two submits, so the first cannot have finished yet. The
    // single token request counted below shows that this one was ignored.
    page->submit(QStringLiteral("ann@example.com"), QString::fromLatin1(kAnnPassword));
    EXPECT_TRUE(page->auth()->isLoading());
    ASSERT_TRUE(spinUntil([&] { return router->currentRouteName() == routes::accountManagement; }));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth/v1/token")), 1);
    EXPECT_EQ(router->depth(), 1);
    EXPECT_EQ(value("user_id"), ann);
    EXPECT_TRUE(analytics->has("login", Json{{"method", "email"}}));
    EXPECT_TRUE(analytics->has("auth_result", Json{{"method", "email"}, {"result", "success"}}));
}

TEST_F(AuthScreens, SignInAfterAGuestSessionEndsItAndOffersTheGuestDataFirst) {
    ASSERT_TRUE(runTask(guests->startSession()).isSuccess());
    IptvAccount source;
    source.id = QStringLiteral("g1");
    source.name = QStringLiteral("Home");
    ASSERT_TRUE(runTask(guests->saveAccount(source)).isSuccess());

    int asked = 0;
    // The hook has to run before the page moves on, so it checks the route at the moment it is
    // asked. It captures locals by reference and therefore must not outlive the test body.
    auto page = login([&](std::function<bool()>) -> QCoro::Task<void> {
        ++asked;
        EXPECT_NE(router->currentRouteName(), routes::accountManagement);
        co_return;
    });
    page->submit(QString::fromLatin1(kAnnEmail), QString::fromLatin1(kAnnPassword));
    ASSERT_TRUE(spinUntil([&] { return router->currentRouteName() == routes::accountManagement; }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(page->auth()->state().hasGuestData);
    // Signs out first, so that the signed-in check handed to the guest service in SetUp is false
    // when guestActive() asks. The inactive answer then speaks for the guest session itself.
    runTask(service->signOut());
    EXPECT_FALSE(guestActive());
}

TEST_F(AuthScreens, SignUpEitherWaitsForTheAddressOrSignsIn) {
    auto form = signUp();
    form->submit(QStringLiteral("new@example.com"), QStringLiteral("fresh-Pass-1"), QStringLiteral("fresh-Pass-1"));
    ASSERT_TRUE(spinUntil(
        [&] { return form->auth()->status() == AuthController::Status::EmailConfirmationPending; }));
    EXPECT_EQ(form->auth()->email(), QStringLiteral("new@example.com"));
    // An account that still waits for its address is recorded as a success with a reason, but
    // "sign_up" is kept for the case that ends signed in.
    EXPECT_TRUE(analytics->has("auth_result", Json{{"result", "success"}, {"reason", "email_confirmation_pending"}}));
    EXPECT_FALSE(analytics->has("sign_up"));
    EXPECT_EQ(router->depth(), 0);

    fake.setAutoConfirmSignUps(true);
    auto again = signUp();
    again->submit(QStringLiteral("auto@example.com"), QStringLiteral("fresh-Pass-1"), QStringLiteral("fresh-Pass-1"));
    ASSERT_TRUE(spinUntil([&] { return router->currentRouteName() == routes::accountManagement; }));
    EXPECT_TRUE(analytics->has("sign_up", Json{{"method", "email"}}));
}

TEST_F(AuthScreens, ContinueAsGuestStartsTheSessionAndPushesAccountManagement) {
    auto page = login();
    runTask(page->doContinueAsGuest());
    EXPECT_TRUE(guestActive());
    EXPECT_EQ(router->currentRouteName(), routes::accountManagement);

    // From here the shared storage fails, so a second service over it cannot start a session and
    // the page has to report that.
    guestStorage->failWith(ProtectedStorageErrorKind::unavailable);
    auto failing = std::make_shared<GuestDataService>(std::make_shared<GuestStore>(guestStorage, clock), logger,
                                                      [] { return false; });
    auto other = std::make_shared<LoginController>(pageDeps(), std::make_shared<StartGuestSession>(failing, logger));
    other->onStart();
    // Started but not awaited: the test waits for the dialog instead and closes it at the end.
    other->doContinueAsGuest();
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    EXPECT_EQ(keyOf(topDialog()["body"]), QStringLiteral("guest_session_start_failed"));
    EXPECT_EQ(keyOf(topDialog()["title"]), QStringLiteral("title_error"));
    dialogs->back();
}

TEST_F(AuthScreens, AResultThatArrivesAfterTheScreenClosedIsDropped) {
    fake.delayNext(300, QStringLiteral("/auth/v1/token"));
    // The deps are kept here, so the AuthController outlives the page and its status can still be
    // read after the page is gone.
    AuthPageDeps deps = pageDeps();
    std::shared_ptr<AuthController> auth = deps.auth;
    auto page = std::make_shared<LoginController>(deps, std::make_shared<StartGuestSession>(guests, logger));
    page->onStart();
    page->submit(QString::fromLatin1(kAnnEmail), QString::fromLatin1(kAnnPassword));
    page->onDispose();
    page.reset();
    // Longer than the 300 ms delay, so the answer has arrived by the time of the checks. A status
    // that is still Loading shows that the late result was not written to the controller.
    spin(std::chrono::milliseconds(500));
    EXPECT_EQ(auth->status(), AuthController::Status::Loading);
    EXPECT_EQ(router->depth(), 0);
}

TEST_F(AuthScreens, SignOutEndsSignedOutAndRecordsIt) {
    signInAs(kAnnEmail, kAnnPassword);
    auto auth = newAuthController();
    runTask(auth->signOut());
    EXPECT_EQ(auth->status(), AuthController::Status::SignedOut);
    EXPECT_TRUE(analytics->has("logout"));
    EXPECT_FALSE(client->currentSession());
}
