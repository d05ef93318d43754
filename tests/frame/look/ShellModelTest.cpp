// The shells' sections as QML reads them: the list models by role name, rows that follow the
// catalogue but not the selection, and a section table whose keys and icons all exist.
#include "app/frame/elements/Icons.h"
#include "app/frame/shell/HomeShellModel.h"
#include "tests/frame/look/QmlHarness.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

// A role's values down the rows, looked up by its name as a delegate's required property is.
QVariantList column(QAbstractItemModel *model, const QByteArray &role) {
    const int id = model->roleNames().key(role, -1);
    EXPECT_NE(id, -1) << role.toStdString();
    QVariantList values;
    for (int row = 0; row < model->rowCount(); ++row) values.push_back(model->data(model->index(row, 0), id));
    return values;
}

TEST(HomeShellModelTest, SectionListsFollowTheCatalogueAndLiveOnAcrossSelections) {
    HomeShellModel shell;
    EXPECT_EQ(column(shell.sections(), "key"), (QVariantList{"movies", "series", "tvChannels", "settings"}));
    EXPECT_EQ(column(shell.topBarTabs(), "section"), (QVariantList{0, 1, 2}));

    int resets = 0;
    QObject::connect(shell.sections(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    shell.selectHomeSection(1);
    shell.setUnreadSupport(true);
    shell.setContent(HomeShellModel::HomeState::HomeLoading);
    EXPECT_EQ(resets, 0);  // same rows: delegates keep their focus and animations

    shell.setContent(HomeShellModel::HomeState::HomeLoaded, CatalogPresence{false, true});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(column(shell.sections(), "section"), (QVariantList{1, 2, 3}));
    EXPECT_EQ(column(shell.sections(), "isSettings"), (QVariantList{false, false, true}));
    EXPECT_EQ(column(shell.sections(), "navLabelKey"), (QVariantList{"nav_series", "nav_tv", "nav_settings"}));
    EXPECT_EQ(column(shell.topBarTabs(), "tabLabelKey"), (QVariantList{"desktop_tab_series", "desktop_tab_tv_channels"}));
    EXPECT_EQ(shell.current().key(), "series");

    // A shortcut picks its section whether visible or not (an invisible one lands on the first).
    shell.setContent(HomeShellModel::HomeState::HomeLoaded, CatalogPresence{false, false});
    EXPECT_TRUE(shell.selectTabByShortcut(Qt::Key_1));
    EXPECT_EQ(shell.currentSection(), 2);
    EXPECT_FALSE(shell.selectTabByShortcut(Qt::Key_4));
}

TEST(HomeShellModelTest, EverySectionsKeysAreTranslatedAndItsIconExists) {
    test::QmlHarness qml;
    HomeShellModel shell;  // not loaded: every section
    QAbstractItemModel *sections = shell.sections();
    ASSERT_EQ(sections->rowCount(), 4);
    for (const QByteArray role : {"tabLabelKey", "navLabelKey", "hintKey"})
        for (const QVariant &key : column(sections, role)) {
            if (role == "hintKey" && key.toString().isEmpty()) continue;  // settings has no search
            EXPECT_TRUE(qml.translations().hasKey(key.toString())) << key.toString().toStdString();
        }
    for (const QVariant &icon : column(sections, "icon"))
        EXPECT_FALSE(Icons::glyph(icon.toString()).isEmpty()) << icon.toString().toStdString();
    EXPECT_EQ(column(sections, "hintKey").back(), "");

    // Numbers outside the table count as movies.
    for (int outside : {-1, 4}) EXPECT_EQ(HomeSection(outside).key(), "movies") << outside;
}

}  // namespace
}  // namespace brevlin
