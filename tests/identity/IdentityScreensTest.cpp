// The login, sign-up and code screens and the auth error dialog, rendered offscreen in both
// themes over their real controllers and the fake backend: what shows in which state, that texts
// come from the translations, that they stand out from the page, and that the compact layouts
// fit a narrow window. With BREVLIN_LOOK_SHOTS set, each case is written there as a PNG.

#include "app/FrameBackendAccess.h"
#include "app/boxstore/storage/AccountCacheStore.h"
#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/GuestStore.h"
#include "app/boxstore/storage/StorageRegistrations.h"
#include "app/core/Localization.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/lifecycle/AppLifecycle.h"
#include "app/frame/theme/ThemeVariant.h"
#include "app/identity/IdentityRegistrations.h"
#include "app/identity/settings/SettingsRegistrations.h"
#include "app/library/accounts/AccountUseCases.h"
#include "platform/backend/BackendSetup.h"
#include "app/core/FlavorConfig.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RoutePage.h"
#include "app/frame/router/RouteNames.h"
#include "app/identity/screens/AuthPageController.h"
#include "app/identity/screens/CodeFlowPages.h"
#include "app/identity/settings/SettingsPage.h"
#include "app/frame/analytics/AnalyticsStores.h"
#include "app/frame/artwork/ArtworkCache.h"
#include "app/core/net/Http.h"
#include <QTemporaryDir>
#include "tests/frame/look/QmlHarness.h"
#include "tests/identity/AuthFixture.h"
#include "tests/identity/SettingsPageFixture.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <QQmlContext>

using namespace brevlin;
using namespace brevlin::test;

namespace {

using FocusableTapTargetLike = QQuickItem;

// Weighs the channels by how bright they look: black gives 0 and white 1. The channels are used as
// stored, without undoing their gamma, which is enough to compare two colours roughly.
double luminance(const QColor &c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); }

// The parameter is the theme's name, so each case runs once per theme. Tests build a controller,
// put a screen over it with show(), drive either of the two and read the visible texts back.
class IdentityLooks : public AuthFixture, public ::testing::WithParamInterface<const char *> {
protected:
    // The base comes first, since the service, the client and the logger used below are its own.
    // Tests with other needs extend this set-up and do not replace it.
    void SetUp() override {
        AuthFixture::SetUp();
        FlavorConfig::initialize();
        qml = std::make_unique<QmlHarness>();
        qml->setTheme(QString::fromLatin1(GetParam()));
        router = std::make_shared<AppRouter>(logger);
        router->buildRouteTable();
        // The callback looks at the session when it is called, so the guest service notices a
        // sign-in or sign-out during a test.
        guests = std::make_shared<GuestDataService>(std::make_shared<GuestStore>(guestStorage, clock), logger,
                                                    [this] { return bool(client->currentSession()); });
    }
    // The window goes first: its items are bound to the pages, and destroying the pages under them
    // would leave bindings to dead objects. The base follows last, because the controllers use its
    // service.
    void TearDown() override {
        qml.reset();
        pages.clear();
        AuthFixture::TearDown();
    }

    // A new controller on each call, so no error or waiting state carries over from one screen to
    // the next; the service and the guest data behind it are shared.
    std::shared_ptr<AuthController> authController() {
        return std::make_shared<AuthController>(AuthControllerDeps{
            std::make_shared<SignInWithEmail>(service, logger), std::make_shared<SignUpWithEmail>(service, logger),
            std::make_shared<SignInWithGoogle>(service, logger), std::make_shared<SignOut>(service, logger),
            std::make_shared<HasGuestData>(guests, logger), std::make_shared<EndGuestSession>(guests, logger), nullptr});
    }
    // Every controller gets the same presenter that show() draws, so an error dialog raised by a
    // controller becomes visible in the window.
    AuthPageDeps deps() { return AuthPageDeps{logger, router, authController(), dialogs, {}}; }

    // Shows `screen` (a file of the identity module) over `controller`, with the dialog layer on top.
    QQuickItem *show(const char *screen, std::shared_ptr<ScreenController> controller, int w = 1280, int h = 900) {
        // The controller is put into a page object as the router would do, here with all its times
        // set to zero.
        auto page = std::make_unique<RoutePage>(QString::fromLatin1(screen), QUrl(), controller, QString(),
                                                std::chrono::milliseconds(0), std::chrono::milliseconds(0), nullptr);
        // The QML below names testPage and testPresenter while it is created, so both must be set
        // before the load.
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testPage"), page.get());
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testPresenter"), dialogs.get());
        // Moving the owner does not move the page, so the pointer just given to the engine stays
        // valid. The list keeps it until TearDown.
        pages.push_back(std::move(page));
        // The screen's type name fills %1, so one text serves all screens. The dialog layer comes
        // second and lies above the page.
        QQuickItem *root = qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nimport Brevlin.Identity\n"
                                                    "Item { %1 { objectName: \"screen\"; anchors.fill: parent; page: testPage }\n"
                                                    "DialogLayer { anchors.fill: parent; presenter: testPresenter } }")
                                         .arg(QLatin1String(screen)),
                                     w, h);
        // Callers read the shown texts right after this, so the page first gets time to lay itself
        // out.
        qml->settle(150);
        return root;
    }
    // Expected texts come from the harness's own translations, so they change with the locale and
    // hold no wording of their own.
    QString tr(const char *key) { return qml->translations().text(QString::fromLatin1(key)); }
    // Types into an AppTextField as the user would leave it.
    void type(QQuickItem *root, const char *field, const QString &text) {
        // Sets the text as a property and sends no keys, so focus does not matter. A failed ASSERT
        // leaves this helper only; the calling test goes on.
        QQuickItem *f = test::child(root, field);
        ASSERT_TRUE(f) << field;
        f->setProperty("text", text);
    }
    // Fires the button's signal by name instead of clicking at a position. A hidden or disabled
    // button would react to that as well, so both states are checked first.
    void press(QQuickItem *root, const char *button) {
        QQuickItem *b = test::child(root, button);
        ASSERT_TRUE(b) << button;
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << button;
        QMetaObject::invokeMethod(b, "activated");
    }
    // Starts at the window's content and not at the screen, so the texts of an open dialog are
    // included.
    QStringList shownTexts() { return test::shownTexts(qml->window().contentItem()); }
    // Visible texts that sit on the page background with too little contrast, and any that
    // reach past the window's right edge.
    void expectReadableAndInside(QQuickItem *root) {
        const QColor background = qml->theme().app().background;
        // Goes down the item tree. A hidden or fully transparent item is skipped together with
        // everything inside it.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            for (QQuickItem *c : item->childItems()) {
                if (!c->isVisible() || c->opacity() == 0) continue;
                if (c->inherits("QQuickText") && !c->property("text").toString().isEmpty()) {
                    // The item's own rectangle is mapped to the window, because its position is
                    // relative to its parent. Half a pixel of slack absorbs rounding.
                    const QRectF r = c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
                    EXPECT_LE(r.right(), qml->window().width() + 0.5) << c->property("text").toString().toStdString();
                }
                walk(c);
            }
        };
        walk(root);
        // The page title: the strongest text of the page.
        QQuickItem *title = nullptr;
        // Takes the first visible text of at least 24 pixels in tree order. The walk goes on after
        // that, but the check on `title` keeps the first one.
        std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            for (QQuickItem *c : item->childItems()) {
                if (!title && c->isVisible() && c->inherits("QQuickText") && c->property("font").value<QFont>().pixelSize() >= 24)
                    title = c;
                find(c);
            }
        };
        find(root);
        ASSERT_TRUE(title);
        // The distance counts in both directions, so the same limit serves light text on the dark
        // theme and dark text on the light one.
        EXPECT_GT(std::abs(luminance(title->property("color").value<QColor>()) - luminance(background)), 0.45);
    }
    // Does nothing unless the variable names a folder. The theme is part of the file name, for
    // example "LoginScreen_dark.png", so the two runs do not overwrite each other.
    void shoot(const char *name) {
        const QString dir = qEnvironmentVariable("BREVLIN_LOOK_SHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        // A longer pause than the checks need, so the picture does not catch a transition halfway.
        qml->settle(300);
        qml->grab().save(QStringLiteral("%1/%2_%3.png").arg(dir, QLatin1String(name), QLatin1String(GetParam())));
    }

    std::unique_ptr<QmlHarness> qml;
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    std::shared_ptr<MemoryProtectedStorage> guestStorage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<GuestDataService> guests;
    // Keeps the pages of all screens shown in a test, since the engine holds plain pointers to
    // them.
    std::vector<std::unique_ptr<RoutePage>> pages;
};

