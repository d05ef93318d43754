// The category-visibility page offscreen, wide and compact, over the application's controller
// with scripted use cases: what it shows per state, and a switch that asks and shows the answer.
#include "app/collections/CategoryVisibilityPageController.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/router/RoutePage.h"
#include "tests/collections/Scripted.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/Coro.h"

#include <QDir>
#include <QQmlContext>
#include <QTest>
#include <gtest/gtest.h>

namespace brevlin::test {
namespace {

using namespace std::chrono_literals;
using VisibilityEntries = std::vector<CategoryVisibilityEntry>;
using VisibilityLoadCase = ScriptedUseCase<std::optional<AccountIdParams>, VisibilityEntries>;
using SaveCase = ScriptedUseCase<std::optional<CategoryVisibilitySaveParams>, CategoryVisibilityEntry>;

MediaCategory category(const char *id, const char *name) {
    return MediaCategory{Text(QString::fromLatin1(id)), Text(QString::fromLatin1(name))};
}

// The parameter is the name of a QML component. It serves as file name, as type name in the loaded
// snippet and as suffix of the screenshots, so each test runs once per layout.
class CategoryVisibilityPage : public ::testing::TestWithParam<const char *> {
protected:
    // The default answer holds one entry, which hides live category 12. A test that wants another
    // answer must replace it before open(), because opening the page starts the load.
    void SetUp() override {
        selection->withAccount = IptvAccount{.id = "acc-1"};
        load->reply = [](const auto &) {
            return Result<VisibilityEntries>::success({CategoryVisibilityEntry{"v", "u", "acc-1", StreamType::live, "12", false}});
        };
    }
    // Builds a fresh page controller over the shared visibility controller, wraps it in a route
    // page and shows the layout under test. Both layouts get the same 420 by 700 size, since the
    // component is chosen by name and not by width.
    QQuickItem *open() {
        page = std::make_shared<CategoryVisibilityPageController>(visibility, std::make_shared<AppLogger>(), router);
        const QString file = QString::fromLatin1(GetParam());
        routePage = std::make_unique<RoutePage>(routes::categoryVisibility,
                                                QUrl("qrc:/qt/qml/Brevlin/Collections/qml/" + file + ".qml"), page, QString(),
                                                200ms, 200ms, nullptr);
        // Must be set before the snippet is loaded, because its page binding reads testPage.
        harness.engine().rootContext()->setContextProperty("testPage", routePage.get());
        QQuickItem *root =
            harness.load("import QtQuick\nimport Brevlin.Collections\n" + file + " { page: testPage }", 420, 700);
        harness.settle(100);
        return root;
    }
    QList<QQuickItem *> rows(QQuickItem *root) {
        QList<QQuickItem *> out;
        collect(root, out);
        return out;
    }
    // Walks the tree depth first, so rows come out in child order. isVisible() also takes hidden
    // parents into account, so rows inside a hidden view are left out. Tests collect the rows
    // again after a change, since a view may replace its delegates.
    static void collect(QQuickItem *item, QList<QQuickItem *> &out) {
        for (QQuickItem *c : item->childItems()) {
            if (c->objectName() == QLatin1String("categoryRow") && c->isVisible()) out << c;
            collect(c, out);
        }
    }
    // Sends the click to the window at the item's centre in scene coordinates, so normal hit
    // testing decides who gets it. An item covered by another or outside the window would not
    // receive it.
    void click(QQuickItem *item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&harness.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        harness.settle(50);
    }
    // The layout name is part of the file name, so the two runs do not overwrite each other's
    // pictures. Without the environment variable they go to the temporary directory.
    void keepScreenshot(const char *name) {
        const QString dir = qEnvironmentVariable("BREVLIN_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(harness.grab().save(dir + "/category_visibility_" + name + "_" + GetParam() + ".png"));
    }

    QmlHarness harness;
    std::shared_ptr<VisibilityLoadCase> load = std::make_shared<VisibilityLoadCase>();
    std::shared_ptr<SaveCase> save = std::make_shared<SaveCase>();
    std::shared_ptr<ScriptedSelection> selection = std::make_shared<ScriptedSelection>();
    // Load, save and selection must be declared above this member, which is built from them. The
    // category source fills only the live list, which leaves the movie and series tabs empty, and
    // the event callback is left empty.
    std::shared_ptr<CategoryVisibilityController> visibility =
        std::make_shared<CategoryVisibilityController>(CategoryVisibilityController::Services{
            load, save,
            [](AccountCredentials) -> QCoro::Task<Result<CatalogCategories>> {
                CatalogCategories lists;
                lists.liveCategories = {category("12", "News"), category("13", "Sport")};
                co_return Result<CatalogCategories>::success(lists);
            },
            std::make_shared<AppLogger>(), {}, selection});
    std::shared_ptr<AppRouter> router = std::make_shared<AppRouter>(std::make_shared<AppLogger>());
    std::shared_ptr<CategoryVisibilityPageController> page;
    std::unique_ptr<RoutePage> routePage;
};

TEST_P(CategoryVisibilityPage, StartLoadsAndACheckRowShowsWhatTheStoreAnswered) {
    QQuickItem *root = open();
    ASSERT_TRUE(root);
    ASSERT_EQ(load->count(), 1u) << "the page's start loads";
    const bool wide = QString::fromLatin1(GetParam()) == QLatin1String("CategoryVisibilityScreen");
    // Comparing with wide checks both ways: the wide layout must show the title and the compact
    // one must not.
    EXPECT_EQ(shownTexts(root).contains(harness.translations().text("category_visibility_manage")), wide)
        << "the wide header's title";
    EXPECT_TRUE(child(root, "visibilityEmpty")->isVisible()) << "no movie categories";
    keepScreenshot("movies_empty");

    click(child(root, "chip_live"));
    auto shown = rows(root);
    // The store has an entry for 12 only. Rows come from the category list and entries merely
    // change their state, so 13 appears too and counts as visible.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_FALSE(shown[0]->property("visibleCategory").toBool()) << "12 is hidden";
    EXPECT_TRUE(shown[1]->property("visibleCategory").toBool());
    ASSERT_TRUE(child(shown[1], "checkBox"));
    keepScreenshot("live");

    // Tapping Sport's name turns it off at once; the store refuses and it comes back on.
    click(child(shown[1], "categoryName"));
    ASSERT_EQ(save->count(), 1u);
    EXPECT_EQ(*save->params(0), (CategoryVisibilitySaveParams{"acc-1", StreamType::live, "13", false}));
    // The save has no scripted reply and is still pending here, so the row shows the wanted state
    // before the store has answered.
    EXPECT_FALSE(rows(root)[1]->property("visibleCategory").toBool());
    save->fail(0, QStringLiteral("Failed to save category visibility"));
    harness.settle(50);
    EXPECT_TRUE(rows(root)[1]->property("visibleCategory").toBool());
    // Ticking the hidden News box asks once; the tick follows the state, not the click.
    click(child(rows(root)[0], "checkBox"));
    // Two in total means one new request: a click on the box must not also count as a click on the
    // row around it.
    ASSERT_EQ(save->count(), 2u);
    EXPECT_EQ(*save->params(1), (CategoryVisibilitySaveParams{"acc-1", StreamType::live, "12", true}));
    // Answers the last open request, so no save is left waiting when the fixture is torn down.
    save->fail(1, QStringLiteral("Failed to save category visibility"));
    harness.settle(50);
}

TEST_P(CategoryVisibilityPage, AFailedLoadShowsItsMessageAndNoRows) {
    load->reply = [](const auto &) { return Result<VisibilityEntries>::failure(Failure{"Failed to load category visibility"}); };
    QQuickItem *root = open();
    ASSERT_TRUE(root);
    auto *error = child(root, "visibilityError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), "Failed to load category visibility");
    EXPECT_TRUE(rows(root).isEmpty());
}

// A tab per kind the source has: a portal has no series, a playlist channels only, and a page
// that opens on a kind the source lacks shows the first it has.
TEST_P(CategoryVisibilityPage, OffersATabForEachKindTheSourceHas) {
    struct Case {
        AccountSourceType source;
        QStringList tabs;
    };
    const std::vector<Case> cases = {
        {AccountSourceType::xtream, {"movie", "series", "live"}},
        {AccountSourceType::stalker, {"movie", "live"}},
        {AccountSourceType::m3u, {"live"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(toName(c.source).toStdString());
        harness.load("import QtQuick\nItem {}");  // the last case's page goes before its controller
        // The visibility controller is shared by all cases, so the previous account's state is
        // cleared before the next account is selected.
        visibility->reset();
        IptvAccount account{.id = "acc-1"};
        account.credentials.sourceType = c.source;
        selection->withAccount = account;
        QQuickItem *root = open();
        ASSERT_TRUE(root);
        // Kinds are probed in a fixed order, so the result does not depend on the order of items
        // in the tree. A chip may be absent or just hidden; both count as no tab.
        QStringList shown;
        for (const char *type : {"movie", "series", "live"})
            if (auto *chip = child(root, (QByteArray("chip_") + type).constData()); chip && chip->isVisible()) shown << type;
        EXPECT_EQ(shown, c.tabs);
        EXPECT_EQ(page->selectedType(), c.tabs.first());
        // Series exists for the first source only. With the portal the selection stays on movie
        // and with the playlist on live.
        page->selectType(QStringLiteral("series"));
        EXPECT_EQ(page->selectedType(), c.tabs.contains("series") ? "series" : c.tabs.first()) << "a kind without a tab";
    }
}

// Escape goes back like on every other page, also while the window is not the active one (the
// application's lifecycle then marks the page inactive).
TEST_P(CategoryVisibilityPage, EscapeGoesBackWhileTheWindowIsInactive) {
    router->buildRouteTable();
    router->bindScreen(routes::contentDetail, {QUrl(), [&] {
                           return std::make_shared<ScreenController>(std::make_shared<AppLogger>(), router);
                       }});
    // Two pushed pages give the router something to go back from. The page under test is shown by
    // the harness and is not on this stack, so the depth alone tells whether Escape was handled.
    router->pushNamed(routes::contentDetail);
    router->pushNamed(routes::contentDetail);
    ASSERT_EQ(router->depth(), 2);
    QQuickItem *root = open();
    ASSERT_TRUE(root);
    page->setActive(false);
    // Key events go to the item with focus, so the page needs it before Escape is sent.
    root->forceActiveFocus();
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    harness.settle(50);
    // The compact page takes no Escape of its own: it reaches the navigator, as on every compact page.
    const bool wide = QString::fromLatin1(GetParam()) == QLatin1String("CategoryVisibilityScreen");
    // The wide page pops one entry, from 2 to 1. With the compact page nothing here handles the
    // key, and the depth stays 2.
    EXPECT_EQ(router->depth(), wide ? 1 : 2);
}

// The generator returns the component name as the test name suffix. GoogleTest accepts only
// letters, digits and underscores there, which limits how a further layout can be named.
INSTANTIATE_TEST_SUITE_P(Layouts, CategoryVisibilityPage,
                         ::testing::Values("CategoryVisibilityScreen", "CategoryVisibilityScreenCompact"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
}  // namespace brevlin::test
