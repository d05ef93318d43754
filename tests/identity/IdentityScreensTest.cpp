// The login, sign-up and code screens and the auth error dialog, rendered offscreen in both
// themes over their real controllers and the fake backend: what shows in which state, that texts
// come from the translations, that they stand out from the page, and that the compact layouts
// fit a narrow window. With BREVLIN_LOOK_SHOTS set, each case is written there as a PNG.

#include "app/boxstore/storage/GuestStore.h"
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
#include <QTest>
#include <QQmlContext>

using namespace brevlin;
using namespace brevlin::test;

namespace {

using FocusableTapTargetLike = QQuickItem;

double luminance(const QColor &c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); }

class IdentityLooks : public AuthFixture, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        FlavorConfig::initialize();
        qml = std::make_unique<QmlHarness>();
        qml->setTheme(QString::fromLatin1(GetParam()));
        router = std::make_shared<AppRouter>(logger);
        router->buildRouteTable();
        guests = std::make_shared<GuestDataService>(std::make_shared<GuestStore>(guestStorage, clock), logger,
                                                    [this] { return bool(client->currentSession()); });
    }
    void TearDown() override {
        qml.reset();
        pages.clear();
        AuthFixture::TearDown();
    }

    std::shared_ptr<AuthController> authController() {
        return std::make_shared<AuthController>(AuthControllerDeps{
            std::make_shared<SignInWithEmail>(service, logger), std::make_shared<SignUpWithEmail>(service, logger),
            std::make_shared<SignInWithGoogle>(service, logger), std::make_shared<SignOut>(service, logger),
            std::make_shared<HasGuestData>(guests, logger), std::make_shared<EndGuestSession>(guests, logger), nullptr});
    }
    AuthPageDeps deps() { return AuthPageDeps{logger, router, authController(), dialogs, {}}; }

    // Shows `screen` (a file of the identity module) over `controller`, with the dialog layer on top.
    QQuickItem *show(const char *screen, std::shared_ptr<ScreenController> controller, int w = 1280, int h = 900) {
        auto page = std::make_unique<RoutePage>(QString::fromLatin1(screen), QUrl(), controller, QString(),
                                                std::chrono::milliseconds(0), std::chrono::milliseconds(0), nullptr);
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testPage"), page.get());
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testPresenter"), dialogs.get());
        pages.push_back(std::move(page));
        QQuickItem *root = qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nimport Brevlin.Identity\n"
                                                    "Item { %1 { objectName: \"screen\"; anchors.fill: parent; page: testPage }\n"
                                                    "DialogLayer { anchors.fill: parent; presenter: testPresenter } }")
                                         .arg(QLatin1String(screen)),
                                     w, h);
        qml->settle(150);
        return root;
    }
    QString tr(const char *key) { return qml->translations().text(QString::fromLatin1(key)); }
    // Types into an AppTextField as the user would leave it.
    void type(QQuickItem *root, const char *field, const QString &text) {
        QQuickItem *f = test::child(root, field);
        ASSERT_TRUE(f) << field;
        f->setProperty("text", text);
    }
    void press(QQuickItem *root, const char *button) {
        QQuickItem *b = test::child(root, button);
        ASSERT_TRUE(b) << button;
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << button;
        QMetaObject::invokeMethod(b, "activated");
    }
    QStringList shownTexts() { return test::shownTexts(qml->window().contentItem()); }
    // Visible texts that sit on the page background with too little contrast, and any that
    // reach past the window's right edge.
    void expectReadableAndInside(QQuickItem *root) {
        const QColor background = qml->theme().app().background;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            for (QQuickItem *c : item->childItems()) {
                if (!c->isVisible() || c->opacity() == 0) continue;
                if (c->inherits("QQuickText") && !c->property("text").toString().isEmpty()) {
                    const QRectF r = c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
                    EXPECT_LE(r.right(), qml->window().width() + 0.5) << c->property("text").toString().toStdString();
                }
                walk(c);
            }
        };
        walk(root);
        // The page title: the strongest text of the page.
        QQuickItem *title = nullptr;
        std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            for (QQuickItem *c : item->childItems()) {
                if (!title && c->isVisible() && c->inherits("QQuickText") && c->property("font").value<QFont>().pixelSize() >= 24)
                    title = c;
                find(c);
            }
        };
        find(root);
        ASSERT_TRUE(title);
        EXPECT_GT(std::abs(luminance(title->property("color").value<QColor>()) - luminance(background)), 0.45);
    }
    void shoot(const char *name) {
        const QString dir = qEnvironmentVariable("BREVLIN_LOOK_SHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        qml->settle(300);
        qml->grab().save(QStringLiteral("%1/%2_%3.png").arg(dir, QLatin1String(name), QLatin1String(GetParam())));
    }

    std::unique_ptr<QmlHarness> qml;
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    std::shared_ptr<MemoryProtectedStorage> guestStorage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<GuestDataService> guests;
    std::vector<std::unique_ptr<RoutePage>> pages;
};

