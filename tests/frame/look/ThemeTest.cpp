// The palettes, the theme builder and the cross-fade of the QML theme.
#include "app/frame/theme/AppTheme.h"
#include "app/frame/theme/Theme.h"
#include "tests/frame/look/QmlHarness.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

// Checks theme colours at three levels: palette values and their interpolation, the AppTheme built
// from a variant, and QML items bound to the live theme. The first two are plain value
// comparisons. The QML tests load a snippet into a QmlHarness, switch the variant, let the event
// loop run, then read properties or grabbed pixels. Most expected colours are read from
// darkThemeVariant and lightThemeVariant, so only tests with literal colours tie themselves to
// particular values.
QString hex(const QColor &c) { return c.name(QColor::HexArgb).toUpper(); }

// Reads the properties through the meta object, so they come out in declaration order and a
// property added to a palette appears here by itself. P must be a gadget whose own properties are
// all colours, since value<QColor>() turns an unrelated type into a default colour instead of
// failing.
template <typename P>
std::vector<std::pair<QString, QString>> fields(const P &palette) {
    std::vector<std::pair<QString, QString>> out;
    const QMetaObject &meta = P::staticMetaObject;
    // Starting at propertyOffset leaves out properties inherited from a base gadget.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        out.emplace_back(meta.property(i).name(), hex(meta.property(i).readOnGadget(&palette).template value<QColor>()));
    return out;
}

// The pairs are compared as ordered lists, so a renamed, moved, missing or extra property fails as
// well as a changed colour. Strings are #AARRGGBB in upper case, as hex writes them: #B3FFFFFF is
// white with alpha 179 of 255, about 70 %.
TEST(Palettes, DefaultsAreTheDarkLookInFieldOrder) {
    const std::vector<std::pair<QString, QString>> app = {
        {"background", "#FF1A1A1D"}, {"surface", "#FF242428"},   {"surfaceRaised", "#FF2E2E33"},
        {"backgroundDeep", "#FF141416"}, {"border", "#FF33333A"}, {"accent", "#FFF2660B"},
        {"onAccent", "#FFFFFFFF"},  {"textPrimary", "#FFECECEF"}, {"textSecondary", "#FFA8A8B0"},
        {"textMuted", "#FF6B6B73"}, {"shadow", "#FF000000"}};
    EXPECT_EQ(fields(AppPalette::defaults()), app);
    const std::vector<std::pair<QString, QString>> status = {
        {"videoBackground", "#FF000000"}, {"videoForeground", "#FFFFFFFF"}, {"videoForegroundMuted", "#B3FFFFFF"},
        {"placeholder", "#FF242428"},     {"placeholderIcon", "#FF6B6B73"}, {"surfaceAlt", "#FF242428"},
        {"success", "#FF4CAF50"},         {"info", "#FF2196F3"},            {"warning", "#FFFFB300"},
        {"error", "#FFE53935"},           {"amber", "#FFFFC107"},           {"panel", "#FF242428"},
        {"panelRaised", "#FF2E2E33"},     {"panelBorder", "#FF33333A"}};
    EXPECT_EQ(fields(StatusPalette::defaults()), status);
    // Equal addresses mean that defaults() hands out one shared object instead of building a
    // palette at each call.
    EXPECT_EQ(&AppPalette::defaults(), &AppPalette::defaults());
}

