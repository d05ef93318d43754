// The account management page rendered offscreen in both themes, over the real form controller
// (guest store, fake panel, local playlist server) and line information scripted per username.
#include "tests/support/RemoteFlags.h"
#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/frame/lifecycle/AppLifecycle.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/router/RoutePage.h"
#include "app/library/accounts/AccountManagementController.h"
#include "app/frame/shell/Texts.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/library/accounts/AccountFormFixture.h"

#include <QDir>
#include <QQmlContext>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The plugin is linked statically, so it needs this reference; without it the import of
// Brevlin.Accounts in open() would not resolve. The macro declares a global symbol and therefore
// stands outside the namespace.
Q_IMPORT_QML_PLUGIN(Brevlin_AccountsPlugin)

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::child;
using test::findNamed;

// Line information by username: what each panel reports for its line.
class ScriptedLines final : public AccountSourceChecks {
public:
    // Filled by open() with the users soon, gone and open. A username that is missing here gets a
    // failure, which leaves its tile without scripted line information.
    std::map<QString, ServerInfo> byUser;
    // Fails for whatever address it is given, so a test that came to depend on it would get an
    // error and not an invented login.
    QCoro::Task<Result<AccountCredentials>> resolveEndpoint(QString, QString, bool, QString) override {
        co_return resultFailure(QStringLiteral("unused"));
    }
    // The credentials come by value, so the coroutine frame holds its own copy while it runs.
    QCoro::Task<Result<ServerInfo>> accountServerInfo(AccountCredentials c) override {
        const auto it = byUser.find(c.username);
        if (it == byUser.end()) co_return resultFailure(QStringLiteral("Error fetching server info: none"));
        co_return Result<ServerInfo>::success(it->second);
    }
};

// Without an expiry expDate stays unset, which the page words as no expiry. The connection counts
// are fixed at 1 of 2, and the tile test expects exactly these numbers.
ServerInfo line(const char *status, std::optional<DateTime> expiry) {
    ServerInfo info;
    info.status = QString::fromLatin1(status);
    if (expiry) info.expDate = expiry->toLocal().toIso();
    info.maxConnections = "2";
    info.activeCons = "1";
    return info;
}

// Address and password are the same for all accounts built here; the username alone decides which
// scripted line a tile gets. An empty lastUsed stands for an account that was not opened yet.
IptvAccount xtreamAccount(const char *id, const char *name, const char *user, std::optional<DateTime> lastUsed = {}) {
    return IptvAccount{id, name, AccountCredentials{user, "p", "http://panel.example:8080", AccountSourceType::xtream},
                       DateTime::now(), lastUsed};
}

// A test first fills the guest store, guestMode or withServices, then calls open(), which wires
// the services and loads the page. After that it drives the page with real mouse and key events
// through click() and type(), waits with settleUntil(), and reads the result from visible items,
// the toast host, the dialogs or the router. The parameter is the theme name, so each test runs
// once in dark and once in light.
class AccountScreensTest : public test::AccountFormFixture, public ::testing::WithParamInterface<const char *> {
protected:
    // The theme is set before a page is loaded, so its first frame already has the right colours.
    void SetUp() override {
        AccountFormFixture::SetUp();
        qml = std::make_unique<test::QmlHarness>();
        qml->setTheme(GetParam());
    }
    // The QML goes first: its root context holds a plain pointer to routePage and its bindings
    // read through it. Destroying the page earlier would leave the live items with a dangling
    // pointer.
    void TearDown() override {
        qml.reset();
        routePage.reset();
        AccountFormFixture::TearDown();
    }