TEST_P(IdentityLooks, LoginWideAndCompact) {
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
    runTask(signUp->auth()->signUpWithEmail(QStringLiteral("new@example.com"), QStringLiteral("new-Pass-1")));
    qml->settle(80);
    const QStringList shown = shownTexts();
    EXPECT_TRUE(shown.contains(tr("title_confirm_email")));
    EXPECT_FALSE(shown.contains(tr("button_create_account")));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString &t) { return t.contains("new@example.com"); }));
    shoot("ConfirmEmailView");
}

TEST_P(IdentityLooks, AFailedSignInShowsTheErrorDialog) {
    auto login = std::make_shared<LoginController>(deps(), std::make_shared<StartGuestSession>(guests, logger));
    ASSERT_TRUE(show("LoginScreen", login));
    runTask(login->auth()->signInWithEmail(QString::fromLatin1(kAnnEmail), QStringLiteral("wrong-password")));
    qml->settle(120);
    ASSERT_EQ(dialogs->openCount(), 1);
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
    router->replaceAll(routes::login, true);
    router->pushNamed(routes::forgotPassword, {}, true);
    ASSERT_EQ(router->depth(), 2);
    auto flow = std::make_shared<ForgotPasswordController>(ForgotPasswordController::Deps{
        std::make_shared<SendPasswordResetCode>(service, logger), std::make_shared<ResetPasswordWithCode>(service, logger), nullptr});
    auto page = std::make_shared<ForgotPasswordPage>(logger, router, std::make_shared<ToastHost>(), flow);
    QQuickItem *root = show("ForgotPasswordScreen", page);
    ASSERT_TRUE(root);
    QQuickItem *email = test::child(root, "emailField");
    ASSERT_TRUE(email);
    QTest::keyClick(&qml->window(), Qt::Key_A);
    ASSERT_TRUE(qml->window().activeFocusItem());
    EXPECT_TRUE(email->isAncestorOf(qml->window().activeFocusItem()));
    QTest::keyClick(&qml->window(), Qt::Key_Escape);
    qml->settle(50);
    EXPECT_EQ(router->depth(), 1);
    EXPECT_EQ(router->stack().back()->name(), routes::login);
}

TEST_P(IdentityLooks, CodeScreensShowTheCodeFormOnceACodeWasSent) {
    auto toasts = std::make_shared<ToastHost>();
    for (const char *screen : {"ForgotPasswordScreen", "ForgotPasswordScreenCompact"}) {
        SCOPED_TRACE(screen);
        auto flow = std::make_shared<ForgotPasswordController>(ForgotPasswordController::Deps{
            std::make_shared<SendPasswordResetCode>(service, logger), std::make_shared<ResetPasswordWithCode>(service, logger), nullptr});
        auto page = std::make_shared<ForgotPasswordPage>(logger, router, toasts, flow);
        QQuickItem *root = show(screen, page, QString::fromLatin1(screen).endsWith("Compact") ? 400 : 1280, 900);
        ASSERT_TRUE(root);
        EXPECT_TRUE(shownTexts().contains(tr("button_send_reset_code")));
        expectReadableAndInside(root);
        shoot(screen);
        runTask(flow->sendCode(QString::fromLatin1(kAnnEmail)));
        runTask(flow->resetPassword(QStringLiteral("000000"), QStringLiteral("new-Pass-9")));
        qml->settle(80);
        const QStringList shown = shownTexts();
        EXPECT_TRUE(shown.contains(tr("button_reset_password")));
        EXPECT_TRUE(shown.contains(tr("error_verification_code_invalid")));
        EXPECT_FALSE(shown.contains(tr("button_send_reset_code")));
        shoot((QString::fromLatin1(screen) + "_code").toLatin1().constData());
    }

    signInAs(kAnnEmail, kAnnPassword);
    auto deletion = std::make_shared<DeleteAccountController>(DeleteAccountController::Deps{
        std::make_shared<GetCurrentUser>(service, logger), std::make_shared<RequestAccountDeletionCode>(service, logger),
        std::make_shared<DeleteAccount>(service, logger), std::make_shared<SignOut>(service, logger)});
    runTask(deletion->loadEmail());
    auto page = std::make_shared<DeleteAccountPage>(logger, router, toasts, deletion);
    ASSERT_TRUE(show("DeleteAccountScreen", page, 400, 900));
    EXPECT_TRUE(shownTexts().contains(tr("button_send_delete_code")));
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
    type(changeRoot, "newPasswordField", "new-Pass-1");
    type(changeRoot, "confirmField", "new-Pass-2");
    press(changeRoot, "sendCodeButton");
    qml->settle(40);
    EXPECT_TRUE(shownTexts().contains(tr("error_passwords_do_not_match")));
    type(changeRoot, "confirmField", "new-Pass-1");
    press(changeRoot, "sendCodeButton");
    ASSERT_TRUE(test::spinUntil([&] { return change->codeSent() && !change->busy(); }));
    qml->settle(60);
    EXPECT_TRUE(test::child(changeRoot, "verifyButton")->isVisible());
}

