// Renders every shared element offscreen in both looks and two languages and checks its layout:
// sizes, colours from the palettes, and texts from the translation keys.
#include "app/frame/connectivity/ConnectivityController.h"
#include "app/frame/connectivity/ConnectivityMonitor.h"
#include "app/frame/elements/ArtworkSizing.h"
#include "app/frame/gate/GateModel.h"
#include "app/frame/shell/HomeShellModel.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/Coro.h"
#include "tests/support/ScriptedInterfaces.h"

#include <QDir>
#include <QKeyEvent>
#include <QQmlContext>

#include <QQuickItem>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using test::child;
using test::QmlHarness;

// One combination to render. Both strings also end up in the test's name and in the screenshot's
// file name.
struct Look {
    const char *theme;
    const char *locale;
};

// Runs each test once for every Look listed at the end of the file, each time with a harness of
// its own, so theme, language and loaded scene never carry over from one test to the next.
class Gallery : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override {
        qml = std::make_unique<QmlHarness>(GetParam().locale);
        qml->setTheme(GetParam().theme);
    }
    // The imports are put in front, so the body starts directly with its root element. The size is
    // that of the window, and the tests that check centring or pixel positions rely on it.
    QQuickItem *build(const QString &body, int w = 800, int h = 600) {
        return qml->load("import QtQuick\nimport Brevlin.Frame\n" + body, w, h);
    }
    // Expected texts come from the same translations as the screen, so the tests check which key
    // an element uses and hold in each language.
    QString tr(const char *key) { return qml->translations().text(QString::fromLatin1(key)); }
    const AppPalette app() { return qml->theme().app(); }
    // A property that does not exist gives an invalid QColor, which equals no palette colour, so a
    // misspelt name fails the comparison.
    QColor color(QObject *o, const char *property = "color") { return o->property(property).value<QColor>(); }
    QString text(QObject *o) { return o->property("text").toString(); }

    // With BREVLIN_LOOK_SHOTS set, the window is written there as <name>_<theme>_<locale>.png.
    void shoot(const char *name) {
        const QString dir = qEnvironmentVariable("BREVLIN_LOOK_SHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        // The wait lets animations come to rest before the picture is taken. It sits after the
        // early return, so ordinary runs do not pay for it.
        qml->settle(400);
        qml->grab().save(QString("%1/%2_%3_%4.png").arg(dir, name, GetParam().theme, GetParam().locale));
    }
    // Sends a whole key stroke to the window. A text field inserts the event's text and not its
    // key code, so digits and the slash need both; Qt::Key_0 to Qt::Key_9 have the character codes
    // of the digits, which is why the cast gives "1" for Qt::Key_1.
    void key(int k) {
        const QString text = k == Qt::Key_Slash ? "/" : (k >= Qt::Key_0 && k <= Qt::Key_9) ? QString(QChar(char16_t(k))) : QString();
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&qml->window(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&qml->window(), &release);
        qml->settle(20);
    }

    // Held by pointer so that a test can destroy the scene early, before a model of its own that
    // the scene still refers to.
    std::unique_ptr<QmlHarness> qml;
};

TEST_P(Gallery, ActionButtonPrimaryAndSecondaryLooks) {
    QQuickItem *root = build(R"(
        Item {
            ActionButton { objectName: "primary"; icon: "refresh"; label: qsTr("button_retry"); primary: true }
            ActionButton { objectName: "secondary"; y: 80; icon: "close"; label: qsTr("button_cancel") }
        })");
    ASSERT_TRUE(root);
    auto *primary = child(root, "primary");
    auto *secondary = child(root, "secondary");
    ASSERT_TRUE(primary && secondary);
    // Inner spacing 24 x 18 around a 20-pixel icon and the 15-point label.
    EXPECT_GE(primary->height(), 56);
    // The icon gives 18 + 20 + 18 = 56. The label's line may be a little taller than the icon,
    // depending on the font, hence the margin up to 60.
    EXPECT_LE(primary->height(), 60);
    // 48 is the spacing of both sides and 20 the icon; whatever lies beyond the sum is room for
    // the label.
    EXPECT_GT(primary->width(), 48 + 20 + 8);
    const auto texts = primary->findChildren<QQuickItem *>();
    // The label is found by its text among all descendants. Without this flag the loop would pass
    // silently when no item carries the text.
    bool labelFound = false;
    for (QQuickItem *item : texts)
        if (item->property("text").toString() == tr("button_retry")) {
            labelFound = true;
            EXPECT_EQ(color(item), app().onAccent);
            EXPECT_EQ(item->property("font").value<QFont>().family(), "Sora");
        }
    EXPECT_TRUE(labelFound);
    QImage shot = qml->grab();
    // Three pixels from the left edge and half way down lies inside the 24 of spacing, so the
    // sample hits the plain background, clear of icon, label and rounded corners. Both buttons are
    // direct children of the root, so their x and y serve as window positions.
    EXPECT_EQ(QColor(shot.pixel(int(primary->x() + 3), int(primary->y() + primary->height() / 2))), app().accent);
    EXPECT_EQ(QColor(shot.pixel(int(secondary->x() + 3), int(secondary->y() + secondary->height() / 2))),
              app().surfaceRaised);
}