    // Builds the page at the given width; the controller starts with the page.
    QQuickItem *open(int width = 1280, int height = 800) {
        const DateTime now = DateTime::now();
        // Three cases of a line: ten days left, run out three days ago, and no end date. The dates
        // are relative to now, so the expected texts do not age.
        lines->byUser = {{"soon", line("Active", now.addDays(10))},
                         {"gone", line("Active", now.addDays(-3))},
                         {"open", line("Active", std::nullopt)}};
        // Signing out is reduced to a counter, so a test can tell no call from one or several.
        AccountManagementController::Services services{toasts, dialogs, [this] { ++signOuts; }};
        // Reads the member at the time of the call, so a test sets guestMode in its own body,
        // before open().
        services.isGuest = [this] { return guestMode; };
        // The tiles get their line information from the scripted answers, while the form's checks
        // go through the fake panel. The two can therefore be set up independently.
        services.panelInfo = std::make_shared<PanelInfoController>(std::make_shared<GetServerInfo>(lines, logger), logger);
        // A fixed locale keeps the expected dates the same on a machine with other regional
        // settings.
        services.formatDate = [](const DateTime &t) { return formatDateSkeleton(t, "yMMMd", "en_US"); };
        // Runs after the defaults and before the controller takes the services, so a test can
        // replace any of them. Setting withServices after open() has no effect on the page already
        // built.
        if (withServices) withServices(services);
        // A second open() within a test gives a fresh form and controller, but the guest store,
        // toasts, dialogs and router carry over.
        controller = std::make_shared<AccountManagementController>(std::shared_ptr<AccountFormController>(makeForm()), services,
                                                                   logger, router);
        routePage = std::make_unique<RoutePage>(routes::accountManagement,
                                                QUrl("qrc:/qt/qml/Brevlin/Accounts/qml/AccountManagementPage.qml"), controller,
                                                QString(), 200ms, 200ms, nullptr);
        // Has to come before load(), because the QML text below binds its page to this name. The
        // context does not own the object; routePage does.
        qml->engine().rootContext()->setContextProperty("testPage", routePage.get());
        QQuickItem *root = qml->load("import QtQuick\nimport Brevlin.Accounts\nAccountManagementPage { page: testPage }", width, height);
        settleUntil([&] { return !controller->busy(); });
        return root;
    }
    template <typename Pred>
    void settleUntil(Pred pred, int ms = 15000) {
        // Polls in steps of 20 ms and gives up quietly at the limit, 750 steps with the default of
        // 15000. It reports nothing on a timeout, so callers check the awaited state again
        // afterwards.
        for (int waited = 0; waited < ms && !pred(); waited += 20) qml->settle(20);
        // Runs even if the condition held at once, so bindings and short animations that follow it
        // get time to finish.
        qml->settle(200);
    }
    QList<QQuickItem *> tiles() {
        QList<QQuickItem *> out;
        collect(&qml->window(), "accountTile", out);
        // The order of child items need not be the order on screen. Sorting by y lets tests index
        // the tiles from top to bottom; it compares positions within the parent, so the tiles must
        // share one.
        std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return out;
    }
    // Walks the visual tree depth first and keeps items that are effectively visible, so a match
    // inside a hidden parent is left out. The root itself is not matched. A window is not an item
    // and has no child items here, so the last line enters it through its content item.
    static void collect(QObject *root, const char *name, QList<QQuickItem *> &out) {
        auto *item = qobject_cast<QQuickItem *>(root);
        const auto children = item ? item->childItems() : QList<QQuickItem *>();
        for (QQuickItem *c : children) {
            if (c->objectName() == QLatin1String(name) && c->isVisible()) out << c;
            collect(c, name, out);
        }
        if (auto *w = qobject_cast<QQuickWindow *>(root)) collect(w->contentItem(), name, out);
    }
    // A found item without a text property contributes an empty string, so the size still equals
    // the number of visible matches.
    QStringList texts(QQuickItem *root, const char *name) {
        QList<QQuickItem *> found;
        collect(root, name, found);
        QStringList out;
        for (auto *i : found) out << i->property("text").toString();
        return out;
    }
    // Sends a real click to the centre of the item in window coordinates, so whatever lies on top
    // there receives it. Nothing is scrolled into view, and item must not be null.
    void click(QQuickItem *item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&qml->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        qml->settle(50);
    }
    // The click gives the field the focus the key events need. Typing adds to the text already
    // there, so a field is emptied first where a new value is wanted. Characters outside Latin-1
    // are lost in the conversion. The assertion leaves this helper, not the calling test.
    void type(const char *field, const QString &text) {
        auto *input = child(findNamed(qml->window().contentItem(), QString::fromLatin1(field)), "input");
        ASSERT_TRUE(input) << field;
        click(input);
        for (QChar ch : text) QTest::keyClick(&qml->window(), ch.toLatin1());
        qml->settle(20);
    }
    // With no toast showing, the chain of lookups ends in an empty string, so comparing it with a
    // key fails cleanly.
    QString toastKey() const { return toasts->current().value("message").toMap().value("key").toString(); }
    // The toast's text as the toast layer shows it.
    QString toastText() {
        const QVariantMap message = toasts->current().value("message").toMap();
        return Texts().show(message, qml->translations().text(message.value("key").toString()));
    }
    // Looks the text up in the language the harness has at the time of the call, so the expected
    // text follows a switch made by setLocale().
    QString tr(const char *key, std::unordered_map<QString, QString> args = {}) {
        return qml->translations().text(QString::fromLatin1(key), args);
    }
    // Falls back to the temporary folder when the build directory is not set, and creates the
    // folder on demand.
    static QString shotDir() {
        const QString dir = qEnvironmentVariable("BREVLIN_BUILD_DIR", QDir::tempPath()) + "/screens/accounts";
        QDir().mkpath(dir);
        return dir;
    }
    // Waits 300 ms first so the picture shows a page at rest. The theme is part of the file name,
    // as in empty_dark.png, so the two runs do not overwrite each other. A picture that cannot be
    // saved fails the test.
    void shoot(const char *name) {
        qml->settle(300);
        EXPECT_TRUE(qml->grab().save(QString("%1/%2_%3.png").arg(shotDir(), name, GetParam())));
    }

    std::unique_ptr<test::QmlHarness> qml;
    std::shared_ptr<ScriptedLines> lines = std::make_shared<ScriptedLines>();
    std::shared_ptr<ToastHost> toasts = std::make_shared<ToastHost>();
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    // Takes the logger of the base fixture, which is constructed before the members of this class.
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>(logger);
    std::shared_ptr<AccountManagementController> controller;
    std::unique_ptr<RoutePage> routePage;
    int signOuts = 0;
    // Optional hook that open() applies to the services; left empty, the defaults stand.
    std::function<void(AccountManagementController::Services &)> withServices;
    bool guestMode = false;
};

TEST_P(AccountScreensTest, AnEmptyListShowsTheEmptyBlockBesideTheForm) {
    QQuickItem *root = open();
    ASSERT_TRUE(root);
    EXPECT_TRUE(child(root, "accountsEmpty")->isVisible());
    EXPECT_TRUE(tiles().isEmpty());
    EXPECT_EQ(child(root, "saveButton")->property("label").toString(), tr("button_save_account"));
    EXPECT_TRUE(child(root, "supportButton")->isVisible());
    shoot("empty");
}

// The logout action asks first; only the confirm button signs out.
TEST_P(AccountScreensTest, TheLogoutActionSignsOutOnlyOnConfirmation) {
    ASSERT_TRUE(open());
    // True and false answer through close() with the dialog's id, as its buttons would; no value
    // goes through back(). The assertion inside leaves the lambda only, so the counter checks
    // below still run.
    const auto answer = [&](std::optional<bool> confirm) {
        click(child(qml->window().contentItem(), "logoutButton"));
        ASSERT_TRUE(dialogs->isOpen());
        // The last entry is the topmost dialog, and its id is needed to close that one.
        const QVariantMap top = dialogs->dialogs().last().toMap();
        EXPECT_EQ(top.value("properties").toMap().value("body").toMap().value("key"), "dialog_logout_description");
        if (confirm) dialogs->close(top.value("id").toInt(), *confirm);
        else dialogs->back();
        qml->settle(30);
        EXPECT_FALSE(dialogs->isOpen());
    };
    // Both ways of declining come first, while the counter must stay at 0; then one confirmation
    // has to raise it to exactly 1.
    answer(false);
    answer(std::nullopt);
    EXPECT_EQ(signOuts, 0);
    answer(true);
    EXPECT_EQ(signOuts, 1);
}

// A guest has no session to end: the action offers signing in and goes straight to login.
TEST_P(AccountScreensTest, AGuestIsOfferedSignInInsteadOfSignOut) {
    guestMode = true;
    QQuickItem *root = open();
    ASSERT_TRUE(root);
    auto *button = child(root, "logoutButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("label").toString(), tr("button_sign_in_or_register"));
    EXPECT_FALSE(test::shownTexts(root).contains(tr("dialog_logout_title")));
    shoot("guest_top_bar");
    // The click below navigates, so the routes have to be known to the router by then.
    router->buildRouteTable();
    click(button);
    EXPECT_FALSE(dialogs->isOpen());
    EXPECT_EQ(signOuts, 0);
    // Stops the test on an empty stack, where back() would be undefined behaviour.
    ASSERT_FALSE(router->stack().empty());
    EXPECT_EQ(router->stack().back()->name(), routes::login);
}

TEST_P(AccountScreensTest, TilesMarkTheActiveAccountAndShowTheirLines) {
    // Taken once so that Soon and Gone share the very same last use. That tie is what the check of
    // the active badge is about: the first in the list must win.
    const DateTime now = DateTime::now();
    guest->accounts = {xtreamAccount("1", "Soon", "soon", now.addSeconds(-60)), xtreamAccount("2", "Gone", "gone", now.addSeconds(-60)),
                       xtreamAccount("3", "Open", "open"),
                       IptvAccount{"4", "List", AccountCredentials{"", "", "http://lists.example:81/a.m3u", AccountSourceType::m3u},
                                   now, std::nullopt}};
    QQuickItem *root = open();
    ASSERT_TRUE(root);
    // Six lines are expected: three panel accounts with an expiry and a connection line each, and
    // none for the playlist. The information arrives after the page has loaded, so reading the
    // tiles earlier could find them incomplete.
    settleUntil([&] { return texts(root, "infoLine").size() >= 6; });
    const auto shown = tiles();
    // The checks below index up to shown[3], so a wrong count has to end the test here.
    ASSERT_EQ(shown.size(), 4);
    QStringList active;
    for (auto *t : shown)
        if (child(t, "activeBadge")->isVisible()) active << t->property("name").toString();
    EXPECT_EQ(active, QStringList{"Soon"}) << "equal last use: the earlier in the list";

    const auto dateOf = [](const DateTime &t) { return formatDateSkeleton(t, "yMMMd", "en_US"); };
    const QString connections = tr("account_connections", {{"active", "1"}, {"max", "2"}});
    EXPECT_EQ(texts(shown[0], "infoLine"),
              QStringList({tr("account_expires_in", {{"days", "10"}, {"date", dateOf(now.addDays(10))}}), connections}));
    EXPECT_EQ(texts(shown[1], "infoLine"), QStringList({tr("account_expired_on", {{"date", dateOf(now.addDays(-3))}}), connections}));
    EXPECT_EQ(texts(shown[2], "infoLine"), QStringList({tr("account_no_expiry"), connections}));
    EXPECT_TRUE(texts(shown[3], "infoLine").isEmpty()) << "a playlist has no line information";
    EXPECT_EQ(texts(shown[3], "tileSubtitle"), QStringList{"lists.example:81"});

    QList<QQuickItem *> expired;
    collect(shown[1], "infoLine", expired);
    // The expiry is the first of the tile's two lines, so index 0 is the one that has to carry the
    // error colour.
    EXPECT_EQ(expired[0]->property("color").value<QColor>(), qml->theme().status().error);
    shoot("accounts");

    // The buttons beside the select area: a delete asks first and selects nothing.
    click(child(shown[2], "deleteButton"));
    // One open dialog shows that the click reached the delete button. The account keeps an empty
    // last use, which opening it would have filled in.
    EXPECT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_FALSE(guest->accounts[2].lastUsedAt.has_value());
}

TEST_P(AccountScreensTest, TheFormRefusesBadInputInBothModesAndAddsAPlaylist) {
    QQuickItem *root = open();
    ASSERT_TRUE(root);
    // The form is still empty, so the username is the first thing it refuses.
    click(child(root, "saveButton"));
    EXPECT_EQ(toastKey(), "validation_username_required");
    // The toast goes after a few seconds; the field it blames stays marked, with the reason.
    auto mark = [&](const char *field) { return child(child(root, field), "fieldError"); };
    ASSERT_TRUE(mark("usernameField")) << "a field has no place for its mark";
    EXPECT_TRUE(mark("usernameField")->isVisible());
    EXPECT_EQ(mark("usernameField")->property("text").toString(), tr("validation_username_required"));
    // The password is empty as well, yet only the field named by the toast is marked.
    EXPECT_FALSE(mark("passwordField")->isVisible());
    shoot("manual_error");

    click(child(root, "modeM3u"));
    EXPECT_TRUE(child(root, "playlistUrlField")->isVisible());
    EXPECT_FALSE(child(root, "serverUrlField")->isVisible());
    // The address is well formed but has the scheme ftp, so this exercises the check of the scheme
    // and not that of an empty field.
    type("playlistUrlField", "ftp://lists.example/a.m3u");
    click(child(root, "saveButton"));
    EXPECT_EQ(toastKey(), "validation_m3u_url_invalid");
    EXPECT_TRUE(mark("playlistUrlField")->isVisible());
    EXPECT_EQ(mark("playlistUrlField")->property("text").toString(), tr("validation_m3u_url_invalid"));
    shoot("playlist_error");
    // Outlasts the toast, to show that the mark is not tied to its lifetime.
    qml->settle(6000);
    EXPECT_TRUE(toasts->current().isEmpty()) << "the toast is gone";
    EXPECT_TRUE(mark("playlistUrlField")->isVisible()) << "the mark is not";
    // Adds one letter to the bad address. The address is still wrong, but the mark goes on the
    // edit itself, without a new check.
    type("playlistUrlField", "x");
    EXPECT_FALSE(mark("playlistUrlField")->isVisible()) << "an edit clears the mark";

    auto *input = child(child(root, "playlistUrlField"), "input");
    // Clears the text directly, since type() adds to it; otherwise the new address would be joined
    // to the refused one.
    input->setProperty("text", QString());
    type("playlistUrlField", playlists.url("/two.m3u").toString());
    type("nameField", "Two");
    click(child(root, "saveButton"));
    // Saving fetches the playlist from the local server first, so the tile appears some time after
    // the click.
    settleUntil([&] { return tiles().size() == 1; });
    ASSERT_EQ(tiles().size(), 1);
    EXPECT_EQ(tiles()[0]->property("name").toString(), "Two");
    EXPECT_EQ(toastKey(), "message_account_save_success_channels");
    EXPECT_EQ(toastText(), "Account saved with 2 channels.");
    EXPECT_FALSE(controller->playlistMode()) << "the form is back in the separate fields";
    EXPECT_EQ(child(child(root, "nameField"), "input")->property("text").toString(), "");
    shoot("saved");
}

// A refused panel address is explained in words that fit what happened: a line that ran out says
// on which day, an address where no panel answered says how long it was waited for.
TEST_P(AccountScreensTest, AFailedPanelCheckSaysWhatHappened) {
    // Noon UTC falls on November 14 in time zones from UTC-12 up to just short of UTC+12, so the
    // expected date holds on machines there.
    const QDateTime expired(QDate(2023, 11, 14), QTime(12, 0), Qt::UTC);
    // An empty line leaves the fake panel's answer alone, and an empty url means the fake panel's
    // own address. The first case therefore reaches a panel that reports an expired line, the
    // second a loopback port where no panel is expected.
    const struct {
        const char *name;
        QByteArray line;
        QString url;
        const char *text;
    } cases[] = {
        {"ran out", lineInfo("Expired", expired.toSecsSinceEpoch()), QString(),
         "This line expired on Nov 14, 2023. Renew it with your provider, then add it again."},
        {"nobody answers", {}, QStringLiteral("http://127.0.0.1:9"),
         "No IPTV panel answered at this address within 7 seconds. Check the server address; if the server is only slow, try "
         "again later."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.line.isEmpty()) panel.serveJson("", c.line);
        // Opens a new page for each case, so the fields start empty and type() does not add to the
        // values of the case before.
        QQuickItem *root = open();
        ASSERT_TRUE(root);
        type("serverUrlField", c.url.isEmpty() ? panel.serverUrl() : c.url);
        type("usernameField", "user");
        type("passwordField", "pass");
        click(child(root, "saveButton"));
        // Both conditions count: in the second case the toast of the first may still be showing,
        // and the busy state then keeps the test waiting for the new one.
        settleUntil([&] { return !controller->busy() && !toasts->current().isEmpty(); });
        EXPECT_EQ(toastText(), c.text);
        // A refused check must leave nothing in the store.
        EXPECT_TRUE(tiles().isEmpty());
    }
    shoot("panel_refused");
}

// The form card as the Part draws it, a change of the remote flags while the page is open, and
// the dates of the lines in the language the user switches to.
TEST_P(AccountScreensTest, TheFormCardFollowsTheFlagsAndTheLinesTheLanguageWhileOpen) {
    test::RemoteFlags flags;
    std::function<void()> flagsChanged;
    withServices = [&](AccountManagementController::Services &s) {
        // As the program wires them: the dates in the interface language, the flags from the configuration.
        s.formatDate = [this](const DateTime &t) { return formatDateSkeleton(t, "yMMMd", qml->translations().locale()); };
        // The connection belongs to the context object and ends with it, so no call reaches a
        // destroyed listener.
        s.watchLocale = [this](QObject *context, std::function<void()> changed) {
            QObject::connect(&qml->translations(), &Translations::localeChanged, context, std::move(changed));
        };
        // Keeps the callback instead of connecting it, so the test itself decides when the page
        // hears of a change.
        s.watchFlags = [&](QObject *, std::function<void()> changed) { flagsChanged = std::move(changed); };
    };
    const DateTime now = DateTime::now();
    guest->accounts = {xtreamAccount("1", "Soon", "soon", now.addSeconds(-60))};
    QQuickItem *root = open();
    ASSERT_TRUE(root);
    settleUntil([&] { return texts(root, "infoLine").size() >= 2; });
    EXPECT_EQ(child(root, "formHeaderIcon")->property("name").toString(), "add_circle");
    EXPECT_TRUE(child(root, "saveIcon")->isVisible());
    EXPECT_FALSE(child(root, "saveSpinner")->isVisible());
    for (const auto &[field, icon] : {std::pair{"nameField", "badge"}, std::pair{"serverUrlField", "dns"},
                                      std::pair{"usernameField", "person"}, std::pair{"passwordField", "lock"}}) {
        bool found = false;
        // Searches all descendants of the field for an object whose name property is the icon's,
        // so the test does not depend on how deep the icon sits.
        for (QObject *o : child(root, field)->findChildren<QObject *>())
            found = found || o->property("name").toString() == QLatin1String(icon);
        EXPECT_TRUE(found) << field;
    }
    ASSERT_TRUE(child(root, "modeM3u") && child(root, "modeManual"));
    EXPECT_TRUE(child(root, "modeManual")->property("selected").toBool());
    click(child(root, "modeM3u"));
    EXPECT_TRUE(child(root, "modeM3u")->property("selected").toBool());
    EXPECT_FALSE(child(root, "modeManual")->property("selected").toBool());
    shoot("form_card_playlist");

    // The remote configuration turns the playlist mode off while the page is open.
    ASSERT_TRUE(flagsChanged);
    // Setting the flag is not enough: the page learns of it through the stored callback, which has
    // to be called afterwards.
    flags.set(Json{{"m3u_mode_enabled", false}});
    flagsChanged();
    qml->settle(50);
    EXPECT_FALSE(controller->playlistModeAvailable());
    EXPECT_FALSE(child(root, "modeM3u")->isVisible());
    // The playlist mode was selected when its switch vanished. Staying in it would leave the user
    // without a way back.
    EXPECT_FALSE(controller->playlistMode()) << "back to the separate fields";
    EXPECT_TRUE(child(root, "serverUrlField")->isVisible());
    // Replaces the configuration with an empty one, so the switched-off mode does not carry into
    // the edit check.
    flags.set(Json());
    flagsChanged();

    // Editing: the header says so.
    controller->startEdit(0);
    qml->settle(50);
    EXPECT_EQ(child(root, "formHeaderIcon")->property("name").toString(), "edit");
    shoot("form_card_edit");
    controller->cancelEdit();

    // A language switch writes the line's date anew.
    const QString english = texts(root, "infoLine").value(0);
    // Compares the date part rather than the whole sentence. value(0) gives an empty string if the
    // line is missing, which fails here without reading out of range.
    EXPECT_TRUE(english.contains(formatDateSkeleton(now.addDays(10), "yMMMd", "en_US"))) << english.toStdString();
    qml->setLocale("de_DE");
    qml->settle(100);
    const QString german = texts(root, "infoLine").value(0);
    EXPECT_TRUE(german.contains(formatDateSkeleton(now.addDays(10), "yMMMd", "de_DE"))) << german.toStdString();
    // Makes sure the line was really rewritten and did not merely happen to contain the German
    // date.
    EXPECT_NE(german, english);
    shoot("accounts_de");
    qml->setLocale("en_US");
}

// The user opens an account and minimises the window while its source is checked: the form is
// busy meanwhile, and home is shown once the check is done.
TEST_P(AccountScreensTest, AnAccountOpenedJustBeforeTheWindowIsMinimisedStillLeadsHome) {
    // The lifecycle object is shared by the whole process. It is reset at the start as well as at
    // the end, because a failed assertion skips the reset below.
    AppLifecycle::instance().TEST_reset();
    // Starts from the resumed state, so the move to paused further down is a real change.
    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    guest->accounts = {IptvAccount{"1", "Panel", AccountCredentials{"user", "pass", panel.serverUrl(), AccountSourceType::xtream},
                                   DateTime::now(), std::nullopt}};
    // The panel gives the expiry in seconds, so the microseconds are divided by 1'000'000. Thirty
    // days ahead keeps the line valid, and the check can succeed.
    test::HttpReply slowCheck = test::HttpReply::json(test::lineInfo("Active", DateTime::nowUtc().addDays(30).microsSinceEpoch() / 1'000'000));
    // The delay keeps the form busy for 1.5 seconds, during which the checks of the busy look and
    // the minimising have to happen.
    slowCheck.delayMs = 1500;
    panel.serve("", slowCheck);
    router->buildRouteTable();
    QQuickItem *root = open();
    ASSERT_TRUE(root);
    ASSERT_EQ(tiles().size(), 1);
    click(child(tiles()[0], "selectArea"));
    // Opening a tile puts the same form into its busy state, so the spinner, the hidden icon and
    // the locked field are visible without the save button being pressed.
    EXPECT_TRUE(child(root, "saveSpinner")->isVisible()) << "the save button spins while the form is busy";
    EXPECT_FALSE(child(root, "saveIcon")->isVisible());
    EXPECT_FALSE(child(child(root, "serverUrlField"), "input")->isEnabled());
    // Saves the picture directly, since shoot() would first wait 300 ms of the short time in which
    // the form is busy.
    qml->grab().save(QString("%1/form_busy_%2.png").arg(shotDir(), GetParam()));
    AppLifecycle::instance().moveTo(AppLifecycleState::paused);
    ASSERT_FALSE(controller->isActive()) << "the window counts as minimised";
    // Proves that the minimising came before the navigation. If the route were already set, the
    // wait for home below would show nothing about a paused window.
    ASSERT_EQ(router->currentRouteName(), std::nullopt) << "the source is still being checked";
    settleUntil([&] { return router->currentRouteName() == routes::home; });
    EXPECT_EQ(router->currentRouteName().value_or(QString()), routes::home);
    EXPECT_TRUE(guest->accounts[0].lastUsedAt.has_value());
    AppLifecycle::instance().TEST_reset();
}

// Counted texts take their singular for one; the same playlist cannot be added a second time.
TEST_P(AccountScreensTest, OneChannelIsCountedInTheSingularAndASecondCopyIsRefused) {
    QQuickItem *root = open();
    ASSERT_TRUE(root);
    click(child(root, "modeM3u"));
    // The first round saves the playlist, the second offers the same address again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        type("playlistUrlField", playlists.url("/one.m3u").toString());
        click(child(root, "saveButton"));
        settleUntil([&] { return !controller->busy() && !toasts->current().isEmpty(); });
        if (attempt == 0) {
            EXPECT_EQ(toastText(), "Account saved with 1 channel.");
            // A successful save returns the form to the separate fields, so the playlist mode has
            // to be chosen again before the second round can type an address.
            click(child(root, "modeM3u"));
        }
    }
    EXPECT_EQ(toastKey(), "message_account_duplicate_playlist");
    EXPECT_EQ(toastText(), "A playlist with this address is already saved.");
    EXPECT_EQ(tiles().size(), 1);
}

TEST_P(AccountScreensTest, NarrowWidthsStackTheCards) {
    // The two widths lie on either side of the limit: 899 must stack the cards, 900 must put them
    // side by side.
    for (int width : {899, 900}) {
        SCOPED_TRACE(width);
        QQuickItem *root = open(width);
        ASSERT_TRUE(root);
        auto *form = child(root, "formCard");
        auto *saved = child(root, "savedCard");
        // Stacked cards start at the same x, so the comparison is false; side by side, the saved
        // card starts further right.
        const bool sideBySide = saved->mapToScene({0, 0}).x() > form->mapToScene({0, 0}).x();
        EXPECT_EQ(sideBySide, width >= 900);
    }
}

// The narrow layout as the program shows it: both pages under the navigator, each with a form
// controller of its own over the same guest store.
TEST_P(AccountScreensTest, TheNarrowLayoutAddsOnAPageOfItsOwnAndListsWhatItAdded) {
    auto unread = std::make_shared<bool>(false);
    auto unreadListeners = std::make_shared<std::vector<std::function<void()>>>();
    auto panelInfo = std::make_shared<PanelInfoController>(std::make_shared<GetServerInfo>(lines, logger), logger);
    // Builds one controller per page. The flag is true for the add page, which closes itself after
    // a save, and false for the list, which stays.
    auto make = [&](bool closeWhenSaved) {
        AccountManagementController::Services services{toasts, dialogs, [] {}};
        services.panelInfo = panelInfo;
        services.supportUnread = [unread] { return *unread; };
        // Collects the callbacks in a list, since more than one page can register here.
        services.watchSupportUnread = [unreadListeners](QObject *, std::function<void()> changed) {
            unreadListeners->push_back(std::move(changed));
        };
        services.closeWhenSaved = closeWhenSaved;
        return std::make_shared<AccountManagementController>(std::shared_ptr<AccountFormController>(makeForm()), services, logger,
                                                             router);
    };
    FlavorConfig::initialize();  // both routes read the flavour
    router->buildRouteTable();
    // Controllers over in-memory stores, so a save needs no panel; the program's builders run in the journeys.
    router->bindScreen(routes::accountManagement,
                       {QUrl("qrc:/qt/qml/Brevlin/Accounts/qml/AccountManagementPageCompact.qml"), [&] { return make(false); }});
    router->bindScreen(routes::addAccount, {QUrl("qrc:/qt/qml/Brevlin/Accounts/qml/AddAccountPage.qml"), [&] { return make(true); }});
    // The navigator's QML text refers to this name, so it has to be set before load().
    qml->engine().rootContext()->setContextProperty("testRouter", router.get());
    QQuickItem *navigator = qml->load("import QtQuick\nimport Brevlin.Frame\nAppNavigator { router: testRouter }", 400, 760);
    ASSERT_TRUE(navigator);
    // A page that is still fading in takes no clicks.
    const auto settled = [navigator] { return !navigator->property("busy").toBool(); };
    QTest::qWait(0);
    // Runs the navigation to its end before going on; the page may still be fading in, hence the
    // wait on settled() below.
    test::runTask(router->replaceAll(routes::accountManagement));
    // Gives the first visible item of that name in the whole window, or null. Null is a normal
    // answer here: the unread dot and the waiting conditions rely on it.
    const auto shown = [&](const char *name) -> QQuickItem * {
        QList<QQuickItem *> found;
        collect(&qml->window(), name, found);
        return found.isEmpty() ? nullptr : found.first();
    };
    // Like type(), but it finds the field through shown(), so a field of the same name on a hidden
    // page cannot receive the text.
    const auto typeInto = [&](const char *field, const QString &text) {
        auto *input = child(shown(field), "input");
        ASSERT_TRUE(input) << field;
        click(input);
        for (QChar ch : text) QTest::keyClick(&qml->window(), ch.toLatin1());
    };
    settleUntil([&] { return shown("emptyAddButton") != nullptr && settled(); });
    ASSERT_TRUE(shown("emptyAddButton"));
    ASSERT_TRUE(shown("supportButton"));
    EXPECT_FALSE(shown("badgeDot"));
    *unread = true;
    // Changing the value tells nobody; the pages read it again when their callbacks are called.
    for (auto &changed : *unreadListeners) changed();
    qml->settle(50);
    EXPECT_TRUE(shown("badgeDot")) << "the support action carries the unread dot";
    shoot("narrow_empty");

    click(shown("emptyAddButton"));
    // The route name alone is not enough: the button must be visible and the transition over, or
    // the click would be lost.
    settleUntil([&] { return router->currentRouteName() == routes::addAccount && shown("addButton") && settled(); });
    ASSERT_TRUE(shown("addButton"));
    // The form is empty, so the save is refused and the page must not close.
    click(shown("addButton"));
    EXPECT_EQ(toastKey(), "validation_username_required");
    EXPECT_EQ(router->currentRouteName(), routes::addAccount) << "a refused input stays on the page";
    shoot("add_account_error");

    click(shown("modeM3u"));
    typeInto("playlistUrlField", playlists.url("/two.m3u").toString());
    typeInto("nameField", "two");
    click(shown("addButton"));
    // Waits for all three effects of the save: the page is closed, the list has its tile, and the
    // transition has ended.
    settleUntil([&] { return router->currentRouteName() == routes::accountManagement && tiles().size() == 1 && settled(); });
    EXPECT_EQ(router->currentRouteName(), routes::accountManagement) << "the page closes once saved";
    ASSERT_EQ(tiles().size(), 1) << "the list shows what the page added";
    EXPECT_EQ(toastKey(), "message_account_save_success_channels");
    // The name was typed as "two"; the avatar shows its first letter in upper case.
    EXPECT_EQ(texts(tiles()[0], "avatarLetter"), QStringList{"T"});
    // The narrow tile shows the full address, unlike the wide one with host and port.
    EXPECT_EQ(texts(tiles()[0], "tileServer"), QStringList{playlists.url("/two.m3u").toString()});
    shoot("narrow_list");

    // Editing a playlist puts its URL in the server field of the edit card above the list.
    click(child(tiles()[0], "editButton"));
    ASSERT_TRUE(shown("editCard"));
    EXPECT_EQ(child(child(shown("editCard"), "serverUrlField"), "input")->property("text").toString(),
              playlists.url("/two.m3u").toString());
    // A playlist has no login: only its name and address are offered, the address named as such.
    EXPECT_FALSE(child(shown("editCard"), "usernameField")->isVisible());
    EXPECT_FALSE(child(shown("editCard"), "passwordField")->isVisible());
    EXPECT_EQ(child(shown("editCard"), "serverUrlField")->property("label").toString(), "Playlist URL");
    shoot("narrow_edit");
}

// The last argument turns the theme into the suffix of the test name, such as /dark, so one theme
// can be run by a filter. Names used there must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Themes, AccountScreensTest, ::testing::Values("dark", "light"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
}  // namespace brevlin