TEST_P(IdentityLooks, LoginWideAndCompact) {
    // The same controller and the same texts under two layouts; the compact one gets a 400 pixel
    // window, where an overlong line would reach past the edge.
    for (const auto &[screen, w, h] : std::vector<std::tuple<const char *, int, int>>{{"LoginScreen", 1280, 900},
                                                                                    {"LoginScreenCompact", 400, 900}}) {
        SCOPED_TRACE(screen);
        auto login = std::make_shared<LoginController>(deps(), std::make_shared<StartGuestSession>(guests, logger));
        QQuickItem *root = show(screen, login, w, h);
        ASSERT_TRUE(root);
        const QStringList shown = shownTexts();
        for (const char *key : {"title_login", "button_login", "button_continue_as_guest", "link_forgot_password",
                                "link_create_account", "button_sign_in_with_google"})
            EXPECT_TRUE(shown.contains(tr(key))) << key;
        expectReadableAndInside(root);
        shoot(screen);

        // An empty submit shows the field errors under the fields.
        login->submit(QString(), QString());
        qml->settle(50);
        // Both fields are reported together, not one after the other.
        EXPECT_TRUE(shownTexts().contains(tr("error_email_required")));
        EXPECT_TRUE(shownTexts().contains(tr("error_password_required")));
    }
}

TEST_P(IdentityLooks, SignUpGivesWayToTheConfirmationView) {
    auto signUp = std::make_shared<SignUpController>(deps());
    QQuickItem *root = show("SignUpScreen", signUp);
    ASSERT_TRUE(root);
    EXPECT_TRUE(shownTexts().contains(tr("button_create_account")));
    expectReadableAndInside(root);
    shoot("SignUpScreen");
    // Goes through the controller and not the form, so the view has to follow the controller's
    // state by itself.
    runTask(signUp->auth()->signUpWithEmail(QStringLiteral("new@example.com"), QStringLiteral("new-Pass-1")));
    qml->settle(80);
    const QStringList shown = shownTexts();
    EXPECT_TRUE(shown.contains(tr("title_confirm_email")));
    EXPECT_FALSE(shown.contains(tr("button_create_account")));
    // The address stands inside a longer sentence, so it is searched for within the texts and not
    // compared with a whole one.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString &t) { return t.contains("new@example.com"); }));
    shoot("ConfirmEmailView");
}