TEST_P(Gallery, BrandLogoNameIsReadableOnBothLooks) {
    QQuickItem *root = build(R"(
        Rectangle { color: Theme.app.surface; BrandHeader { objectName: "brand"; x: 24; y: 19 } })");
    ASSERT_TRUE(root);
    auto *name = child(root, "brandName");
    auto *mark = child(root, "brandMark");
    ASSERT_TRUE(name && mark);
    EXPECT_EQ(text(name), "Brevlin");
    EXPECT_EQ(mark->width(), 30);
    EXPECT_EQ(mark->property("status").toInt(), 1);  // Image.Ready: the SVG is bundled and renders
    const QColor nameColor = color(name);
    const bool dark = QString(GetParam().theme) == "dark";
    // The dark look uses plain white, the light one the scheme's text colour.
    EXPECT_EQ(nameColor, dark ? QColor(Qt::white) : qml->theme().scheme().onSurface);
    // Contrast with the bar behind it, whatever the look.
    EXPECT_GT(std::abs(nameColor.lightness() - app().surface.lightness()), 120);
}

TEST_P(Gallery, ProgressBarClampsItsValue) {
    QQuickItem *root = build(R"(
        Column { width: 200
            ProgressBar { objectName: "over"; width: 200; value: 1.3 }
            ProgressBar { objectName: "under"; width: 200; value: -0.2 }
            ProgressBar { objectName: "half"; width: 200; value: 0.5 } })");
    ASSERT_TRUE(root);
    // Expected widths of the filled part in a bar 200 wide: 1.3 is cut to 1 and fills 200, -0.2 is
    // raised to 0, and 0.5 gives 100.
    const std::vector<std::pair<const char *, double>> cases = {{"over", 200}, {"under", 0}, {"half", 100}};
    for (const auto &[name, width] : cases) {
        auto *bar = child(root, name);
        ASSERT_TRUE(bar) << name;
        EXPECT_EQ(bar->height(), 4);
        // Looked up inside its own bar, because all three bars have a child of this name.
        auto *value = child(bar, "progressValue");
        EXPECT_DOUBLE_EQ(value->width(), width) << name;
        EXPECT_EQ(color(value), app().accent);
    }
}

TEST_P(Gallery, StateViewsShowTheirTextsAndSpacing) {
    QQuickItem *root = build(R"(
        Item {
            EmptyStateView { objectName: "plain"; width: 400; icon: "search"; title: qsTr("nav_movies") }
            EmptyStateView { objectName: "sub"; y: 250; width: 400; icon: "search"; title: qsTr("nav_movies"); subtitle: qsTr("nav_series") }
            ErrorStateView { objectName: "error"; x: 400; width: 400; height: 300; message: qsTr("error_open_link_failed"); retryLabel: qsTr("button_retry") }
        })");
    ASSERT_TRUE(root);
    auto *plain = child(root, "plain");
    auto *sub = child(root, "sub");
    ASSERT_TRUE(plain && sub);
    EXPECT_EQ(text(child(plain, "emptyTitle")), tr("nav_movies"));
    EXPECT_EQ(color(child(plain, "emptyTitle")), app().textSecondary);
    EXPECT_EQ(color(child(sub, "emptySubtitle")), app().textMuted);
    // 64 above and below, icon 56, 16 of space, the title; a subtitle adds 8 and its line only.
    const double titleHeight = child(plain, "emptyTitle")->height();
    // 128 is the 64 above plus the 64 below. The title's height is read from the rendered item,
    // since it depends on the font.
    EXPECT_DOUBLE_EQ(plain->height(), 128 + 56 + 16 + titleHeight);
    // Both views have the same icon and title, so these cancel out and only the subtitle's share
    // remains.
    EXPECT_DOUBLE_EQ(sub->height() - plain->height(), 8 + child(sub, "emptySubtitle")->height());

    auto *error = child(root, "error");
    EXPECT_EQ(text(child(error, "errorMessage")), tr("error_open_link_failed"));
    auto *retry = child(error, "errorRetry");
    EXPECT_EQ(retry->property("label").toString(), tr("button_retry"));
    EXPECT_TRUE(retry->property("primary").toBool());
}

