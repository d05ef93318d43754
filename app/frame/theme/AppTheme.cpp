/*
 * Turns a theme variant into the finished theme that screens draw from. buildAppTheme resolves the
 * variant's scheme first, derives the text styles and component looks from that resolved copy, and
 * takes both palettes over unchanged. It keeps no state, so a cross-fade can call it again at each
 * step with a blended variant.
 */
#include "app/frame/theme/AppTheme.h"

namespace brevlin {

// QFont takes whole pixels, so the size is rounded: 13.5 gives 14, 13.4 gives 13. Letter spacing
// is in pixels and may be negative, which tightens the text; 0 leaves the font's own spacing
// alone.
QFont soraFont(double pixelSize, int weight, double letterSpacing) {
    QFont font(kFontFamily);
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

namespace {
TextStyles textStyles(const QColor &color) {
    TextStyles t;
    t.displayLarge = soraFont(32, 700, -0.5);
    t.displayMedium = soraFont(28, 700, -0.25);
    t.displaySmall = soraFont(24, 700);
    t.headlineLarge = soraFont(22, 600);
    t.headlineMedium = soraFont(20, 600, 0.15);
    t.headlineSmall = soraFont(18, 600, 0.15);
    t.titleLarge = soraFont(16, 600, 0.15);
    t.titleMedium = soraFont(14, 600, 0.1);
    t.titleSmall = soraFont(12, 600, 0.1);
    t.bodyLarge = soraFont(16, 500, 0.5);
    t.bodyMedium = soraFont(14, 500, 0.25);
    t.bodySmall = soraFont(12, 500, 0.4);
    t.labelLarge = soraFont(14, 500, 0.1);
    t.labelMedium = soraFont(12, 500, 0.5);
    t.labelSmall = soraFont(10, 500, 0.5);
    t.color = color;
    return t;
}

// Border and radius keep the ButtonLook defaults (no border, radius 8), so a button that needs a
// border sets it afterwards, as the outlined one does.
ButtonLook button(QColor background, QColor foreground, QColor disabledBackground, int elevation,
                  int paddingH, int paddingV) {
    ButtonLook b;
    b.background = background;
    b.foreground = foreground;
    b.disabledBackground = disabledBackground;
    b.disabledForeground = QColor::fromRgba(0xFF9E9E9E);
    b.elevation = elevation;
    b.paddingH = paddingH;
    b.paddingV = paddingV;
    return b;
}
}  // namespace

AppTheme buildAppTheme(const ThemeVariant &variant) {
    // Resolved before anything is read, because the looks below use roles a variant may leave
    // unset, such as surfaceContainer and outlineVariant.
    const ColorScheme s = variant.scheme.resolved();
    const bool dark = s.dark;
    AppTheme theme;
    theme.variantId = variant.id;
    theme.scheme = s;
    theme.text = textStyles(s.onSurface);

    ComponentLooks &l = theme.looks;
    // A dark scheme keeps the bar in the surface colour; a light one paints it in the primary
    // colour with white text.
    l.appBarBackground = dark ? s.surface : s.primary;
    l.appBarForeground = dark ? s.onSurface : QColor(Qt::white);
    l.appBarElevation = 2;
    l.appBarTitle = soraFont(20, 600, 0.15);

    // QColor built from a plain number ignores the top byte and is opaque; a translucent colour
    // would need fromRgba.
    const QColor white(Qt::white), disabledGrey(0xFFBDBDBD), none(Qt::transparent);
    l.raisedButton = button(s.primary, white, disabledGrey, 2, 24, 12);
    l.filledButton = button(s.primary, white, disabledGrey, 0, 24, 12);
    l.outlinedButton = button(none, s.primary, none, 0, 24, 12);
    l.outlinedButton.borderColor = s.primary;
    l.outlinedButton.borderWidth = 1;
    l.textButton = button(none, s.primary, none, 0, 16, 8);

    l.inputFill = s.surfaceContainerHighest;
    l.inputLabel = s.onSurfaceVariant;
    l.inputOutline = s.outlineVariant;
    l.inputFocusedOutline = s.primary;
    l.inputErrorOutline = s.error;
    l.inputDisabledOutline = disabledGrey;
    l.cardFill = s.surfaceContainer;
    l.progressValue = s.primary;
    l.progressTrack = s.surfaceContainerHighest;
    l.fabBackground = s.primary;
    l.fabForeground = white;
    l.selectionFill = s.primary;
    l.divider = s.outlineVariant;
    l.pageBackground = s.surface;

    // The theme carries the status palette first, then the copy with both palettes is the result.
    theme.statusPalette = variant.statusPalette;
    theme.appPalette = variant.appPalette;
    return theme;
}

}  // namespace brevlin