TEST_P(IdentityLooks, AFailedSignInShowsTheErrorDialog) {
    auto login = std::make_shared<LoginController>(deps(), std::make_shared<StartGuestSession>(guests, logger));
    ASSERT_TRUE(show("LoginScreen", login));
    // The user exists and the password is wrong, so the backend itself refuses the sign-in.
    runTask(login->auth()->signInWithEmail(QString::fromLatin1(kAnnEmail), QStringLiteral("wrong-password")));
    qml->settle(120);
    ASSERT_EQ(dialogs->openCount(), 1);
    // Found by object name, which ties the text to the dialog and not to some line of the page
    // behind it.
    auto *title = child<QQuickItem>(qml->window().contentItem(), "dialogTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), tr("auth_error_sign_in_title"));
    EXPECT_TRUE(shownTexts().contains(tr("auth_error_invalid_credentials")));
    shoot("ErrorDialog");
    // The one button closes it.
    dialogs->close(dialogs->dialogs().back().toMap()["id"].toInt(), true);
    qml->settle(50);
    EXPECT_EQ(dialogs->openCount(), 0);
}

TEST_P(IdentityLooks, EscapeInTheRecoveryEmailFieldGoesBackToLogin) {
    // Login below and the recovery page above, so that going back has somewhere to go.
    router->replaceAll(routes::login, true);
    router->pushNamed(routes::forgotPassword, {}, true);
    ASSERT_EQ(router->depth(), 2);
    auto flow = std::make_shared<ForgotPasswordController>(ForgotPasswordController::Deps{
        std::make_shared<SendPasswordResetCode>(service, logger), std::make_shared<ResetPasswordWithCode>(service, logger), nullptr});
    // The page gets the router itself, so it can leave although no navigator draws the stack in
    // this test.
    auto page = std::make_shared<ForgotPasswordPage>(logger, router, std::make_shared<ToastHost>(), flow);
    QQuickItem *root = show("ForgotPasswordScreen", page);
    ASSERT_TRUE(root);
    QQuickItem *email = test::child(root, "emailField");
    ASSERT_TRUE(email);
    // Typed without a click before it: the field must have the focus from the start. It also shows
    // that the Escape below is pressed while a text field is taking the keys.
    QTest::keyClick(&qml->window(), Qt::Key_A);
    ASSERT_TRUE(qml->window().activeFocusItem());
    EXPECT_TRUE(email->isAncestorOf(qml->window().activeFocusItem()));
    QTest::keyClick(&qml->window(), Qt::Key_Escape);
    qml->settle(50);
    // One page is left, and it is the login.
    EXPECT_EQ(router->depth(), 1);
    EXPECT_EQ(router->stack().back()->name(), routes::login);
}

// Walks three code flows one after the other: recovery in both layouts, account deletion, and the
// change of password. In each the form for the code replaces or follows the request for it.
TEST_P(IdentityLooks, CodeScreensShowTheCodeFormOnceACodeWasSent) {
    auto toasts = std::make_shared<ToastHost>();
    for (const char *screen : {"ForgotPasswordScreen", "ForgotPasswordScreenCompact"}) {
        SCOPED_TRACE(screen);
        auto flow = std::make_shared<ForgotPasswordController>(ForgotPasswordController::Deps{
            std::make_shared<SendPasswordResetCode>(service, logger), std::make_shared<ResetPasswordWithCode>(service, logger), nullptr});
        auto page = std::make_shared<ForgotPasswordPage>(logger, router, toasts, flow);
        // The compact layout is measured at the width it is meant for.
        QQuickItem *root = show(screen, page, QString::fromLatin1(screen).endsWith("Compact") ? 400 : 1280, 900);
        ASSERT_TRUE(root);
        EXPECT_TRUE(shownTexts().contains(tr("button_send_reset_code")));
        expectReadableAndInside(root);
        shoot(screen);
        runTask(flow->sendCode(QString::fromLatin1(kAnnEmail)));
        // A wrong code, so the screen has to show its error while the code form stays. The new
        // password itself is not what gets refused.
        runTask(flow->resetPassword(QStringLiteral("000000"), QStringLiteral("new-Pass-9")));
        qml->settle(80);
        const QStringList shown = shownTexts();
        EXPECT_TRUE(shown.contains(tr("button_reset_password")));
        EXPECT_TRUE(shown.contains(tr("error_verification_code_invalid")));
        EXPECT_FALSE(shown.contains(tr("button_send_reset_code")));
        shoot((QString::fromLatin1(screen) + "_code").toLatin1().constData());
    }

    // Deletion and the password change work on the signed-in user, while the recovery above needs
    // no session.
    signInAs(kAnnEmail, kAnnPassword);
    auto deletion = std::make_shared<DeleteAccountController>(DeleteAccountController::Deps{
        std::make_shared<GetCurrentUser>(service, logger), std::make_shared<RequestAccountDeletionCode>(service, logger),
        std::make_shared<DeleteAccount>(service, logger), std::make_shared<SignOut>(service, logger)});
    // Loaded before the page is built, so the screen starts with the address known.
    runTask(deletion->loadEmail());
    auto page = std::make_shared<DeleteAccountPage>(logger, router, toasts, deletion);
    ASSERT_TRUE(show("DeleteAccountScreen", page, 400, 900));
    EXPECT_TRUE(shownTexts().contains(tr("button_send_delete_code")));
    // The backend says that codes were asked for too often. The flow takes this as a code already
    // on its way, so it moves on to the code form with a notice and does not stay where it was.
    fake.failNext(429, Json::object(), QStringLiteral("/functions/v1/account-deletion-step-up"));
    runTask(deletion->sendCode());
    qml->settle(80);
    EXPECT_TRUE(shownTexts().contains(tr("error_delete_account_code_already_sent")));
    EXPECT_TRUE(shownTexts().contains(tr("button_delete_account_confirm")));
    shoot("DeleteAccountScreen_code");

    auto change = std::make_shared<ChangePasswordController>(ChangePasswordController::Deps{
        std::make_shared<GetCurrentUser>(service, logger), std::make_shared<SendPasswordResetCode>(service, logger),
        std::make_shared<UpdatePasswordWithCode>(service, logger)});
    runTask(change->loadUser());
    auto changePage = std::make_shared<ChangePasswordPage>(logger, router, toasts, change);
    QQuickItem *changeRoot = show("ChangePasswordScreen", changePage, 400, 900);
    ASSERT_TRUE(changeRoot);
    EXPECT_TRUE(shownTexts().contains(tr("title_change_password")));
    EXPECT_TRUE(shownTexts().contains(tr("button_send_verification_code")));
    shoot("ChangePasswordScreen");
    // Two different passwords first, so the press must end in an error line.
    type(changeRoot, "newPasswordField", "new-Pass-1");
    type(changeRoot, "confirmField", "new-Pass-2");
    press(changeRoot, "sendCodeButton");
    qml->settle(40);
    EXPECT_TRUE(shownTexts().contains(tr("error_passwords_do_not_match")));
    // The first password is still in its field; correcting the second is enough.
    type(changeRoot, "confirmField", "new-Pass-1");
    press(changeRoot, "sendCodeButton");
    // The press starts a request and returns, so the test waits for the controller: the code is
    // sent and nothing is running any more.
    ASSERT_TRUE(test::spinUntil([&] { return change->codeSent() && !change->busy(); }));
    qml->settle(60);
    EXPECT_TRUE(test::child(changeRoot, "verifyButton")->isVisible());
}

// The first screen after a sign-out from the German settings is German too.
TEST_P(IdentityLooks, LoginSpeaksTheChosenLanguage) {
    const char *keys[] = {"title_login", "desktop_login_subtitle", "label_or", "label_email", "label_password", "button_login",
                          "button_continue_as_guest", "button_sign_in_with_google", "link_forgot_password",
                          "link_create_account"};
    // Taken before the locale changes, to compare with the other languages afterwards.
    QStringList english;
    for (const char *key : keys) english << tr(key);
    for (const char *locale : {"de_DE", "tr_TR"}) {
        SCOPED_TRACE(locale);
        // Set before the screen is built, as for a login page that opens after the language was
        // chosen.
        qml->setLocale(QString::fromLatin1(locale));
        auto login = std::make_shared<LoginController>(deps(), std::make_shared<StartGuestSession>(guests, logger));
        ASSERT_TRUE(show("LoginScreen", login));
        for (size_t i = 0; i < std::size(keys); ++i) {
            // The divider shows its label in capitals.
            const bool capitals = QLatin1String(keys[i]) == QLatin1String("label_or");
            // Both sides are in the chosen language here, so this shows that the screen uses the
            // key, while the next check shows that the key has a translation of its own.
            EXPECT_TRUE(shownTexts().contains(capitals ? tr(keys[i]).toUpper() : tr(keys[i]))) << keys[i];
            EXPECT_NE(tr(keys[i]), english[int(i)]) << keys[i] << " is not translated";
        }
    }
    qml->setLocale("en_US");
}

// The theme variants carry label keys that every language names.
TEST_P(IdentityLooks, TheThemeVariantsAreNamedInEveryLanguage) {
    for (const char *locale : {"en_US", "de_DE", "es_ES", "fr_FR", "it_IT", "tr_TR"}) {
        SCOPED_TRACE(locale);
        qml->setLocale(QString::fromLatin1(locale));
        for (const ThemeVariant *v : {&darkThemeVariant(), &lightThemeVariant()}) {
            EXPECT_TRUE(v->labelKey.startsWith(QStringLiteral("theme_variant_")));
            // A lookup that hands the key back counts as a missing name.
            EXPECT_NE(qml->translations().text(v->labelKey), v->labelKey) << v->labelKey.toStdString();
        }
    }
    qml->setLocale("en_US");
}

// The settings page as the home screen's tab shows it, over the auth stack and a real cache row.
class SettingsLooks : public IdentityLooks {
protected:
    // Builds a settings page with a fixed app name and version, a real image cache and, for a test
    // that passes one, a consent controller. Whether the user is a guest comes from the parameter
    // and not from the session.
    std::shared_ptr<SettingsPage> settingsPage(bool guest, std::shared_ptr<AnalyticsConsentController> consent = {}) {
        SettingsPageDeps d = settingsPageBase(service, logger, guest, qml);
        // Routes the page wants to open are noted and not opened.
        d.push = [this](QString r) { pushed << r; };
        d.appName = QStringLiteral("Brevlin Desktop");
        d.versionLabel = [] { return QStringLiteral("1.4.0 (12)"); };
        // The controller gets the plain address of the fixture's cache; `keep` is declared after
        // the cache, so the pages are released before it.
        d.cache = std::make_shared<CacheSettingsController>(&cache, nullptr, CacheSettingsController::Confirm{});
        d.consent = std::move(consent);
        // A function and not a ready controller, so a page gets a password flow of its own.
        d.changePassword = [this] {
            return std::make_shared<ChangePasswordController>(ChangePasswordController::Deps{
                std::make_shared<GetCurrentUser>(service, logger), std::make_shared<SendPasswordResetCode>(service, logger),
                std::make_shared<UpdatePasswordWithCode>(service, logger)});
        };
        keep.push_back(std::make_shared<SettingsPage>(d));
        return keep.back();
    }
    // Like show(), but the settings page is handed over under its own property and without a
    // dialog layer. The rectangle paints the page colour behind it.
    QQuickItem *showSettings(const char *file, SettingsPage *page, int w, int h = 1000) {
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testSettings"), page);
        QQuickItem *root = qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nimport Brevlin.Identity\n"
                                                    "Rectangle { color: Theme.app.background\n"
                                                    "%1 { objectName: \"screen\"; anchors.fill: parent; settings: testSettings } }")
                                         .arg(QLatin1String(file)),
                                     w, h);
        qml->settle(200);
        return root;
    }
    bool shows(const char *key) { return shownTexts().contains(tr(key)); }

    // Declared before the cache that writes into it, so the folder is removed after the cache is
    // gone.
    QTemporaryDir cacheRoot;
    // The folder's name is repeated in the cache size test, which writes files there directly; the
    // two must stay the same.
    ArtworkCache cache{cacheRoot.path() + "/brevlinArtworkCache", std::make_shared<HttpClient>()};
    QStringList pushed;
    std::vector<std::shared_ptr<SettingsPage>> keep;  // outlive the items bound to them
};