// The first screen after a sign-out from the German settings is German too.
TEST_P(IdentityLooks, LoginSpeaksTheChosenLanguage) {
    const char *keys[] = {"title_login", "desktop_login_subtitle", "label_or", "label_email", "label_password", "button_login",
                          "button_continue_as_guest", "button_sign_in_with_google", "link_forgot_password",
                          "link_create_account"};
    QStringList english;
    for (const char *key : keys) english << tr(key);
    for (const char *locale : {"de_DE", "tr_TR"}) {
        SCOPED_TRACE(locale);
        qml->setLocale(QString::fromLatin1(locale));
        auto login = std::make_shared<LoginController>(deps(), std::make_shared<StartGuestSession>(guests, logger));
        ASSERT_TRUE(show("LoginScreen", login));
        for (size_t i = 0; i < std::size(keys); ++i) {
            EXPECT_TRUE(shownTexts().contains(tr(keys[i]))) << keys[i];
            EXPECT_NE(tr(keys[i]), english[int(i)]) << keys[i] << " is not translated";
        }
    }
    qml->setLocale("en_US");
}

// The settings page as the home screen's tab shows it, over the auth stack and a real cache row.
class SettingsLooks : public IdentityLooks {
protected:
    std::shared_ptr<SettingsPage> settingsPage(bool guest, std::shared_ptr<AnalyticsConsentController> consent = {}) {
        SettingsPageDeps d = settingsPageBase(service, logger, guest, qml);
        d.push = [this](QString r) { pushed << r; };
        d.appName = QStringLiteral("Brevlin Desktop");
        d.versionLabel = [] { return QStringLiteral("1.4.0 (12)"); };
        d.cache = std::make_shared<CacheSettingsController>(&cache, nullptr, CacheSettingsController::Confirm{});
        d.consent = std::move(consent);
        d.changePassword = [this] {
            return std::make_shared<ChangePasswordController>(ChangePasswordController::Deps{
                std::make_shared<GetCurrentUser>(service, logger), std::make_shared<SendPasswordResetCode>(service, logger),
                std::make_shared<UpdatePasswordWithCode>(service, logger)});
        };
        keep.push_back(std::make_shared<SettingsPage>(d));
        return keep.back();
    }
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

    QTemporaryDir cacheRoot;
    ArtworkCache cache{cacheRoot.path() + "/brevlinArtworkCache", std::make_shared<HttpClient>()};
    QStringList pushed;
    std::vector<std::shared_ptr<SettingsPage>> keep;  // outlive the items bound to them
};

