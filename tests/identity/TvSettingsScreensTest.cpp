// The remote-control settings pages under the navigator, driven by key presses as a remote
// drives them: the focus order of the rows (with and without the home content), what each row
// does, the sign-out question inside its own focus graph, and the language page. Both themes;
// with BREVLIN_LOOK_SHOTS set, each case is written there as a PNG.

#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/BoxValueCodec.h"
#include "app/core/FlavorConfig.h"
#include "app/core/net/Http.h"
#include "app/frame/artwork/ArtworkCache.h"
#include "app/frame/analytics/AnalyticsStores.h"
#include "app/frame/focus/TvFocusRouteObserver.h"
#include "app/frame/focus/TvFocusScope.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/identity/SettingsStores.h"
#include "app/identity/settings/SettingsScreens.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/identity/AuthFixture.h"
#include "tests/identity/FakeHome.h"
#include "tests/identity/SettingsPageFixture.h"
#include "tests/support/Coro.h"

#include <QDir>
#include <QKeyEvent>
#include <QQmlContext>
#include <QTemporaryDir>

using namespace brevlin;
using namespace brevlin::test;

namespace {

// Runs the settings pages in a real QML window with a real router and dialog presenter, and checks
// focus, labels, routes and recorded calls after synthetic key presses. SetUp builds the player
// settings over box storage in a temporary directory, and fresh() makes the window and router. A
// test then calls open() to bind the routes and push a page, and key() or walk() to drive it.
// Callbacks that would leave the page, such as sign-out or replacing the route stack, are handed
// in through deps() and just record what was asked, so a test can go on after them. The theme is
// the test parameter.
class TvSettingsScreens : public AuthFixture, public ::testing::WithParamInterface<const char *> {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        FlavorConfig::initialize();
        fresh();

        ASSERT_TRUE(boxes.isValid());
        const QString path = boxes.path();
        // The callback hands the storage service the temporary directory, so the boxes belong to
        // this one test instance and go away with the fixture.
        locator.registerInstance<BoxStorageService>(std::make_shared<BoxStorageService>(
            storage, std::make_shared<tarn::BoxRegistry>(), logger, [path] { return std::optional(path); }));
        // Registered as a lambda, so the store is built when it is first resolved. That happens
        // below, where the PlayerSettingsStore is made, after the JSON factory for TrackChoice has
        // been registered. Keep the resolve calls after the registrations.
        locator.registerLazy<PreferenceStore<TrackChoice>>([this] {
            return std::make_shared<PreferenceStore<TrackChoice>>(TrackChoice::kBoxName, locator.resolve<BoxStorageService>(),
                                                                  locator);
        });
        registerJsonFactory<TrackChoice>(locator, TrackChoice::fromJson);
        registerSettingsStores(locator);
        auto store = std::make_shared<PlayerSettingsStore>(locator.resolve<PreferenceStore<PlayerSettings>>(),
                                                           locator.resolve<PreferenceStore<TrackChoice>>(), logger);
        // Loading and saving share one store, so a row that changes a player setting writes to the
        // same place the controller loaded from.
        player = std::make_shared<PlayerSettingsController>(std::make_shared<LoadPlayerSettings>(store, logger),
                                                            std::make_shared<SavePlayerSettings>(store, logger));
        // Waits for the stored settings, so that a test's first look at lightMode() sees the
        // loaded value and a late load cannot overwrite a switch made by a key press.
        runTask(player->loaded());
    }
    // The window and router go first, while what the base fixture provides, such as the logger, is
    // still in place.
    void TearDown() override {
        leave();
        AuthFixture::TearDown();
    }
    // Order matters: the window is destroyed while the router it shows still exists, and then the
    // observer is detached. The observer is one instance for the whole process, so its state is
    // reset to keep one test's routes out of the next. The router is null on the first call, from
    // SetUp, hence the check.
    void leave() {
        qml.reset();
        if (router) router->removeObserver(&TvFocusRouteObserver::instance());
        TvFocusRouteObserver::instance().TEST_reset();
    }
    // A new window and navigator, as a new visit of the program.
    void fresh() {
        // The old window must be gone before its router is replaced below. Bindings made by open()
        // belong to the old router and are lost with it, so open() has to be called again after
        // fresh().
        leave();
        qml = std::make_unique<QmlHarness>();
        qml->setTheme(QString::fromLatin1(GetParam()));
        router = std::make_shared<AppRouter>(logger);
        router->buildRouteTable();
        router->addObserver(&TvFocusRouteObserver::instance());
    }