TEST_P(Gallery, CardsAndRows) {
    QQuickItem *root = build(R"(
        Column { width: 500
            SettingsSectionCard { objectName: "card"; width: 500; title: qsTr("nav_settings")
                InfoRow { objectName: "row"; width: 452; label: qsTr("nav_tv"); value: "Ünïcode <b>not bold</b>" } }
            SectionTitle { objectName: "section"; text: qsTr("nav_series") } })");
    ASSERT_TRUE(root);
    auto *card = child(root, "card");
    // The card capitalises its title itself; the translation is not stored that way.
    EXPECT_EQ(text(child(card, "cardTitle")), tr("nav_settings").toUpper());
    EXPECT_EQ(color(card), app().surface);
    EXPECT_EQ(card->property("radius").toDouble(), 8);
    auto *row = child(root, "row");
    EXPECT_GE(row->height(), 14 + 14);
    auto *section = child(root, "section");
    EXPECT_EQ(section->property("font").value<QFont>().pixelSize(), 20);
    EXPECT_EQ(section->property("font").value<QFont>().weight(), 700);
}

TEST_P(Gallery, GateScreenForMaintenanceAndForARequiredUpdate) {
    GateModel gate;
    gate.setLanguage(GetParam().locale);
    gate.setVersion("1.4.2", QString("87"));
    GateState state;
    state.gateRequired = true;
    // The first two fields stay empty, so the screen has to fall back to the translated title and
    // body. The third is the end of the maintenance, given in UTC.
    state.maintenance = GateMaintenance{{}, {}, QDateTime::fromString("2030-01-01T18:05:00Z", Qt::ISODate)};
    gate.setState(state);
    qml->engine().rootContext()->setContextProperty("testGate", &gate);
    QQuickItem *root = build("GateScreen { gate: testGate }", 1000, 700);
    ASSERT_TRUE(root);
    EXPECT_EQ(color(root), app().background);
    EXPECT_EQ(text(child(root, "gateTitle")), tr("app_gate_maintenance_title"));
    EXPECT_EQ(text(child(root, "gateBody")), tr("app_gate_maintenance_body"));
    // The screen shows local time, so the expected text goes through the same conversion and the
    // test holds in any time zone: 18:05 UTC is "19:05" one hour east.
    const QString time = QDateTime::fromString("2030-01-01T18:05:00Z", Qt::ISODate).toLocalTime().toString("HH:mm");
    EXPECT_EQ(text(child(root, "gateDetail")), tr("app_gate_maintenance_until").replace("{time}", time));
    EXPECT_FALSE(child(root, "gateUpdate")->isVisible());
    EXPECT_EQ(child(root, "gateRetry")->property("label").toString(), tr("app_gate_retry"));
    EXPECT_EQ(text(child(root, "gateVersion")), tr("app_gate_current_version").replace("{version}", "1.4.2 (87)"));
    // The column is at most 520 wide and centred on the page.
    auto *column = child(root, "centeredContent");
    // On a page 1000 wide the column starts at 240, and 240 + 260 puts its middle at 500.
    EXPECT_EQ(column->width(), 520);
    EXPECT_NEAR(column->x() + column->width() / 2, 500, 1);
    EXPECT_GT(column->y(), 24);  // short content sits in the middle, not at the top
    shoot("gate_maintenance");

    // The same state is used again: gateRequired stays true, and only the reason changes from
    // maintenance to an update, on a screen that is already loaded.
    state.maintenance.reset();
    state.loading = true;
    // The notes exist in English only, yet the German runs expect them too: a language without
    // notes of its own gets the English ones.
    state.update = GateUpdate{"2.0.0", 200, "https://example.org/brevlin", {{"en", "New player controls."}}};
    gate.setState(state);
    qml->settle();
    EXPECT_EQ(text(child(root, "gateTitle")), tr("app_gate_update_title"));
    EXPECT_EQ(text(child(root, "gateBody")), tr("app_gate_update_body_version").replace("{version}", "2.0.0"));
    EXPECT_EQ(text(child(root, "gateDetail")), "New player controls.");
    EXPECT_TRUE(child(root, "gateUpdate")->isVisible());
    auto *retry = child(root, "gateRetry");
    // While loading is set the button stays but says that it is working, and it is disabled so
    // that a second press cannot start another check.
    EXPECT_EQ(retry->property("label").toString(), tr("app_gate_retry_working"));
    EXPECT_FALSE(retry->isEnabled());
    EXPECT_EQ(child(root, "gateUpdate")->width(), 520);
    shoot("gate_update");
    qml.reset();  // the screen goes before its model
}