TEST_P(SettingsLooks, WideLayoutFromNineHundredPixelsAndTheSectionsOfEachUser) {
    const struct {
        bool guest;
        int width;
        const char *shot;
    } cases[] = {{true, 1280, "settings_wide_guest"}, {true, 899, "settings_narrow_guest"},
                 {false, 900, "settings_wide_signed_in"}, {false, 899, "settings_narrow_signed_in"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shot);
        if (!c.guest && !client->currentSession()) signIn(*client, test::kAnnEmail, test::kAnnPassword);
        auto page = settingsPage(c.guest);
        QQuickItem *root = showSettings("DesktopSettingsPage", page.get(), c.width);
        ASSERT_TRUE(root);
        ASSERT_TRUE(test::spinUntil([&] { return !page->loading(); }));
        qml->settle(100);
        const bool wide = c.width >= 900;
        EXPECT_EQ(test::child(root, "settingsNav")->isVisible(), wide);
        // Wide: only the selected card (account); narrow: every visible card, stacked.
        EXPECT_TRUE(test::child(root, "accountCard"));
        EXPECT_EQ(test::child(root, "aboutCard") != nullptr, !wide);
        EXPECT_EQ(test::child(root, "supportCard") != nullptr, !wide && !c.guest);
        if (wide) {
            EXPECT_EQ(test::child(root, "navItem_4") != nullptr, !c.guest);  // support
        }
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
    const QString englishTitle = tr("desktop_settings_section_appearance").toUpper();
    EXPECT_TRUE(shownTexts().contains(englishTitle));
    auto *german = test::child<FocusableTapTargetLike>(root, "languageChip_de");
    ASSERT_TRUE(german);
    QMetaObject::invokeMethod(german, "activated");
    qml->settle(200);
    EXPECT_EQ(qml->translations().locale(), "de_DE");
    EXPECT_TRUE(shownTexts().contains(tr("desktop_settings_section_appearance").toUpper()));
    EXPECT_FALSE(shownTexts().contains(englishTitle));
    EXPECT_TRUE(test::child(root, "languageChip_de")->property("selected").toBool());
    shoot("settings_appearance_de");
    qml->setLocale("en_US");
}

TEST_P(SettingsLooks, CompactListAndTvPageHideSignedInEntriesFromAGuest) {
    signIn(*client, test::kAnnEmail, test::kAnnPassword);
    for (bool guest : {false, true}) {
        SCOPED_TRACE(guest ? "guest" : "signed in");
        auto page = settingsPage(guest);
        QQuickItem *root = showSettings("CompactSettingsPage", page.get(), 420, 1400);
        ASSERT_TRUE(test::spinUntil([&] { return !page->loading(); }));
        qml->settle(100);
        for (const char *entry : {"passwordEntry", "tvApprovalEntry", "supportEntry", "compactDangerZone"})
            EXPECT_EQ(test::child(root, entry)->isVisible(), !guest) << entry;
        EXPECT_EQ(test::child(root, "guestCard")->isVisible(), guest);
        EXPECT_TRUE(test::child(root, "imageCacheTile"));
        shoot(guest ? "settings_compact_guest" : "settings_compact_signed_in");
    }
}

TEST_P(SettingsLooks, PasswordBlockFollowsTheKindOfAccount) {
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
            EXPECT_EQ(page->password(), nullptr);
            EXPECT_FALSE(test::child(root, "passwordSection")->isVisible());
            EXPECT_FALSE(shows("button_send_verification_code"));
            continue;
        }
        ASSERT_TRUE(page->password());
        ASSERT_TRUE(test::spinUntil([&] { return !page->password()->flow()->loading(); }));
        qml->settle(100);
        EXPECT_TRUE(test::child(root, "passwordSection")->isVisible());
        EXPECT_TRUE(shows(c.heading));
        EXPECT_EQ(shows("message_set_password_hint"), c.hint);
        EXPECT_TRUE(shows("button_send_verification_code"));
        EXPECT_FALSE(shows("button_resend_code"));
        shoot(c.hint ? "settings_password_set" : "settings_password_change");
    }
}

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
    EXPECT_EQ(fake.requestCount("/auth/v1/recover"), 0);

    // A refused send stays on the password form with its line.
    type(root, "newPasswordField", "new-Pass-1");
    type(root, "confirmField", "new-Pass-1");
    fake.failNext(429, Json{{"error_code", "over_email_send_rate_limit"}, {"msg", "slow down"}}, "/auth/v1/recover");
    press(root, "sendCodeButton");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(shows("error_send_verification_code"));
    EXPECT_FALSE(test::child(root, "codeForm")->isVisible());

    press(root, "sendCodeButton");
    ASSERT_TRUE(settled());
    ASSERT_TRUE(test::child(root, "codeForm")->isVisible());
    EXPECT_FALSE(test::child(root, "passwordForm")->isVisible());
    const QStringList codeTexts = shownTexts();
    EXPECT_TRUE(std::any_of(codeTexts.begin(), codeTexts.end(), [](const QString &t) { return t.contains("gina@example.com"); }));
    EXPECT_TRUE(shows("button_set_password"));
    shoot("settings_password_code");

    // A wrong code keeps the code form and says so; a blank one is not sent.
    type(root, "codeField", "   ");
    press(root, "verifyButton");
    qml->settle(40);
    EXPECT_TRUE(shows("error_verification_code_required"));
    type(root, "codeField", "000000");
    press(root, "verifyButton");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(shows("error_verification_code_invalid"));
    EXPECT_TRUE(test::child(root, "codeForm")->isVisible());
    // A backend that fails the check keeps the code form, with the other line.
    fake.failNext(500, Json{{"error_code", "unexpected_failure"}, {"msg", "boom"}}, "/auth/v1/verify");
    press(root, "verifyButton");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(shows("error_send_verification_code"));
    EXPECT_FALSE(shows("error_verification_code_invalid"));
    EXPECT_TRUE(test::child(root, "codeForm")->isVisible());

    // The right code sets the password; the block clears and offers to change it from now on.
    type(root, "codeField", fake.lastEmailedCode("gina@example.com"));
    press(root, "verifyButton");
    ASSERT_TRUE(test::spinUntil([&] { return section->flow()->hasPassword(); }));
    qml->settle(80);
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
    const QString folder = cacheRoot.path() + "/brevlinArtworkCache";
    auto put = [&](const char *name, int bytes) {
        QDir().mkpath(folder);
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    };
    auto showsSize = [&](const char *size) {
        return test::spinUntil([&] {
            const QStringList shown = shownTexts();
            return std::any_of(shown.begin(), shown.end(), [&](const QString &t) { return t.contains(QLatin1String(size)); });
        });
    };
    put("poster-a", 2048);
    auto page = settingsPage(false);
    showSettings("DesktopSettingsPage", page.get(), 1280);
    page->selectSection(int(DesktopSettingsSection::about));
    EXPECT_TRUE(showsSize("2.0 KB"));
    // Artwork cached while another card was shown counts once the about card is shown again.
    page->selectSection(int(DesktopSettingsSection::account));
    put("poster-b", 3072);
    page->selectSection(int(DesktopSettingsSection::about));
    EXPECT_TRUE(showsSize("5.0 KB"));
}