    // Builds the page's dependencies with callbacks that record. Each call makes a new consent
    // controller over the same consentStorage, and passes the one player made in SetUp, so both
    // settings outlast a single page.
    SettingsPageDeps deps(bool guest) {
        SettingsPageDeps d = settingsPageBase(service, logger, guest, qml);
        // Every pushed name is recorded, but the language page is the one route really opened.
        // After Enter on the categories row, for example, the settings page stays on top and keeps
        // taking keys.
        d.push = [this](QString r) {
            pushed << r;
            if (r == routes::tvLanguage) router->pushNamed(r);
        };
        // Records the name without touching the router, so the settings page is still the current
        // route after a sign-in or sign-out.
        d.replaceAll = [this](QString r) { replaced << r; };
        // The lambda holds a QPointer, which turns null if the presenter is destroyed, and so does
        // not keep the presenter alive.
        QPointer<DialogPresenter> presenter = dialogs.get();
        d.confirmLogout = [presenter] { return confirmLogoutOnTv(presenter); };
        d.signOut = [this] { ++signOuts; };
        d.consent = std::make_shared<AnalyticsConsentController>(
            std::make_shared<AnalyticsIdStore>(consentStorage),
            std::make_shared<AnalyticsService>(std::vector<std::shared_ptr<AnalyticsSink>>{}, true), nullptr);
        d.player = player;
        return d;
    }
    // The hooks refer to the caller's FakeHome rather than a copy: a change to home.refreshing is
    // seen at the next call, and home.refreshes counts the refreshes the page started.
    TvSettingsParams paramsOver(FakeHome &home) {
        SettingsHomeHooks hooks;
        hooks.loaded = [] { return true; };
        hooks.refreshing = [&home] { return home.refreshing; };
        hooks.refresh = [&home] { ++home.refreshes; };
        return TvSettingsParams{hooks, &home};
    }
    // The navigator with the dialog layer over it, "home" below, then `route`.
    void open(const QString &route, bool guest, std::any params = {}) {
        // TV-only routes, which the desktop program never binds: the test binds them to reach them.
        for (const auto &[name, file] : {std::pair{routes::tvSettings, "TvSettingsPage"}, std::pair{routes::tvLanguage, "TvLanguagePage"}})
            router->bindScreen(name, {QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Identity/qml/%1.qml").arg(QLatin1String(file))),
                                      [this, guest] { return std::make_shared<SettingsRouteController>(logger, router, deps(guest)); }});
        // The context properties must be set before load(), because the QML text below names
        // testRouter and testPresenter in its bindings.
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testRouter"), router.get());
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testPresenter"), dialogs.get());
        ASSERT_TRUE(qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nItem {\n"
                                             "AppNavigator { anchors.fill: parent; router: testRouter }\n"
                                             "DialogLayer { anchors.fill: parent; presenter: testPresenter } }"),
                              1280, 720));
        // Home goes in first so that the back key has a page to return to; the tests that press
        // Escape expect to land there.
        router->pushNamed(routes::home, {}, true);
        router->pushNamed(route, std::move(params), true);
        qml->settle(400);
    }
    QQuickItem *shown(const char *name) { return child(qml->window().contentItem(), name); }
    TvFocusScopeItem *scope(const char *name) { return qobject_cast<TvFocusScopeItem *>(shown(name)); }
    // Looks the scope up by name in the whole window. The dialog's scope has its own name, so the
    // page's focus can be read while a question is open. With two pages alive, use focusedOn()
    // instead.
    QString focused(const char *scopeName = "tvFocusScope") {
        auto *s = scope(scopeName);
        return s ? s->focusedId() : QStringLiteral("<no scope>");
    }
    // Searches below the named page, because the settings and language pages both call their scope
    // tvFocusScope and a search of the window could not tell them apart.
    QString focusedOn(const char *page) {
        auto *s = qobject_cast<TvFocusScopeItem *>(child(shown(page), "tvFocusScope"));
        return s ? s->focusedId() : QStringLiteral("<no scope>");
    }
    // sendEvent delivers synchronously and does not take ownership, so the events can live on the
    // stack. The release follows the press, as with a short tap on a remote.
    void key(int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&qml->window(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&qml->window(), &release);
        qml->settle(30);
    }
    // The focus after each press of `k`, until it stops moving.
    QStringList walk(int k) {
        // The list starts with the row focused before any press, so seven rows give seven entries
        // from six moves; the seventh press moves nothing and ends the loop. The limit of twelve
        // presses stops a focus that wraps round from looping forever.
        QStringList seen{focused()};
        for (int i = 0; i < 12; ++i) {
            key(k);
            if (focused() == seen.last()) break;
            seen << focused();
        }
        return seen;
    }
    QString label(const char *row) { return child(shown(row), "pillLabel")->property("text").toString(); }
    QString tr(const char *key) { return qml->translations().text(QString::fromLatin1(key)); }
    // Does nothing unless the environment variable names a directory. The theme is part of the
    // file name, so the two runs of a test do not overwrite each other: tv_settings_guest becomes
    // tv_settings_guest_dark.png and tv_settings_guest_light.png.
    void shoot(const QString &name) {
        const QString dir = qEnvironmentVariable("BREVLIN_LOOK_SHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        qml->settle(300);
        qml->grab().save(QStringLiteral("%1/%2_%3.png").arg(dir, name, QLatin1String(GetParam())));
    }

    std::unique_ptr<QmlHarness> qml;
    std::shared_ptr<AppRouter> router;
    // Kept across fresh(), unlike the window and router, and shared by the dialog layer and the
    // callbacks from deps().
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    // Tests read this directly to see what the consent switch stored.
    std::shared_ptr<MemoryProtectedStorage> consentStorage = std::make_shared<MemoryProtectedStorage>();
    QTemporaryDir boxes;
    ServiceLocator locator;
    std::shared_ptr<PlayerSettingsController> player;
    QStringList pushed, replaced;
    int signOuts = 0;
};