TEST_P(Gallery, DesktopShellTabsShortcutsAndPlaceholders) {
    HomeShellModel shell;
    shell.setUnreadSupport(true);
    qml->engine().rootContext()->setContextProperty("testShell", &shell);
    // The shell reads its model through the context property, so that has to be set before the
    // scene is built.
    QQuickItem *root = build("DesktopShell { shell: testShell }", 1280, 720);
    ASSERT_TRUE(root);
    auto *bar = child(root, "desktopTopBar");
    EXPECT_EQ(bar->height(), 68);
    EXPECT_EQ(color(bar), app().surface);
    // The label is looked up inside its tab, since each tab has a child of the same name.
    EXPECT_EQ(text(child(child(root, "topBarTab0"), "tabLabel")), tr("desktop_tab_movies"));
    EXPECT_EQ(text(child(child(root, "topBarTab2"), "tabLabel")), tr("desktop_tab_tv_channels"));
    EXPECT_EQ(child(child(root, "topBarTab0"), "tabUnderline")->width(), 24);
    EXPECT_TRUE(child(root, "unreadDot")->isVisible());
    EXPECT_EQ(child(root, "desktopSearch")->height(), 64);
    EXPECT_EQ(text(child(root, "searchHint")), tr("desktop_search_hint_movies"));
    shoot("desktop_shell");

    // Keys count from 1 and sections from 0, so "2" opens section 1.
    key(Qt::Key_2);
    EXPECT_EQ(shell.currentSection(), 1);
    EXPECT_EQ(text(child(root, "searchHint")), tr("desktop_search_hint_series"));
    EXPECT_EQ(text(child(child(root, "tabPlaceholder"), "emptyTitle")), tr("desktop_tab_series"));
    // A catalogue without movies or series: "1" lands on live TV.
    shell.setContent(HomeShellModel::HomeState::HomeLoaded, CatalogPresence{false, false});
    key(Qt::Key_1);
    // With sections 0 and 1 hidden, the first tab left is section 2. The key must not store a
    // section that has no tab.
    EXPECT_EQ(shell.currentSection(), 2);
    EXPECT_FALSE(child(root, "topBarTab0"));
    // While the search field has the focus, digits are text.
    key(Qt::Key_Slash);
    auto *input = child(root, "searchInput");
    EXPECT_TRUE(input->hasActiveFocus());
    // This same key changed the section a moment ago. Now the field takes it, and the section has
    // to stay as it is.
    key(Qt::Key_1);
    EXPECT_EQ(input->property("text").toString(), "1");
    EXPECT_EQ(shell.currentSection(), 2);
    // One press does both: it empties the field and gives up the focus, after which digits are
    // shortcuts again.
    key(Qt::Key_Escape);
    EXPECT_EQ(input->property("text").toString(), "");
    EXPECT_FALSE(input->hasActiveFocus());
    key(Qt::Key_3);
    EXPECT_EQ(shell.currentSection(), 2);
    // Section 3 is the settings page. The scene needs a moment to follow the model before its
    // visibility is read.
    shell.selectTab(3);
    qml->settle();
    EXPECT_FALSE(child(root, "desktopSearch")->isVisible());
    EXPECT_EQ(child(root, "settingsIcon")->property("color").value<QColor>(), app().accent);
    key(Qt::Key_Slash);  // nothing on the settings tab
    EXPECT_FALSE(input->hasActiveFocus());
    // Emits the logo's signal directly, with no mouse click. With movies and series hidden, the
    // first tab is section 2, not 0.
    QMetaObject::invokeMethod(child(root, "topBarBrand"), "activated");  // the first top-bar tab
    EXPECT_EQ(shell.currentSection(), 2);
    // The model is a local of this test and would be destroyed before the fixture's scene, whose
    // bindings still refer to it, so the scene has to go first.
    qml.reset();
}