// Tries both sides of the width limit, 899 and 900, for guests and for a signed-in user, and
// compares the visible sections with what the width and the user allow.
TEST_P(SettingsLooks, WideLayoutFromNineHundredPixelsAndTheSectionsOfEachUser) {
    const struct {
        bool guest;
        int width;
        const char *shot;
    } cases[] = {{true, 1280, "settings_wide_guest"}, {true, 899, "settings_narrow_guest"},
                 {false, 900, "settings_wide_signed_in"}, {false, 899, "settings_narrow_signed_in"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shot);
        // Signs in at the first case that needs it. The session then stays, which is why the guest
        // cases stand first in the table.
        if (!c.guest && !client->currentSession()) signIn(*client, test::kAnnEmail, test::kAnnPassword);
        auto page = settingsPage(c.guest);
        QQuickItem *root = showSettings("DesktopSettingsPage", page.get(), c.width);
        ASSERT_TRUE(root);
        // The page loads its data by itself after it is built; sections checked earlier could
        // still be missing.
        ASSERT_TRUE(test::spinUntil([&] { return !page->loading(); }));
        qml->settle(100);
        const bool wide = c.width >= 900;
        // The navigation exists at every width and is merely hidden when narrow, so its visibility
        // is compared.
        EXPECT_EQ(test::child(root, "settingsNav")->isVisible(), wide);
        // Wide: only the selected card (account); narrow: every visible card, stacked.
        EXPECT_TRUE(test::child(root, "accountCard"));
        // A card that does not belong is not created, so here the test looks for its existence.
        // Support needs both a narrow page and a signed-in user.
        EXPECT_EQ(test::child(root, "aboutCard") != nullptr, !wide);
        EXPECT_EQ(test::child(root, "supportCard") != nullptr, !wide && !c.guest);
        if (wide) {
            EXPECT_EQ(test::child(root, "navItem_4") != nullptr, !c.guest);  // support
        }
        // These two exist for a guest as well, but hidden.
        EXPECT_EQ(test::child(root, "dangerZone")->isVisible(), !c.guest);
        EXPECT_EQ(test::child(root, "approveTvButton")->isVisible(), !c.guest);
        EXPECT_EQ(shows("button_sign_in_or_register"), c.guest);
        EXPECT_EQ(shows("guest_user"), c.guest);
        if (!c.guest) {
            EXPECT_TRUE(shownTexts().contains(test::kAnnEmail));
        }
        shoot(c.shot);
    }
}

TEST_P(SettingsLooks, LanguageChipsSwitchTheInterfaceAtOnce) {
    auto page = settingsPage(true);
    QQuickItem *root = showSettings("DesktopSettingsPage", page.get(), 1280);
    page->selectSection(int(DesktopSettingsSection::appearance));
    qml->settle(100);
    ASSERT_TRUE(test::child(root, "appearanceCard"));
    // Section titles are drawn in capitals. The text is kept from before the switch, to prove
    // later that it is gone.
    const QString englishTitle = tr("desktop_settings_section_appearance").toUpper();
    EXPECT_TRUE(shownTexts().contains(englishTitle));
    // The chip is searched for by its language code, so the test does not depend on the order of
    // the chips.
    auto *german = test::child<FocusableTapTargetLike>(root, "languageChip_de");
    ASSERT_TRUE(german);
    QMetaObject::invokeMethod(german, "activated");
    qml->settle(200);
    EXPECT_EQ(qml->translations().locale(), "de_DE");
    // The lookup gives the German title now, although the page was not built again.
    EXPECT_TRUE(shownTexts().contains(tr("desktop_settings_section_appearance").toUpper()));
    EXPECT_FALSE(shownTexts().contains(englishTitle));
    // Looked up anew and not through `german`, so the check holds even if the chips were rebuilt
    // with the language.
    EXPECT_TRUE(test::child(root, "languageChip_de")->property("selected").toBool());
    shoot("settings_appearance_de");
    qml->setLocale("en_US");
}

// The session is there in both rounds and only the page's guest flag changes, so what is hidden
// depends on that flag.
TEST_P(SettingsLooks, CompactListAndTvPageHideSignedInEntriesFromAGuest) {
    signIn(*client, test::kAnnEmail, test::kAnnPassword);
    for (bool guest : {false, true}) {
        SCOPED_TRACE(guest ? "guest" : "signed in");
        auto page = settingsPage(guest);
        QQuickItem *root = showSettings("CompactSettingsPage", page.get(), 420, 1400);
        ASSERT_TRUE(test::spinUntil([&] { return !page->loading(); }));
        qml->settle(100);
        // The entries are created for both kinds of user and hidden from a guest, hence the
        // comparison of visibility.
        for (const char *entry : {"passwordEntry", "tvApprovalEntry", "supportEntry", "compactDangerZone"})
            EXPECT_EQ(test::child(root, entry)->isVisible(), !guest) << entry;
        EXPECT_EQ(test::child(root, "guestCard")->isVisible(), guest);
        EXPECT_TRUE(test::child(root, "imageCacheTile"));
        shoot(guest ? "settings_compact_guest" : "settings_compact_signed_in");
    }
}

// Three users, three looks: a guest has no password block, a user with a password may change it,
// and one who came through Google is offered to set a first one.
TEST_P(SettingsLooks, PasswordBlockFollowsTheKindOfAccount) {
    // The listed provider is "google", so the block treats this user as having no password. The
    // one given here lets the test sign in without a browser.
    fake.addUser({QStringLiteral("gina@example.com"), QStringLiteral("gina-Pass-55"), true, Json::object(), {QStringLiteral("google")}});
    const struct {
        const char *email;  // none: a guest
        const char *password;
        const char *heading;
        bool hint;
    } cases[] = {{nullptr, nullptr, nullptr, false},
                 {kAnnEmail, kAnnPassword, "desktop_settings_change_password", false},
                 {"gina@example.com", "gina-Pass-55", "desktop_settings_set_password", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.email ? c.email : "guest");
        if (c.email) signIn(*client, c.email, c.password);
        auto page = settingsPage(!c.email);
        QQuickItem *root = showSettings("DesktopSettingsPage", page.get(), 1280, 1300);
        ASSERT_TRUE(root);
        if (!c.email) {
            // For a guest there is no form object behind the block either, so nothing below may be
            // asked of it.
            EXPECT_EQ(page->password(), nullptr);
            EXPECT_FALSE(test::child(root, "passwordSection")->isVisible());
            EXPECT_FALSE(shows("button_send_verification_code"));
            continue;
        }
        ASSERT_TRUE(page->password());
        // The heading depends on the kind of account, which the flow has to load first.
        ASSERT_TRUE(test::spinUntil([&] { return !page->password()->flow()->loading(); }));
        qml->settle(100);
        EXPECT_TRUE(test::child(root, "passwordSection")->isVisible());
        EXPECT_TRUE(shows(c.heading));
        EXPECT_EQ(shows("message_set_password_hint"), c.hint);
        EXPECT_TRUE(shows("button_send_verification_code"));
        // Sending again makes no sense before a first code was sent.
        EXPECT_FALSE(shows("button_resend_code"));
        shoot(c.hint ? "settings_password_set" : "settings_password_change");
    }
}

// Walks the block from the empty form to the stored password, with a failure at each step on the
// way. The order matters: later steps rely on what the earlier ones left in the fields.
TEST_P(SettingsLooks, PasswordBlockSetsAFirstPasswordWithTheMailedCode) {
    const QString gina = fake.addUser(
        {QStringLiteral("gina@example.com"), QStringLiteral("gina-Pass-55"), true, Json::object(), {QStringLiteral("google")}});
    signIn(*client, "gina@example.com", "gina-Pass-55");
    auto page = settingsPage(false);
    QQuickItem *root = showSettings("DesktopSettingsPage", page.get(), 1280, 1300);
    ASSERT_TRUE(root);
    ChangePasswordForm *section = page->password();
    ASSERT_TRUE(section);
    ASSERT_TRUE(test::spinUntil([&] { return !section->flow()->loading(); }));
    // Waits until no request is running, then lets the view catch up. The comma makes the second
    // half count as true; if the wait runs out, && stops there and the result is false.
    auto settled = [&] { return test::spinUntil([&] { return !section->flow()->busy(); }) && (qml->settle(60), true); };

    // The form is checked before anything is sent.
    for (const auto &[password, confirmation, error] :
         std::vector<std::tuple<QString, QString, const char *>>{{"abcde", "abcde", "error_password_too_short"},
                                                                 {"new-Pass-1", "new-Pass-2", "error_passwords_do_not_match"},
                                                                 {"new-Pass-1", "", "error_confirm_password_required"}}) {
        type(root, "newPasswordField", password);
        type(root, "confirmField", confirmation);
        press(root, "sendCodeButton");
        qml->settle(40);
        EXPECT_TRUE(shows(error)) << error;
    }
    // None of the three faulty forms reached the backend.
    EXPECT_EQ(fake.requestCount("/auth/v1/recover"), 0);

    // A refused send stays on the password form with its line.
    type(root, "newPasswordField", "new-Pass-1");
    type(root, "confirmField", "new-Pass-1");
    // Fails one request, so the next press goes through. The limit is shown as a plain failure to
    // send, unlike in the deletion flow, where it leads on to the code form.
    fake.failNext(429, Json{{"error_code", "over_email_send_rate_limit"}, {"msg", "slow down"}}, "/auth/v1/recover");
    press(root, "sendCodeButton");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(shows("error_send_verification_code"));
    EXPECT_FALSE(test::child(root, "codeForm")->isVisible());

    // Nothing is typed again: the failed send has left both passwords in the form.
    press(root, "sendCodeButton");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(test::child(root, "codeForm")->isVisible());
    EXPECT_FALSE(test::child(root, "passwordForm")->isVisible());
    const QStringList codeTexts = shownTexts();
    // The line that names the address the code went to has it inside a sentence.
    EXPECT_TRUE(std::any_of(codeTexts.begin(), codeTexts.end(), [](const QString &t) { return t.contains("gina@example.com"); }));
    EXPECT_TRUE(shows("button_set_password"));
    shoot("settings_password_code");

    // A wrong code keeps the code form and says so; a blank one is not sent.
    type(root, "codeField", "   ");
    press(root, "verifyButton");
    qml->settle(40);
    EXPECT_TRUE(shows("error_verification_code_required"));
    // A code of the right shape that was not sent, so this time it is the backend that says no.
    type(root, "codeField", "000000");
    press(root, "verifyButton");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(shows("error_verification_code_invalid"));
    EXPECT_TRUE(test::child(root, "codeForm")->isVisible());
    // A backend that fails the check keeps the code form, with the other line.
    fake.failNext(500, Json{{"error_code", "unexpected_failure"}, {"msg", "boom"}}, "/auth/v1/verify");
    // The same wrong code is still in the field, but the request fails before it is judged, so the
    // message must not blame the code.
    press(root, "verifyButton");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(shows("error_send_verification_code"));
    EXPECT_FALSE(shows("error_verification_code_invalid"));
    EXPECT_TRUE(test::child(root, "codeForm")->isVisible());

    // The right code sets the password; the block clears and offers to change it from now on.
    type(root, "codeField", fake.lastEmailedCode("gina@example.com"));
    press(root, "verifyButton");
    // This turns true when the password is stored; waiting for the end of the request alone would
    // not tell success from failure.
    ASSERT_TRUE(test::spinUntil([&] { return section->flow()->hasPassword(); }));
    qml->settle(80);
    // The password typed in the first form has survived the two refused codes and the failed
    // check.
    EXPECT_EQ(jsonString(*fake.user(gina), "password"), "new-Pass-1");
    EXPECT_TRUE(test::child(root, "passwordForm")->isVisible());
    EXPECT_TRUE(shows("desktop_settings_change_password"));
    EXPECT_FALSE(shows("message_set_password_hint"));
    EXPECT_FALSE(shows("error_verification_code_invalid"));
    for (const char *field : {"newPasswordField", "confirmField", "codeField"})
        EXPECT_TRUE(test::child(root, field)->property("text").toString().isEmpty()) << field;
    shoot("settings_password_done");
}

TEST_P(SettingsLooks, ImageCacheTileMeasuresTheFolderEachTimeItIsBuilt) {
    // The folder that the fixture's cache uses. Files are put in directly, so the cache is not
    // told about them and the tile has to measure.
    const QString folder = cacheRoot.path() + "/brevlinArtworkCache";
    auto put = [&](const char *name, int bytes) {
        QDir().mkpath(folder);
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    };
    // Polls the visible texts, because the size may appear some time after the card does. The
    // number stands inside a longer line.
    auto showsSize = [&](const char *size) {
        return test::spinUntil([&] {
            const QStringList shown = shownTexts();
            return std::any_of(shown.begin(), shown.end(), [&](const QString &t) { return t.contains(QLatin1String(size)); });
        });
    };
    // 2048 bytes make the "2.0 KB" below; with the 3072 of the second file it is 5120 bytes, or
    // "5.0 KB".
    put("poster-a", 2048);
    auto page = settingsPage(false);
    showSettings("DesktopSettingsPage", page.get(), 1280);
    page->selectSection(int(DesktopSettingsSection::about));
    EXPECT_TRUE(showsSize("2.0 KB"));
    // Artwork cached while another card was shown counts once the about card is shown again.
    page->selectSection(int(DesktopSettingsSection::account));
    // Written while the account card is shown. A size kept from the first visit would still read
    // 2.0 KB.
    put("poster-b", 3072);
    page->selectSection(int(DesktopSettingsSection::about));
    EXPECT_TRUE(showsSize("5.0 KB"));
}

TEST_P(SettingsLooks, PasswordBlockSpeaksTheChosenLanguage) {
    signIn(*client, kAnnEmail, kAnnPassword);
    const char *keys[] = {"desktop_settings_change_password", "label_new_password", "label_confirm_password",
                          "button_send_verification_code"};
    QStringList english;
    for (const char *key : keys) english << tr(key);
    // Changed before the page is built, and after the English texts were taken for the comparison.
    qml->setLocale("de_DE");
    auto page = settingsPage(false);
    showSettings("DesktopSettingsPage", page.get(), 1280, 1300);
    // The form exists once the page has it, and its heading is settled once its user is loaded, so
    // both are waited for.
    ASSERT_TRUE(test::spinUntil([&] { return page->password() && !page->password()->flow()->loading(); }));
    qml->settle(100);
    for (size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_TRUE(shows(keys[i])) << keys[i];
        EXPECT_NE(tr(keys[i]), english[int(i)]) << keys[i] << " has no German text";
    }
    shoot("settings_password_de");
    qml->setLocale("en_US");
}