TEST_P(TvSettingsScreens, TheRowsFollowTheRemoteInTheirOrder) {
    // The expected order from top to bottom. The refresh row depends on the page being given a
    // home, so the case without one expects the same list less that row.
    const QStringList withRefresh{"tv_set_accounts", "tv_set_refresh",   "tv_set_categories", "tv_set_language",
                                  "tv_set_light_mode", "tv_set_analytics", "tv_set_logout"};
    QStringList withoutRefresh = withRefresh;
    withoutRefresh.removeAll("tv_set_refresh");
    FakeHome home;
    const struct {
        const char *shot;
        bool guest;
        bool withHome;
        QStringList order;
        const char *lastRow;
    } cases[] = {{"tv_settings_signed_in", false, true, withRefresh, "tv_settings_logout"},
                 {"tv_settings_guest", true, false, withoutRefresh, "button_sign_in_or_register"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shot);
        if (!c.guest) signIn(*client, kAnnEmail, kAnnPassword);
        open(routes::tvSettings, c.guest, c.withHome ? std::any(paramsOver(home)) : std::any());
        ASSERT_TRUE(shown("tvSettingsPage"));
        EXPECT_EQ(walk(Qt::Key_Down), c.order) << "the accounts row takes the first focus; down ends on the last row";
        QStringList up = c.order;
        std::reverse(up.begin(), up.end());
        // The walk down ended on the last row, so the walk up starts there and must give the exact
        // reverse.
        EXPECT_EQ(walk(Qt::Key_Up), up);
        EXPECT_EQ(shown("tv_set_refresh") != nullptr, c.withHome);
        EXPECT_EQ(label("tv_set_logout"), tr(c.lastRow));
        EXPECT_EQ(shown("guestCard")->isVisible(), c.guest);
        // Focus is back on the accounts row after the walk up, which is why this row is the one
        // checked.
        EXPECT_TRUE(child(shown("tv_set_accounts"), "pillLabel")->property("font").value<QFont>().bold())
            << "the focused pill's label is bold";
        shoot(QString::fromLatin1(c.shot));
        // The next case needs an empty router and a new window; otherwise its page would be pushed
        // over this one.
        fresh();
    }
}