// The other palette is passed by pointer, and null means there is none: the result is then the
// receiver, whatever the position.
TEST(Palettes, LerpInterpolatesEveryChannelAndKeepsTheReceiverWithoutAnOther) {
    const AppPalette dark = darkThemeVariant().appPalette;
    const AppPalette light = lightThemeVariant().appPalette;
    // Both ends must match exactly, not nearly, so that a finished fade leaves no rounding
    // difference behind.
    EXPECT_EQ(dark.lerp(&light, 0), dark);
    EXPECT_EQ(dark.lerp(&light, 1), light);
    EXPECT_EQ(dark.lerp(nullptr, 0.7), dark);
    const AppPalette half = dark.lerp(&light, 0.5);
    EXPECT_EQ(hex(half.background), hex(lerpColor(dark.background, light.background, 0.5)));
    // Halfway, alpha and red are 255 / 2 = 127.5, rounded up to 0x80, green is 128 / 2 = 0x40 and
    // blue stays 0. Channels are mixed without weighting by alpha; premultiplied mixing would keep
    // red at 0xFF here.
    EXPECT_EQ(hex(lerpColor(QColor::fromRgba(0x00000000u), QColor::fromRgba(0xFFFF8000u), 0.5)), "#80804000");

    const StatusPalette s = StatusPalette::defaults();
    StatusPalette other = s;
    other.videoForegroundMuted = QColor::fromRgba(0x00FFFFFFu);  // alpha takes part too
    EXPECT_EQ(s.lerp(&other, 1).videoForegroundMuted.alpha(), 0);
    EXPECT_EQ(s.lerp(nullptr, 1), s);
}

TEST(ThemeBuilder, TextStylesAreSoraWithTheTableSizesWeightsAndSpacing) {
    const AppTheme theme = buildAppTheme(darkThemeVariant());
    // Expected values of one text style: size in pixels, weight on the 100 to 900 scale, letter
    // spacing in pixels.
    struct Row { QFont font; int size; int weight; double spacing; };
    const std::vector<Row> rows = {
        {theme.text.displayLarge, 32, 700, -0.5}, {theme.text.displayMedium, 28, 700, -0.25},
        {theme.text.displaySmall, 24, 700, 0},    {theme.text.headlineLarge, 22, 600, 0},
        {theme.text.headlineMedium, 20, 600, 0.15}, {theme.text.headlineSmall, 18, 600, 0.15},
        {theme.text.titleLarge, 16, 600, 0.15},   {theme.text.titleMedium, 14, 600, 0.1},
        {theme.text.titleSmall, 12, 600, 0.1},    {theme.text.bodyLarge, 16, 500, 0.5},
        {theme.text.bodyMedium, 14, 500, 0.25},   {theme.text.bodySmall, 12, 500, 0.4},
        {theme.text.labelLarge, 14, 500, 0.1},    {theme.text.labelMedium, 12, 500, 0.5},
        {theme.text.labelSmall, 10, 500, 0.5}};
    for (const Row &row : rows) {
        // family() gives back the name that was asked for, even if no such font is installed.
        EXPECT_EQ(row.font.family(), "Sora");
        EXPECT_EQ(row.font.pixelSize(), row.size);
        EXPECT_EQ(int(row.font.weight()), row.weight);
        // A spacing of 0.15 is 9.6 steps of 1/64, so it can only be stored as a neighbouring step
        // and an exact comparison would fail.
        EXPECT_NEAR(row.font.letterSpacing(), row.spacing, 1.0 / 64);  // QFont keeps 1/64 pixel steps
    }
    EXPECT_EQ(theme.text.color, darkThemeVariant().scheme.onSurface);
    // The installed family really is Sora, so the text styles do not silently fall back.
    EXPECT_EQ(QFontInfo(theme.text.bodyMedium).family(), "Sora");
}

// Both variants are built because their app bars take different roles: primary with white text in
// light, surface with onSurface in dark. Testing one alone would not reveal a builder that applies
// the same choice to both.
TEST(ThemeBuilder, AppBarAndButtonsFollowTheVariant) {
    const AppTheme light = buildAppTheme(lightThemeVariant());
    EXPECT_EQ(light.looks.appBarBackground, lightThemeVariant().scheme.primary);
    EXPECT_EQ(light.looks.appBarForeground, QColor(Qt::white));
    const AppTheme dark = buildAppTheme(darkThemeVariant());
    EXPECT_EQ(dark.looks.appBarBackground, darkThemeVariant().scheme.surface);
    EXPECT_EQ(dark.looks.appBarForeground, darkThemeVariant().scheme.onSurface);
    EXPECT_EQ(dark.looks.appBarTitle.pixelSize(), 20);
    EXPECT_EQ(dark.looks.filledButton.disabledBackground, QColor::fromRgba(0xFFBDBDBD));
    EXPECT_EQ(dark.looks.raisedButton.elevation, 2);
    EXPECT_EQ(dark.looks.textButton.paddingH, 16);
    EXPECT_EQ(dark.looks.outlinedButton.borderColor, darkThemeVariant().scheme.primary);
    // The builder must pass the variant's two palettes through unchanged.
    EXPECT_EQ(light.appPalette, lightThemeVariant().appPalette);
    EXPECT_EQ(light.statusPalette, lightThemeVariant().statusPalette);
}

TEST(ThemeBuilder, EmptySchemeRolesTakeTheirFallbacks) {
    ThemeVariant v = darkThemeVariant();
    // A default QColor is invalid, which differs from black and from transparent; that is how a
    // role counts as empty here.
    v.scheme.surfaceContainer = v.scheme.surfaceContainerHighest = v.scheme.onSurfaceVariant = QColor();
    v.scheme.outlineVariant = v.scheme.scrim = QColor();
    // A colour found nowhere else in the test shows that outlineVariant falls back to
    // onBackground, even if the variant gives onBackground the same colour as another role.
    v.scheme.onBackground = QColor::fromRgba(0xFF123456);
    const ColorScheme s = buildAppTheme(v).scheme;
    EXPECT_EQ(s.surfaceContainer, v.scheme.surface);
    EXPECT_EQ(s.surfaceContainerHighest, v.scheme.surface);
    EXPECT_EQ(s.onSurfaceVariant, v.scheme.onSurface);
    EXPECT_EQ(s.outlineVariant, QColor::fromRgba(0xFF123456));
    EXPECT_EQ(s.scrim, QColor(Qt::black));
}

TEST(ThemeCrossFade, AChangeFadesLinearlyOver200Ms) {
    test::QmlHarness qml;
    QQuickItem *root = qml.load(R"(
        import QtQuick
        import Brevlin.Frame
        Rectangle { objectName: "page"; color: Theme.app.background })");
    ASSERT_TRUE(root);
    const QColor from = darkThemeVariant().appPalette.background;
    const QColor to = lightThemeVariant().appPalette.background;
    EXPECT_EQ(root->property("color").value<QColor>(), from);

    QElapsedTimer clock;
    clock.start();
    qml.theme().setVariantId("light");
    // The fade must already be reported when setVariantId returns, before the event loop has run.
    EXPECT_TRUE(qml.theme().crossFading());
    // About halfway through the 200 ms, so the colour has to lie strictly between the two ends.
    qml.settle(100);
    const QColor mid = root->property("color").value<QColor>();
    EXPECT_NE(mid, from);
    EXPECT_NE(mid, to);
    // Red alone serves as the measure of progress. The two bounds rely on the light background
    // having more red than the dark one.
    EXPECT_GT(mid.red(), from.red());
    EXPECT_LT(mid.red(), to.red());
    // Together with the first wait this makes 300 ms, past the end of the fade, so the colour must
    // now equal the target exactly.
    qml.settle(200);
    EXPECT_FALSE(qml.theme().crossFading());
    EXPECT_EQ(root->property("color").value<QColor>(), to);
    EXPECT_TRUE(qml.theme().variantId() == "light");
    EXPECT_FALSE(qml.theme().dark());
}