TEST_P(SettingsLooks, ConsentSwitchTakesTheThemesLook) {
    // A consent controller over storage in memory, with no sinks and a crash reporter that does
    // nothing, so switching it sends nothing anywhere.
    auto page = settingsPage(false, std::make_shared<AnalyticsConsentController>(
                                        std::make_shared<AnalyticsIdStore>(std::make_shared<MemoryProtectedStorage>()),
                                        std::make_shared<AnalyticsService>(std::vector<std::shared_ptr<AnalyticsSink>>{}, true),
                                        std::make_shared<NoopCrashReporter>()));
    QQuickItem *root = showSettings("DesktopSettingsPage", page.get(), 1280);
    page->selectSection(int(DesktopSettingsSection::about));
    qml->settle(100);
    QQuickItem *consent = test::child(root, "consentSwitch");
    ASSERT_TRUE(consent);
    // Searched for inside the switch: the track belongs to the theme's own control, and a standard
    // one would not have it.
    QQuickItem *track = test::child(consent, "switchTrack");
    ASSERT_TRUE(track) << "the consent switch is not the theme's switch";
    // Consent starts as given here, so the track has to show the primary colour first.
    ASSERT_TRUE(test::spinUntil([&] { return consent->property("checked").toBool(); }));
    EXPECT_EQ(track->property("color").value<QColor>(), qml->theme().scheme().primary);
    shoot("settings_about");
    // Changed through the controller and not by a press, so the switch has to follow the state.
    page->consent()->setAnalyticsConsent(false);
    ASSERT_TRUE(test::spinUntil([&] { return !consent->property("checked").toBool(); }));
    // Lets the colour finish changing before it is compared.
    qml->settle(60);
    EXPECT_NE(track->property("color").value<QColor>(), qml->theme().scheme().primary);
}


// The identity pages as the program builds them: its route table with the identity screens bound
// by the program's own registrations, the sign-out guard over the backend, and a navigator with
// the dialog and toast layers; a window that is minimised is the application lifecycle's paused.
class ProgramScreens : public IdentityLooks {
protected:
    // The order counts: the backend client is put in place first, then the services are
    // registered, then the screens are bound to the router, and the sign-out guard and the
    // lifecycle come last.
    void SetUp() override {
        IdentityLooks::SetUp();
        ASSERT_TRUE(boxDir.isValid());
        // `cloud` is read here once, so a derived fixture has to change it before it calls this.
        TEST_setBackendClient(cloud ? std::shared_ptr<BackendClient>(client) : std::shared_ptr<BackendClient>(makeUnconfigured()));
        // The fixture holds its logger as const and the registration wants it without, hence the
        // cast; it is still the same object.
        reg.registerInstance<AppLogger>(std::const_pointer_cast<AppLogger>(logger));
        reg.registerInstance<ProtectedStorage>(std::shared_ptr<ProtectedStorage>(guestStorage));
        reg.registerLazy<GuestStore>([this] { return std::make_shared<GuestStore>(guestStorage, clock); });
        registerGuestDataServices(reg, [this] { return bool(client->currentSession()); });
        registerBackendServices(reg);
        IdentityOptions options;
        options.localUserData = [this] { return std::static_pointer_cast<LocalUserData>(localData); };
        // One probed port in place of the usual ones, so the test does not meet a program that is
        // running. A second sign-in can work only if the first has given this port back.
        options.auth.loopbackPorts = {freeLoopbackPort()};
        // Notes the address and reports success, so the sign-in goes on to wait for a redirect
        // that never comes.
        options.auth.openBrowser = [this](const QUrl &url) {
            browserOpened << url;
            return true;
        };
        registerIdentityServices(reg, options);
        reg.registerInstance<DialogPresenter>(dialogs);
        reg.registerInstance<ToastHost>(toasts);
        reg.registerInstance<AppRouter>(router);
        // The translations belong to the harness. The empty deleter keeps the registry from
        // destroying them.
        reg.registerInstance<Translations>(std::shared_ptr<Translations>(&qml->translations(), [](Translations *) {}));
        // The real repository with its local, cloud and guest sides; the boxes of the local side
        // go into the temporary folder.
        reg.registerLazy<AccountsRepository>([this] {
            auto boxes = std::make_shared<BoxStorageService>(guestStorage, std::make_shared<tarn::BoxRegistry>(), logger,
                                                             [path = boxDir.path()] { return std::optional(path); });
            auto cache = std::make_shared<AccountCacheStore>(boxes, reg);
            return std::make_shared<AccountsRepository>(
                std::make_shared<LocalAccountsSource>(cache, logger),
                std::make_shared<CloudAccountsSource>([this]() -> std::shared_ptr<BackendClient> { return client; }, logger, clock),
                std::make_shared<GuestAccountsOverService>(reg.resolve<GuestDataService>()), logger,
                [this]() -> std::optional<QString> {
                    // No user means no id, and the repository is told so with an empty value.
                    const auto user = client->currentUser();
                    return user ? std::optional(user->id) : std::nullopt;
                },
                clock);
        });
        reg.registerLazy<LoadActiveAccount>([this] { return std::make_shared<LoadActiveAccount>(reg.resolve<AccountsRepository>(), logger); });
        // Puts the identity screens into the route table that the base set-up has built, with
        // their parts taken from the registry.
        bindIdentityScreens(*router, reg);
        backendAccess = std::make_unique<FrameBackendAccess>(reg.resolve<BackendClient>());
        // From here on a sign-out at the backend brings the router to the login page; a test below
        // relies on it.
        router->listenForSignOut(*backendAccess);
        // The lifecycle is one object for the whole process, so the state another test left is
        // cleared before it is set to resumed.
        AppLifecycle::instance().TEST_reset();
        AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    }
    // The window goes before the backend and the lifecycle that its pages use. The base resets it
    // once more, which does nothing for an empty pointer.
    void TearDown() override {
        qml.reset();
        AppLifecycle::instance().TEST_reset();
        TEST_resetBackend();
        IdentityLooks::TearDown();
    }
    static quint16 freeLoopbackPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    // The usual client options with empty backend settings. Restoring the session is waited for,
    // so the client has finished starting when the screens first ask it.
    std::shared_ptr<SupabaseClient> makeUnconfigured() {
        BackendClientOptions o = options();
        o.settings = BackendSettings{};
        auto c = std::make_shared<SupabaseClient>(o);
        runTask(c->restoreSession());
        return c;
    }
    // The navigator over the program's router, with the dialog and toast layers, on `route`.
    void open(const QString &route, int w = 1280, int h = 900) {
        // The engine gets plain pointers; the fixture owns all three objects and TearDown removes
        // the window before them.
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testRouter"), router.get());
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testPresenter"), dialogs.get());
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testToasts"), toasts.get());
        ASSERT_TRUE(qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nItem {\n"
                                             "AppNavigator { anchors.fill: parent; router: testRouter }\n"
                                             "DialogLayer { anchors.fill: parent; presenter: testPresenter }\n"
                                             "ToastLayer { host: testToasts } }"),
                              w, h));
        // Set after the load, so the navigator is there to see the change and build the page.
        router->replaceAll(route, true);
        qml->settle(300);
    }
    // Searches the whole window, so the name may belong to the page, a dialog or a toast.
    QQuickItem *shown(const char *name) { return test::child(qml->window().contentItem(), name); }
    template <typename T>
    T *current() {
        // The controller of the top page. Null when the stack is empty or when the controller is
        // of another type, so tests check the route before they use it.
        RoutePage *top = router->stack().empty() ? nullptr : router->stack().back().data();
        return top ? qobject_cast<T *>(top->controller()) : nullptr;
    }
    QString route() { return router->currentRouteName().value_or(QString()); }

    // Whether the backend has settings. A member with a default, so that a derived fixture can
    // change it ahead of the set-up.
    bool cloud = true;
    // Declared before the registry, so the folder outlives the services that keep their boxes in
    // it.
    QTemporaryDir boxDir;
    ServiceLocator reg;
    std::shared_ptr<ToastHost> toasts = std::make_shared<ToastHost>();
    std::unique_ptr<FrameBackendAccess> backendAccess;
    QList<QUrl> browserOpened;
};