TEST_P(TvSettingsScreens, EachRowActsOnEnterAndTheRefreshRowFollowsTheHome) {
    FakeHome home;
    open(routes::tvSettings, true, paramsOver(home));
    ASSERT_TRUE(shown("tv_set_refresh"));
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), "tv_set_refresh");
    key(Qt::Key_Return);
    EXPECT_EQ(home.refreshes, 1);
    // The label and icon must follow the home while the page is open, without a key press or a
    // reload.
    home.setRefreshing(true);
    qml->settle(30);
    EXPECT_EQ(label("tv_set_refresh"), tr("settings_refresh_running"));
    EXPECT_EQ(child(shown("tv_set_refresh"), "pillIcon")->property("name").toString(), "hourglass_empty");
    key(Qt::Key_Return);
    EXPECT_EQ(home.refreshes, 1) << "no second refresh while one runs";
    shoot("tv_settings_refreshing");
    home.setRefreshing(false);
    qml->settle(30);
    EXPECT_EQ(label("tv_set_refresh"), tr("settings_refresh"));

    // One step down from the refresh row is categories. Its route is recorded but not opened, so
    // the key presses below still reach this page: two more steps pass language and reach light
    // mode.
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(pushed, QStringList{"category-visibility"});

    // Light mode and consent switch at once, consent without a question.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), "tv_set_light_mode");
    EXPECT_FALSE(player->lightMode());
    key(Qt::Key_Return);
    EXPECT_TRUE(player->lightMode());
    EXPECT_EQ(label("tv_set_light_mode"), tr("tv_settings_light_mode") + "  ·  " + tr("tv_settings_light_mode_on"));
    EXPECT_TRUE(shown("tv_set_light_mode")->property("selected").toBool());
    key(Qt::Key_Down);
    ASSERT_EQ(focused(), "tv_set_analytics");
    EXPECT_TRUE(shown("tv_set_analytics")->property("selected").toBool());
    key(Qt::Key_Return);
    EXPECT_FALSE(dialogs->isOpen());
    // The storage holds text, so the consent is compared with the string "false", not a bool.
    EXPECT_EQ(consentStorage->values().at("analytics_enabled"), "false");
    EXPECT_EQ(label("tv_set_analytics"), tr("analytics_consent_title") + "  ·  " + tr("tv_off"));
    EXPECT_FALSE(shown("tv_set_analytics")->property("selected").toBool());

    // A guest's last row signs in.
    key(Qt::Key_Down);
    // The sixth step down from the accounts row reaches the last one, whose id is tv_set_logout
    // for a guest too. Enter there asks for the login route without a question.
    key(Qt::Key_Return);
    EXPECT_EQ(replaced, QStringList{"login"});
    EXPECT_FALSE(dialogs->isOpen());
}