// The compact shell: the page of each content state, then one navigation item per visible
// section with its label, the unread dot on settings, and neither search nor pull-to-refresh
// there.
TEST_P(Gallery, CompactShellFollowsTheStateAndTheVisibleSections) {
    HomeShellModel shell;
    qml->engine().rootContext()->setContextProperty("testShell", &shell);
    QQuickItem *root = build("CompactHomeShell { shell: testShell }", 420, 760);
    ASSERT_TRUE(root);
    using State = HomeShellModel::HomeState;
    const QString errorKey = "home_error_secure_storage_unavailable";
    // Two states share the loading page. Keep HomeLoaded last: the rest of the test works on the
    // state that the loop leaves behind.
    const std::vector<std::pair<State, std::string>> pages = {
        {State::HomeInitial, "compactLoading"}, {State::HomeLoading, "compactLoading"},
        {State::HomeError, "compactError"}, {State::HomeLoaded, "compactLoaded"}};
    for (const auto &[state, page] : pages) {
        SCOPED_TRACE(page);
        // The catalogue has series but no movies. The error key is passed in every state, and its
        // text is checked on the error page alone.
        shell.setContent(state, CatalogPresence{false, true}, errorKey);
        qml->settle();
        // Exactly one of the three pages may show. The comparison is by content and not by
        // address, because page is a std::string.
        for (const char *name : {"compactLoading", "compactError", "compactLoaded"})
            EXPECT_EQ(child(root, name)->isVisible(), name == page) << name;
        if (state == State::HomeError) {
            EXPECT_EQ(text(child(root, "compactErrorText")), tr(errorKey.toLatin1()));
        }
    }

    // Without movies the stored section 0 shows as series.
    EXPECT_FALSE(child(root, "compactNavItem0"));
    // Section 1 is marked as current without any call to select it: the shell moves on from a
    // hidden section by itself.
    EXPECT_TRUE(child(root, "compactNavItem1")->property("current").toBool());
    EXPECT_EQ(text(child(child(root, "sectionPlaceholder"), "emptyTitle")), tr("nav_series"));
    EXPECT_EQ(text(child(child(root, "compactNavItem2"), "compactNavLabel")), tr("nav_tv"));
    EXPECT_EQ(text(child(child(root, "compactNavItem3"), "compactNavLabel")), tr("nav_settings"));
    shell.setUnreadSupport(true);
    qml->settle();
    // Every navigation item has a dot of its own, so it is looked up inside the item; only the one
    // on settings may show.
    EXPECT_TRUE(child(child(root, "compactNavItem3"), "compactUnreadDot")->isVisible());
    EXPECT_FALSE(child(child(root, "compactNavItem2"), "compactUnreadDot")->isVisible());
    EXPECT_TRUE(child(root, "compactSearch")->isVisible());
    shoot("compact_shell");

    QMetaObject::invokeMethod(child(root, "compactNavItem3"), "activated");
    qml->settle();
    EXPECT_EQ(shell.currentSection(), 3);
    EXPECT_FALSE(child(root, "compactSearch")->isVisible());
    EXPECT_EQ(child(root, "compactBody")->property("boundsBehavior").toInt(), 0);  // Flickable.StopAtBounds
    qml.reset();
}

TEST_P(Gallery, TilesRailAndSeriesElements) {
    // One scene holds many elements to save loading each alone. The failing picture points at a
    // local port where normally nothing listens, so it is refused quickly and needs no network.
    // Two names repeat on purpose, season1 and season2, once for each selector.
    QQuickItem *root = build(R"(
        Rectangle {
            color: Theme.app.background
            Row {
                x: 24; y: 24; spacing: 24
                ChannelTile { objectName: "channel"; width: 160; height: 120; name: "Kanal <b>1</b> HD"; logoUrl: "" }
                PosterTile { objectName: "poster"; width: 140; height: 210; title: "Poster"; progress: 1.3 }
                PosterTile { objectName: "bare"; width: 140; height: 210; title: "No progress" }
                PosterTile { objectName: "failedPoster"; width: 140; height: 210; title: "Failed"; artworkUrl: "http://127.0.0.1:1/cover.jpg" }
                DetailToggleButton { objectName: "toggle"; active: true; activeIcon: "favorite"; inactiveIcon: "favorite_border"; label: qsTr("nav_movies") }
                TvFocusScope { width: 200; height: 120; Column { spacing: 12
                    TvPillButton { objectName: "cancelPill"; focusId: "cancel"; rightId: "danger"; label: qsTr("button_cancel") }
                    TvDangerPillButton { objectName: "dangerPill"; focusId: "danger"; leftId: "cancel"; icon: "logout"; label: qsTr("dialog_logout_title") }
                } }
            }
            SideRail { objectName: "rail"; y: 280; width: 240; height: 300
                primaryEntries: [{ label: qsTr("nav_movies"), selected: true, icon: "movie" }, { label: qsTr("nav_series"), selected: false }] }
            Column { x: 270; y: 280; spacing: 12
                SeasonSelector { objectName: "seasons"; width: 400; seasons: [1, 2, 3]; selectedSeason: 2 }
                SeasonSelector { objectName: "noSeason"; width: 400; seasons: [1, 2]; selectedSeason: 9 }
                EpisodeTile { objectName: "episode"; width: 220; height: 170; title: "S1 E4"; current: true; progress: 0.4 }
            }
            SkeletonPosterGrid { objectName: "skeleton"; x: 700; y: 280; width: 360; height: 300; columns: 4 }
            ContentSliverGrid { objectName: "grid"; x: 700; width: 360; height: 260; itemCount: 40; columns: 4
                delegate: SkeletonBlock { width: GridView.view.cellW; height: GridView.view.cellW * 3 / 2 } }
        })", 1100, 600);
    ASSERT_TRUE(root);
    // The border is a grouped property, an object inside the item, so its colour takes two steps
    // to read.
    EXPECT_EQ(child(root, "channelBox")->property("border").value<QObject *>()->property("color").value<QColor>(), app().border);
    EXPECT_EQ(text(child(root, "channelName")), "Kanal <b>1</b> HD");
    // Channel names come from outside the program. As plain text the tags show as typed and are
    // not turned into formatting.
    EXPECT_EQ(child(root, "channelName")->property("textFormat").toInt(), int(Qt::PlainText));
    auto *poster = child(root, "poster");
    // A share of 1.3 is cut to 1, so the bar fills the tile's 140 and no more.
    EXPECT_DOUBLE_EQ(child(child(poster, "posterProgress"), "progressValue")->width(), 140);
    // A tile without a progress value hides its bar; it does not show an empty one.
    EXPECT_FALSE(child(child(root, "bare"), "posterProgress")->isVisible());
    // Without a picture the icon alone would name nothing: the title shows without a highlight.
    EXPECT_TRUE(child(poster, "artworkIconBox")->isVisible());
    // The overlay may still be fading in, so its opacity is awaited and not read once.
    EXPECT_TRUE(test::spinUntil([&] { return child(poster, "posterOverlay")->opacity() == 1; }, std::chrono::seconds(2)));
    // So does one whose picture failed to load.
    auto *failed = child(root, "failedPoster");
    // A refused connection is reported later, from the event loop, so the test has to keep it
    // running until the icon appears.
    ASSERT_TRUE(test::spinUntil([&] { return child(failed, "artworkIconBox")->isVisible(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(test::spinUntil([&] { return child(failed, "posterOverlay")->opacity() == 1; }, std::chrono::seconds(2)))
        << "a failed picture leaves a blank card";
    EXPECT_EQ(child(root, "toggle")->width(), 48);
    EXPECT_TRUE(child(root, "railDivider"));  // present without secondary entries
    EXPECT_EQ(color(child(root, "rail")), app().backgroundDeep);
    EXPECT_EQ(color(child(root, "season2")), qml->theme().scheme().primary);
    EXPECT_EQ(color(child(root, "season1")), qml->theme().scheme().surfaceContainerHighest);
    // Season 9 is not in the list, so neither button may be highlighted. The lookup goes through
    // noSeason because the other selector has buttons with the same names.
    for (const char *n : {"season1", "season2"})
        EXPECT_NE(color(child(child(root, "noSeason"), n)), qml->theme().scheme().primary);
    EXPECT_TRUE(child(root, "nowPlaying")->isVisible());
    EXPECT_EQ(color(child(root, "episodeTitle")), qml->theme().scheme().primary);
    int blocks = 0;
    // Counts by name, since the grid can have other child items; each match adds one.
    for (QQuickItem *c : child(root, "skeletonGrid")->childItems()) blocks += c->objectName() == "skeletonBlock";
    EXPECT_EQ(blocks, 9);
    auto *grid = child(root, "grid");
    // Four columns have three gaps of 16 between them: 360 - 48 - 48 leaves 264, which makes 66
    // for each.
    EXPECT_DOUBLE_EQ(grid->property("cellW").toDouble(), (360.0 - 48 - 3 * 16) / 4);
    // Forty tiles in four columns make ten rows, each tile 66 * 3 / 2 = 99 high, far more than the
    // 260 visible, so the grid has to scroll.
    EXPECT_GT(grid->property("contentHeight").toDouble(), grid->height());
    // The cancel pill takes the first focus; Right moves it to the danger pill.
    EXPECT_TRUE(child(root, "cancelPill")->property("focused").toBool());
    EXPECT_EQ(color(child(child(root, "cancelPill"), "pill")), qml->theme().scheme().primary);
    EXPECT_EQ(color(child(child(root, "cancelPill"), "pillLabel")), qml->theme().scheme().onPrimary);
    shoot("elements");
}

// Without artwork, or when it fails to load, a poster shows its title under a small icon, or a
// large icon alone when it has no title; the title (trimmed) is its only label. A title card
// announces the share watched in whole percent, and without a share only its title.
TEST_P(Gallery, PosterAndContinueWatchingCardsFallBackAndAnnounceTheirTitles) {
    // Covers three ways to a fallback: no address at all, a failed picture without a real title,
    // and a failed picture with one. The title of three spaces counts as none once it is trimmed.
    QQuickItem *root = build(R"(
        Rectangle {
            color: Theme.app.background
            Row {
                x: 24; y: 24; spacing: 12
                PosterCard { objectName: "titled"; width: 120; height: 180; imageUrl: ""; title: "  Ocean Tales "; fallbackIcon: "movie" }
                PosterCard { objectName: "brokenBare"; width: 120; height: 180; imageUrl: "http://127.0.0.1:9/none.jpg"; title: "   "; fallbackIcon: "tv" }
                PosterCard { objectName: "brokenTitled"; width: 120; height: 180; imageUrl: "http://127.0.0.1:9/gone.jpg"; title: "Ice"; fallbackIcon: "tv" }
                ContinueWatchingCard { objectName: "watched"; height: 200; title: "River Song"; progress: 0.426; imageUrl: "" }
                ContinueWatchingCard { objectName: "unwatched"; height: 200; title: "Storm"; imageUrl: "http://127.0.0.1:9/x.jpg" }
            }
        })", 900, 320);
    ASSERT_TRUE(root);
    // Both failures arrive from the event loop, in either order, so the test waits for the two
    // together. The card "titled" has no address and so nothing to wait for.
    ASSERT_TRUE(test::spinUntil([&] {
        return child(root, "brokenBare")->property("showingFallback").toBool() &&
               child(root, "brokenTitled")->property("showingFallback").toBool();
    })) << "a failed image did not give way to the fallback";
    qml->settle(100);

    struct Case {
        const char *name;
        bool titled;  // the small icon and the title, else the large icon alone
        QString label;
    };
    // The label is the trimmed title: "  Ocean Tales " becomes "Ocean Tales", while "   " becomes
    // empty and leads to the large icon.
    for (const Case &c : {Case{"titled", true, "Ocean Tales"}, Case{"brokenBare", false, ""}, Case{"brokenTitled", true, "Ice"}}) {
        SCOPED_TRACE(c.name);
        QQuickItem *card = child(root, c.name);
        EXPECT_TRUE(child(card, "posterCardFallback")->isVisible());
        EXPECT_EQ(child(card, "posterCardTitledIcon")->isVisible(), c.titled);
        // The two icons exclude each other; showing both, or neither, is wrong in every case.
        EXPECT_EQ(child(card, "posterCardIcon")->isVisible(), !c.titled);
        if (c.titled) {
            EXPECT_EQ(text(child(card, "posterCardTitle")), c.label);
        }
        EXPECT_EQ(test::accessibleName(card), c.label);
    }
    EXPECT_EQ(child(child(root, "titled"), "posterCardTitledIcon")->property("size").toDouble(), 28);
    EXPECT_EQ(child(child(root, "brokenBare"), "posterCardIcon")->property("size").toDouble(), 40);

    QQuickItem *watched = child(root, "watched");
    // The scene sets only the height, so this width is the card's own.
    EXPECT_EQ(watched->width(), 160);
    EXPECT_TRUE(child(watched, "continueCardProgress")->isVisible());
    EXPECT_EQ(child(watched, "continueCardProgress")->height(), 4);
    // 0.426 is 42.6 percent, announced as 43: the share is rounded, where cutting it off would
    // give 42.
    EXPECT_EQ(test::accessibleName(watched),
              qml->translations().tr("continue_watching_semantics", {{"title", "River Song"}, {"percent", "43"}}));
    QQuickItem *unwatched = child(root, "unwatched");
    ASSERT_TRUE(test::spinUntil([&] { return child(unwatched, "continueCardFallback")->isVisible(); }));
    EXPECT_FALSE(child(unwatched, "continueCardProgress")->isVisible());
    EXPECT_EQ(test::accessibleName(unwatched), "Storm");
    shoot("cards");
}

TEST(ArtworkSizing, DecodeWidthIsTwiceTheWidthWithinBounds) {
    // Widths that are zero, negative, infinite or not a number give no size at all. The others are
    // doubled and rounded up, then kept between 32 and 2048: 10 gives 20 and is raised to 32,
    // 150.2 gives 300.4 and becomes 301, 5000 gives 10000 and is cut to 2048.
    const std::vector<std::pair<double, std::optional<int>>> cases = {
        {0, std::nullopt}, {-3, std::nullopt}, {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt}, {10, 32}, {150.2, 301}, {5000, 2048}};
    for (const auto &[width, expected] : cases) EXPECT_EQ(decodeWidthFor(width), expected) << width;
    EXPECT_EQ(artworkChain("a", "a"), QStringList{"a"});  // the same alternative is not fetched twice
    EXPECT_EQ(artworkChain("a", "b"), (QStringList{"a", "b"}));
    // An empty address is left out, so the alternative moves to the front of the chain.
    EXPECT_EQ(artworkChain("", "b"), QStringList{"b"});
    EXPECT_TRUE(artworkChain("", "").isEmpty());
}

TEST_P(Gallery, StartupBannerCoversThenFadesForGood) {
    QQuickItem *root = build(R"(
        StartupBanner { objectName: "banner"; Rectangle { anchors.fill: parent; color: "green" } })", 300, 400);
    ASSERT_TRUE(root);
    EXPECT_EQ(child(root, "startupImage")->width(), 220);
    // Read right after loading, while the cover is still up. The wait below then gives the fade
    // time to finish.
    EXPECT_TRUE(child(root, "startupCover")->isVisible());
    qml->settle(800);
    EXPECT_FALSE(child(root, "startupCover")->isVisible());
    EXPECT_TRUE(root->property("done").toBool());
}

// The strips above every page: the offline banner follows the connectivity state (nothing while
// online, including at start), the storage notice shows its key's text once there is one.
TEST_P(Gallery, OfflineBannerAndStorageNotice) {
    auto interfaces = std::make_shared<test::ScriptedInterfaces>();
    // The probe always answers that the network is there and the interfaces are scripted, so the
    // machine's real connection has no say and the offline state comes only from what the test
    // publishes.
    auto monitor = std::make_shared<ConnectivityMonitor>([]() -> QCoro::Task<bool> { co_return true; }, interfaces);
    ConnectivityController connectivity(monitor);
    qml->engine().rootContext()->setContextProperty("testConnectivity", &connectivity);
    QQuickItem *root = build(R"(
        Item {
            property string notice: ""
            OfflineBanner { objectName: "banner"; width: parent.width; connectivity: testConnectivity }
            StorageNoticeStrip { objectName: "notice"; width: parent.width; y: 500; noticeKey: parent.notice }
        })");
    ASSERT_TRUE(root);
    auto *banner = child(root, "banner");
    auto *notice = child(root, "notice");
    qml->settle(300);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(notice->isVisible());

    // Published straight on the monitor's stream, past the probe. The controller and the banner
    // react through the event loop, hence the wait that follows.
    monitor->onlineStream().publish(false);
    qml->settle(300);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->height(), 22);
    EXPECT_EQ(banner->width(), 800);
    EXPECT_EQ(text(child(root, "offlineText")), tr("offline_banner_message"));
    // Guards the check above: if the key had no translation and were shown as it is, both sides
    // would be the same key and agree for the wrong reason.
    EXPECT_NE(tr("offline_banner_message"), "offline_banner_message");
    EXPECT_EQ(color(child(root, "offlineStrip")), qml->theme().scheme().error);

    // Changes the root's property, to which the strip's noticeKey is bound, so the strip has to
    // appear without a reload.
    root->setProperty("notice", "home_error_secure_storage_unavailable");
    qml->settle();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(text(child(root, "storageNoticeText")), tr("home_error_secure_storage_unavailable"));
    shoot("offline_and_storage_notice");

    monitor->onlineStream().publish(true);
    qml->settle(300);
    EXPECT_FALSE(banner->isVisible());
}

// Both themes in both languages give four runs of every Gallery test. The last argument names
// them, for example "dark_en_US"; GoogleTest accepts only letters, digits and underscores there,
// so a locale written with a hyphen would not do.
INSTANTIATE_TEST_SUITE_P(Looks, Gallery,
                         ::testing::Values(Look{"dark", "en_US"}, Look{"light", "en_US"}, Look{"dark", "de_DE"},
                                           Look{"light", "de_DE"}),
                         [](const auto &info) { return std::string(info.param.theme) + "_" + info.param.locale; });

}  // namespace
}  // namespace brevlin