// Compares the look in detail, by object names: decoration, icons, the password's eye, font sizes
// and corners. The numbers are the design's, so a change there has to be made here too.
TEST_P(ProgramScreens, TheSignInPagesDrawTheBrandTheCardAndTheFieldsOfTheirLook) {
    open(routes::login);
    ASSERT_EQ(route(), routes::login);
    for (const char *part : {"authGlow", "authBrand", "authCard", "googleMark"}) {
        ASSERT_TRUE(shown(part)) << part;
        EXPECT_TRUE(shown(part)->isVisible()) << part;
    }
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("G"))) << "the Google mark, not a letter";
    // The card holds the form and stands out from the page.
    EXPECT_TRUE(shown("authCard")->isAncestorOf(shown("emailField")));
    // The fields have their icons; the password's eye shows the text and says what it does.
    for (const auto &[field, icon] : {std::pair{"emailField", "mail_outline"}, std::pair{"passwordField", "lock_outline"}}) {
        // Searched for inside its own field, so the icon of the other one cannot stand in for it.
        QQuickItem *shownIcon = test::child(shown(field), "fieldIcon");
        ASSERT_TRUE(shownIcon) << field;
        EXPECT_TRUE(shownIcon->isVisible()) << field;
        EXPECT_EQ(shownIcon->property("name").toString(), QLatin1String(icon));
    }
    QQuickItem *eye = test::child(shown("passwordField"), "visibilityToggle");
    ASSERT_TRUE(eye);
    EXPECT_EQ(eye->property("tip").toString(), tr("auth_show_password"));
    // The words are the tip of the button and must not be drawn on the page.
    EXPECT_FALSE(shownTexts().contains(tr("auth_show_password"))) << "an eye, not a text link";
    type(qml->window().contentItem(), "passwordField", QStringLiteral("hunter22"));
    QQuickItem *input = test::child(shown("passwordField"), "input");
    ASSERT_TRUE(input);
    // The mode is compared as a number: 2 is TextInput.Password.
    EXPECT_EQ(input->property("echoMode").toInt(), 2) << "hidden while the eye is open";
    QMetaObject::invokeMethod(eye, "activated");
    qml->settle(30);
    // And 0 is TextInput.Normal, which shows the text. The tip now names the opposite action.
    EXPECT_EQ(input->property("echoMode").toInt(), 0) << "shown once the eye is crossed";
    EXPECT_EQ(eye->property("tip").toString(), tr("auth_hide_password"));
    // The divider's label in small spaced capitals, the header's title at 26, square-ish buttons.
    QQuickItem *divider = shown("dividerLabel");
    ASSERT_TRUE(divider);
    EXPECT_EQ(divider->property("text").toString(), tr("label_or").toUpper());
    const QFont dividerFont = divider->property("font").value<QFont>();
    EXPECT_EQ(dividerFont.pixelSize(), 11);
    // 1.2 pixels are 76.8 steps of 1/64, so the stored value is a neighbouring step, such as 76/64
    // = 1.1875. A tolerance of one step covers that.
    EXPECT_NEAR(dividerFont.letterSpacing(), 1.2, 1.0 / 64);  // kept in 64ths of a pixel
    ASSERT_TRUE(shown("authTitle"));
    EXPECT_EQ(shown("authTitle")->property("font").value<QFont>().pixelSize(), 26);
    ASSERT_TRUE(shown("authSubtitle"));
    EXPECT_EQ(shown("authSubtitle")->property("font").value<QFont>().pixelSize(), 14);
    EXPECT_DOUBLE_EQ(shown("authSubtitle")->property("lineHeight").toDouble(), 1.4);
    ASSERT_TRUE(shown("authButtonBackground"));
    EXPECT_EQ(shown("authButtonBackground")->property("radius").toDouble(), 6);
    shoot("program_login");

    // Pushed on top of the login, so the look of the second page is checked without a new window.
    router->pushNamed(routes::signup, {}, true);
    qml->settle(300);
    ASSERT_EQ(route(), routes::signup);
    EXPECT_TRUE(shown("authCard") && shown("googleMark"));
    shoot("program_signup");
}

// A minimised window is no reason to stay on the login page: what the user started goes on.
TEST_P(ProgramScreens, AMinimisedWindowStillLeavesTheLoginPageAfterTheGuestQuestionOrTheGuestStart) {
    // A guest with an account signs in; the window is minimised while the question is open.
    runTask(reg.resolve<GuestDataService>()->startSession());
    // A saved source is what the question is about; a guest who has none would give the sign-in
    // nothing to ask.
    IptvAccount guestAccount{QStringLiteral("g-1"), QStringLiteral("Mine"),
                             AccountCredentials{QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("http://a.example")},
                             DateTime::now(), std::nullopt};
    ASSERT_TRUE(runTask(reg.resolve<GuestDataService>()->saveAccount(guestAccount)).isSuccess());
    open(routes::login);
    type(qml->window().contentItem(), "emailField", QString::fromLatin1(kAnnEmail));
    type(qml->window().contentItem(), "passwordField", QString::fromLatin1(kAnnPassword));
    press(qml->window().contentItem(), "loginButton");
    // The question is open, so the sign-in itself is done and the flow waits for the user.
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    AppLifecycle::instance().moveTo(AppLifecycleState::paused);
    // Makes sure that the pause has reached the controller. If it were still active, the rest
    // would prove nothing.
    ASSERT_FALSE(current<LoginController>()->isActive());
    // Leaves the guest's source on the device. What counts is that the page moves on although it
    // is not active.
    dialogs->close(dialogs->dialogs().back().toMap()["id"].toInt(), QStringLiteral("keep"));
    EXPECT_TRUE(spinUntil([&] { return route() == routes::accountManagement; })) << "still on " << route().toStdString();
    // The login page was replaced and not covered, so going back does not lead to it.
    EXPECT_EQ(router->depth(), 1);
    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);

    // Signed out (the guard shows "login"), then "continue as guest" while minimised.
    runTask(client->signOut());
    ASSERT_TRUE(spinUntil([&] { return route() == routes::login; }));
    // Lets the new login page finish appearing before the window is minimised again.
    qml->settle(300);
    AppLifecycle::instance().moveTo(AppLifecycleState::paused);
    // Called directly, because the button of a minimised window cannot be pressed by a user. The
    // route was checked above, so the controller on top is the login's.
    current<LoginController>()->continueAsGuest();
    EXPECT_TRUE(spinUntil([&] { return route() == routes::accountManagement; })) << "still on " << route().toStdString();
    EXPECT_EQ(router->depth(), 2) << "the login page stays below";
}