// Menus and tooltips are the toolkit's own controls: they follow the theme through the palette,
// in both variants and after a change.
TEST(ThemeToolkitControls, TooltipsAndMenusTakeTheThemeColours) {
    test::QmlHarness qml;
    // The control copies its inherited palette into ordinary properties, which the test can read
    // by name. Reading Theme directly would not show whether the colours reached the toolkit's
    // palette.
    QQuickItem *root = qml.load(R"(
        import QtQuick
        import QtQuick.Controls
        import Brevlin.Frame
        Control {
            objectName: "control"
            readonly property color tipBase: palette.toolTipBase
            readonly property color tipText: palette.toolTipText
            readonly property color menuBase: palette.window
            readonly property color menuText: palette.windowText
        })");
    ASSERT_TRUE(root);
    // One harness serves both passes, so the second also covers a change of variant on a control
    // that already exists.
    for (const QString &variant : {QStringLiteral("dark"), QStringLiteral("light")}) {
        qml.setTheme(variant);
        // Longer than the 200 ms fade, so the colours compared below are final ones.
        qml.settle(300);
        const AppPalette &p = variant == "dark" ? darkThemeVariant().appPalette : lightThemeVariant().appPalette;
        SCOPED_TRACE(variant.toStdString());
        EXPECT_EQ(root->property("tipBase").value<QColor>(), p.surfaceRaised);
        EXPECT_EQ(root->property("tipText").value<QColor>(), p.textPrimary);
        EXPECT_EQ(root->property("menuBase").value<QColor>(), p.surface);
        EXPECT_EQ(root->property("menuText").value<QColor>(), p.textPrimary);
    }
}

// A control's tooltip is drawn on the theme's raised surface in the theme's text colour, not in
// the platform's tooltip yellow, in both variants.
TEST(ThemeToolkitControls, AHoveredControlsTooltipIsDrawnOnTheRaisedSurface) {
    test::QmlHarness qml;
    QQuickItem *root = qml.load(R"(
        import QtQuick
        import Brevlin.Frame
        Rectangle {
            color: Theme.app.background
            DetailToggleButton { objectName: "toggle"; x: 40; y: 120; label: "Add to favourites"; inactiveIcon: "favorite_border" }
        })", 400, 200);
    ASSERT_TRUE(root);
    auto *toggle = test::child<QQuickItem>(root, "toggle");
    ASSERT_TRUE(toggle);
    // The point (24, 24) is in the button's own coordinates; with the page at the window's origin
    // it is (64, 144) in the window. The pointer does not move again, so the tooltip has to stay
    // open through both variants.
    QTest::mouseMove(&qml.window(), toggle->mapToScene(QPointF(24, 24)).toPoint());
    // Leaves time for the hover to register and the tooltip to open.
    qml.settle(800);
    for (const QString &variant : {QStringLiteral("dark"), QStringLiteral("light")}) {
        SCOPED_TRACE(variant.toStdString());
        qml.setTheme(variant);
        qml.settle(200);
        // Searched from the window's content item because Qt Quick Controls show popups in the
        // window's overlay, outside the page's own item tree.
        auto *face = test::child<QQuickItem>(qml.window().contentItem(), "toolTipFace");
        ASSERT_TRUE(face && face->isVisible()) << "no tooltip shown";
        const QRectF tip = face->mapRectToScene(QRectF(0, 0, face->width(), face->height()));
        const QImage shot = qml.grab();
        // Item geometry is in logical units and the grabbed image in device pixels: at a ratio of
        // 2, the point (50, 30) is read from pixel (100, 60).
        const qreal dpr = shot.devicePixelRatio();
        const AppPalette &p = (variant == "dark" ? darkThemeVariant() : lightThemeVariant()).appPalette;
        // The three channel differences are added up: 7 on each gives 21 and passes, 8 on each
        // gives 24 and does not.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        int surface = 0, all = 0;
        // Samples every second unit, 2 units in from the edges to keep the outline out. The count
        // of all samples goes up in the inner loop's step, so it includes those that do not match.
        for (qreal x = tip.left() + 2; x < tip.right() - 2; x += 2)
            for (qreal y = tip.top() + 2; y < tip.bottom() - 2; y += 2, ++all)
                if (near(shot.pixelColor(QPointF(x * dpr, y * dpr).toPoint()), p.surfaceRaised)) ++surface;
        // The text covers part of the face, so a majority is asked for, not every sample. A face
        // too small to be sampled fails too, as 0 is not greater than 0.
        EXPECT_GT(surface, all / 2) << "the tooltip's face is not the raised surface";
        EXPECT_EQ(test::child<QQuickItem>(qml.window().contentItem(), "toolTipText")->property("color").value<QColor>(), p.textPrimary);
        qml.saveShot("theme", "tooltip-" + variant);
    }
}

}  // namespace
}  // namespace brevlin