TEST_P(SettingsLooks, PasswordBlockSpeaksTheChosenLanguage) {
    signIn(*client, kAnnEmail, kAnnPassword);
    const char *keys[] = {"desktop_settings_change_password", "label_new_password", "label_confirm_password",
                          "label_show_password", "button_send_verification_code"};
    QStringList english;
    for (const char *key : keys) english << tr(key);
    qml->setLocale("de_DE");
    auto page = settingsPage(false);
    showSettings("DesktopSettingsPage", page.get(), 1280, 1300);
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
    auto page = settingsPage(false, std::make_shared<AnalyticsConsentController>(
                                        std::make_shared<AnalyticsIdStore>(std::make_shared<MemoryProtectedStorage>()),
                                        std::make_shared<AnalyticsService>(std::vector<std::shared_ptr<AnalyticsSink>>{}, true),
                                        std::make_shared<NoopCrashReporter>()));
    QQuickItem *root = showSettings("DesktopSettingsPage", page.get(), 1280);
    page->selectSection(int(DesktopSettingsSection::about));
    qml->settle(100);
    QQuickItem *consent = test::child(root, "consentSwitch");
    ASSERT_TRUE(consent);
    QQuickItem *track = test::child(consent, "switchTrack");
    ASSERT_TRUE(track) << "the consent switch is not the theme's switch";
    ASSERT_TRUE(test::spinUntil([&] { return consent->property("checked").toBool(); }));
    EXPECT_EQ(track->property("color").value<QColor>(), qml->theme().scheme().primary);
    shoot("settings_about");
    page->consent()->setAnalyticsConsent(false);
    ASSERT_TRUE(test::spinUntil([&] { return !consent->property("checked").toBool(); }));
    qml->settle(60);
    EXPECT_NE(track->property("color").value<QColor>(), qml->theme().scheme().primary);
}

INSTANTIATE_TEST_SUITE_P(Themes, SettingsLooks, ::testing::Values("dark", "light"),
                         [](const auto &info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Themes, IdentityLooks, ::testing::Values("dark", "light"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