// The browser tab was closed: the user gives up the wait and the page is usable again.
TEST_P(ProgramScreens, AGoogleSignInThatWaitsForTheBrowserCanBeCancelled) {
    open(routes::login);
    press(qml->window().contentItem(), "googleButton");
    // The address was handed out, so the listener is up and the attempt is now waiting.
    ASSERT_TRUE(spinUntil([&] { return !browserOpened.isEmpty(); }));
    qml->settle(100);
    ASSERT_TRUE(shown("googleWaitNotice"));
    EXPECT_TRUE(shown("googleWaitNotice")->isVisible());
    // While one attempt waits, no other way to sign in may be started.
    EXPECT_FALSE(shown("loginButton")->isEnabled());
    shoot("program_login_google_wait");
    press(qml->window().contentItem(), "cancelGoogleLink");
    // The short limit shows that the cancel ends the attempt and not a timeout.
    ASSERT_TRUE(spinUntil([&] { return shown("loginButton")->isEnabled(); }, std::chrono::seconds(2)));
    qml->settle(50);
    EXPECT_FALSE(shown("googleWaitNotice")->isVisible());
    EXPECT_EQ(dialogs->openCount(), 0) << "the user's own choice shows no error";
    EXPECT_EQ(route(), routes::login);
    // A new attempt can start at once.
    press(qml->window().contentItem(), "googleButton");
    // A second address was handed out. The options name one port, so the cancelled attempt must
    // have closed its listener.
    ASSERT_TRUE(spinUntil([&] { return browserOpened.size() == 2; }));
    // Ends this attempt too, so none is left waiting when the fixture is taken down.
    press(qml->window().contentItem(), "cancelGoogleLink");
    ASSERT_TRUE(spinUntil([&] { return shown("loginButton")->isEnabled(); }, std::chrono::seconds(2)));
}

// The settings tab as the program fills it: the selected source's line in the interface
// language, and an image cache that cannot be emptied says so.
TEST_P(ProgramScreens, SettingsShowTheSourceLineInTheInterfaceLanguageAndAFailedCacheClear) {
    // The source line reads an account from the backend, so there has to be a user and a row of
    // that user.
    signInAs(kAnnEmail, kAnnPassword);
    // Written straight into the table. The time of last use makes this the source in use.
    fake.seedRow(QStringLiteral("accounts"),
                 Json{{"user_id", toStd(ann)}, {"name", "Home"}, {"username", "ann-line"}, {"password", "p"},
                      {"url", "http://panel.example:8080"}, {"source_type", "xtream"},
                      {"last_used_at", toStd(FakeBackend::nowIso())}});
    // No cache to clear, and a confirmation that says yes at once, so the press further down goes
    // straight to the failure.
    reg.registerFactory<CacheSettingsController>([] {
        return std::make_shared<CacheSettingsController>(nullptr, nullptr, []() -> QCoro::Task<bool> { co_return true; });
    });
    // Takes its parts from the registry as the program does, unlike the settings tests above,
    // which put them together by hand.
    auto page = std::make_shared<SettingsPage>(settingsPageDeps(reg, nullptr));
    qml->engine().rootContext()->setContextProperty(QStringLiteral("testSettings"), page.get());
    qml->engine().rootContext()->setContextProperty(QStringLiteral("testToasts"), toasts.get());
    QQuickItem *root = qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nimport Brevlin.Identity\n"
                                                "Rectangle { color: Theme.app.background\n"
                                                "DesktopSettingsPage { anchors.fill: parent; settings: testSettings }\n"
                                                "ToastLayer { host: testToasts } }"),
                                 1280, 900);
    ASSERT_TRUE(root);
    ASSERT_TRUE(spinUntil([&] { return !page->loading(); }));
    page->selectSection(int(DesktopSettingsSection::sources));
    qml->settle(150);
    // Reads the line again at each call, so the same check serves before and after the change of
    // language.
    const auto line = [&] { return test::textOf(qml->window().contentItem(), "sourceInfoLine"); };
    // The expected line is the translated pattern with the user name put in for its place marker,
    // here "ann-line".
    EXPECT_EQ(line(), tr("account_info_xtream").replace(QStringLiteral("{username}"), QStringLiteral("ann-line")));
    EXPECT_FALSE(line().contains(QStringLiteral("Xtream ·")));
    shoot("program_settings_sources");
    qml->setLocale(QStringLiteral("de_DE"));
    qml->settle(100);
    // The same page in the new language: both the line and the pattern are read again, so they
    // must have changed together.
    EXPECT_EQ(line(), tr("account_info_xtream").replace(QStringLiteral("{username}"), QStringLiteral("ann-line")));
    // The comparison above would also hold if both had stayed English. The German beginning rules
    // that out.
    EXPECT_TRUE(line().startsWith(QStringLiteral("Xtream-Panel"))) << line().toStdString();
    qml->setLocale(QStringLiteral("en_US"));

    page->selectSection(int(DesktopSettingsSection::about));
    qml->settle(150);
    QQuickItem *tile = shown("imageCacheTile");
    ASSERT_TRUE(tile);
    QMetaObject::invokeMethod(tile, "activated");
    // The failure is reported in a toast, which appears some time after the press.
    ASSERT_TRUE(spinUntil([&] { return !toasts->current().isEmpty(); }));
    qml->settle(100);
    EXPECT_TRUE(shownTexts().contains(tr("settings_cache_clear_failed")));
    shoot("program_settings_cache_clear_failed");
}

// The same program with a client that has no backend settings.
class ProgramScreensWithoutBackend : public ProgramScreens {
protected:
    void SetUp() override {
        // Comes before the base set-up, which picks the client by this value.
        cloud = false;
        ProgramScreens::SetUp();
    }
};

// A build without a backend says so and offers what works.
TEST_P(ProgramScreensWithoutBackend, TheLoginPageSaysTheCloudIsOffAndOffersTheGuestEntry) {
    for (const auto &[w, h, shot] : {std::tuple{1280, 900, "program_login_no_backend"}}) {
        open(routes::login, w, h);
        ASSERT_TRUE(shown("cloudOffNotice"));
        EXPECT_TRUE(shown("cloudOffNotice")->isVisible());
        EXPECT_TRUE(shownTexts().contains(tr("auth_cloud_off_title")));
        EXPECT_TRUE(shownTexts().contains(tr("auth_cloud_off_message")));
        // The parts exist but are hidden, so that the guest entry remains.
        for (const char *gone : {"googleButton", "emailField", "passwordField", "loginButton", "createAccountLink"})
            EXPECT_FALSE(shown(gone)->isVisible()) << gone;
        // A backend that was never set up is not to be reported as a network failure.
        EXPECT_FALSE(shownTexts().contains(tr("auth_error_network")));
        EXPECT_TRUE(shown("guestButton")->isVisible());
        shoot(shot);
        // The one way in that is left has to lead on to the sources.
        press(qml->window().contentItem(), "guestButton");
        EXPECT_TRUE(spinUntil([&] { return route() == routes::accountManagement; }));
    }
}

// Runs the suite once per theme. The value is handed to setTheme and also ends the test's name, so
// it may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Themes, SettingsLooks, ::testing::Values("dark", "light"),
                         [](const auto &info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Themes, ProgramScreens, ::testing::Values("dark", "light"),
                         [](const auto &info) { return std::string(info.param); });
// A derived fixture is a suite of its own and needs its own line; without one its cases would not
// run.
INSTANTIATE_TEST_SUITE_P(Themes, ProgramScreensWithoutBackend, ::testing::Values("dark", "light"),
                         [](const auto &info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Themes, IdentityLooks, ::testing::Values("dark", "light"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