TEST_P(TvSettingsScreens, SignOutAsksInsideItsOwnFocusGraph) {
    signIn(*client, kAnnEmail, kAnnPassword);
    open(routes::tvSettings, false);
    // Jumps straight to the row; the way there by keys is covered by the test of the row order.
    scope("tvFocusScope")->requestFocus("tv_set_logout");
    qml->settle(30);
    ASSERT_EQ(focused(), "tv_set_logout");

    key(Qt::Key_Return);
    ASSERT_TRUE(shown("tvConfirmDialog"));
    EXPECT_EQ(focused("tvConfirmScope"), "tv_confirm_cancel") << "cancel takes the first focus";
    EXPECT_EQ(child(shown("tvConfirmDialog"), "dialogBody")->property("text").toString(), tr("dialog_logout_description"));
    key(Qt::Key_Up);
    // focused() reads the page's scope here, not the dialog's.
    EXPECT_EQ(focused(), "tv_set_logout") << "the page below does not move";
    key(Qt::Key_Right);
    EXPECT_EQ(focused("tvConfirmScope"), "tv_confirm_ok");
    shoot("tv_settings_sign_out");
    // Left goes back from OK to cancel, so Enter answers no.
    key(Qt::Key_Left);
    key(Qt::Key_Return);
    EXPECT_FALSE(dialogs->isOpen());
    EXPECT_EQ(signOuts, 0);
    EXPECT_TRUE(replaced.isEmpty()) << "cancel changes nothing";

    // No navigation is needed first: with the dialog closed, the keys reach the page again and its
    // focus is still on the sign-out row.
    key(Qt::Key_Return);
    ASSERT_TRUE(dialogs->isOpen());
    key(Qt::Key_Escape);  // the back key dismisses: counts as cancel
    EXPECT_FALSE(dialogs->isOpen());
    EXPECT_EQ(signOuts, 0);
    EXPECT_EQ(router->currentRouteName(), routes::tvSettings) << "back closes the question, not the page";

    key(Qt::Key_Return);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    qml->settle(30);
    EXPECT_FALSE(dialogs->isOpen());
    EXPECT_EQ(signOuts, 1);
    // One entry after three questions: neither cancel nor back asked for the login route.
    EXPECT_EQ(replaced, QStringList{"login"});
    // replaceAll only recorded the login route, so the settings page is still on the stack and
    // back can pop it to home.
    key(Qt::Key_Escape);
    qml->settle(300);
    EXPECT_EQ(router->currentRouteName(), routes::home) << "after a question the back key reaches the page again";
}

TEST_P(TvSettingsScreens, TheLanguagePageSwitchesAndStays) {
    open(routes::tvLanguage, true);
    ASSERT_TRUE(shown("tvLanguagePage"));
    EXPECT_EQ(focused(), "tv_lang_en") << "the current language takes the first focus";
    EXPECT_EQ(child(shown("tv_lang_en"), "pillIcon")->property("name").toString(), "check");
    key(Qt::Key_Down);
    EXPECT_EQ(focused(), "tv_lang_de");
    key(Qt::Key_Return);
    qml->settle(100);
    EXPECT_EQ(qml->translations().locale(), "de_DE");
    EXPECT_EQ(router->currentRouteName(), routes::tvLanguage) << "the page stays";
    EXPECT_EQ(focused(), "tv_lang_de");
    EXPECT_TRUE(shown("tv_lang_de")->property("selected").toBool());
    EXPECT_FALSE(shown("tv_lang_en")->property("selected").toBool());
    // tr() reads the harness's current translations, so the expected text is itself German here.
    // The language's own name in front stays as it is.
    EXPECT_EQ(label("tv_lang_en"), QStringLiteral("English  ·  ") + tr("language_en")) << "rebuilt in German";
    shoot("tv_language_de");
    key(Qt::Key_Escape);
    qml->settle(300);
    EXPECT_EQ(router->currentRouteName(), routes::home) << "back leaves the page";
    // Puts the locale back to en_US, the starting point that the language checks rely on.
    qml->setLocale("en_US");
}

TEST_P(TvSettingsScreens, TheCoveredSettingsPageWaitsAndShowsTheLanguageChosenOverIt) {
    open(routes::tvSettings, true);
    // Without home parameters there is no refresh row, so two steps lead from accounts over
    // categories to language.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(focusedOn("tvSettingsPage"), "tv_set_language");
    key(Qt::Key_Return);
    qml->settle(300);
    ASSERT_EQ(router->currentRouteName(), routes::tvLanguage);
    EXPECT_EQ(focusedOn("tvLanguagePage"), "tv_lang_en");
    key(Qt::Key_Down);
    EXPECT_EQ(focusedOn("tvLanguagePage"), "tv_lang_de");
    EXPECT_EQ(focusedOn("tvSettingsPage"), "tv_set_language") << "keys do not move the covered page";
    key(Qt::Key_Return);
    qml->settle(100);
    ASSERT_EQ(qml->translations().locale(), "de_DE");
    // Popped through the router, so no key press is involved in uncovering the page, and its focus
    // can be compared with what it was before.
    router->popIfPossible();
    qml->settle(300);
    EXPECT_EQ(focusedOn("tvSettingsPage"), "tv_set_language");
    EXPECT_EQ(label("tv_set_language"), tr("settings_language") + QStringLiteral("  ·  Deutsch"));
    key(Qt::Key_Up);
    EXPECT_EQ(focusedOn("tvSettingsPage"), "tv_set_categories") << "the uncovered page takes the keys again";
    qml->setLocale("en_US");
}

// The compact list: a rule under every entry but the sign entry, and the profile's title when
// the user has no display name.
TEST_P(TvSettingsScreens, TheCompactListRulesEveryEntryButTheSignEntry) {
    signIn(*client, kAnnEmail, kAnnPassword);
    QTemporaryDir cacheRoot;
    // The cache lives in a temporary directory declared before it, so the directory is removed
    // after the cache is destroyed.
    ArtworkCache cache(cacheRoot.path() + "/brevlinArtworkCache", std::make_shared<HttpClient>());
    SettingsPageDeps d = deps(false);
    d.cache = std::make_shared<CacheSettingsController>(&cache, nullptr, CacheSettingsController::Confirm{});
    QPointer<DialogPresenter> presenter = dialogs.get();
    d.confirmConsentOff = [presenter] { return confirmAnalyticsOff(presenter); };
    SettingsPage page(d);
    // QML gets a plain pointer to a local object, so the window has to be destroyed before this
    // function's locals are.
    qml->engine().rootContext()->setContextProperty(QStringLiteral("testSettings"), &page);
    QQuickItem *root = qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nimport Brevlin.Identity\n"
                                                "Rectangle { color: Theme.app.background\n"
                                                "CompactSettingsPage { anchors.fill: parent; settings: testSettings } }"),
                                 420, 1500);
    ASSERT_TRUE(root);
    // The page loads asynchronously; the profile texts are checked once loading has ended.
    ASSERT_TRUE(spinUntil([&] { return !page.loading(); }));
    qml->settle(100);
    EXPECT_EQ(child(root, "profileTitle")->property("text").toString(), tr("desktop_settings_section_account"));
    EXPECT_EQ(child(root, "profileSubtitle")->property("text").toString(), QString::fromLatin1(kAnnEmail));
    for (const char *entry : {"accountsEntry", "categoriesEntry", "passwordEntry", "favoritesEntry", "tvApprovalEntry",
                              "languageEntry", "analyticsConsentTile", "imageCacheTile", "privacyEntry", "termsEntry",
                              "supportEntry"})
        EXPECT_TRUE(child(child(root, entry), "entryDivider")->isVisible()) << entry;
    EXPECT_FALSE(child(child(root, "signOutEntry"), "entryDivider")->isVisible());
    shoot("settings_compact_ruled");

    // Unlike the remote's row, the list's consent switch asks before it goes off.
    const auto switchOff = [&](std::optional<bool> answer) {
        // Emits the tile's signal directly, since this list is not driven through a focus scope.
        // The window holds no dialog layer either, so the question is read from the presenter and
        // answered there.
        QMetaObject::invokeMethod(child(root, "analyticsConsentTile"), "activated");
        qml->settle(30);
        ASSERT_TRUE(dialogs->isOpen());
        const QVariantMap top = dialogs->dialogs().last().toMap();
        // Compares the translation key rather than the shown text, so the check does not depend on
        // the language.
        EXPECT_EQ(top.value("properties").toMap().value("title").toMap().value("key").toString(), "analytics_consent_disable_title");
        EXPECT_TRUE(page.consent()->consent()) << "nothing changes while the question is open";
        // A value closes the question with that answer; an empty optional goes back without one,
        // which must count as a refusal.
        if (answer) dialogs->close(top.value("id").toInt(), *answer);
        else dialogs->back();
        qml->settle(30);
    };
    // Both ways of refusing are tried first, so the later yes starts from a consent that is still
    // on.
    switchOff(false);
    switchOff(std::nullopt);
    EXPECT_TRUE(page.consent()->consent());
    switchOff(true);
    EXPECT_FALSE(page.consent()->consent());
    EXPECT_EQ(consentStorage->values().at("analytics_enabled"), "false");
    qml.reset();  // before the page it shows
}

// Each test runs once per theme, and the theme's name becomes the suffix of the test name, so a
// failure shows which look it belongs to.
INSTANTIATE_TEST_SUITE_P(Themes, TvSettingsScreens, ::testing::Values("dark", "light"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace

