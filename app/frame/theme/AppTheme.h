#pragma once
// The theme built from a variant: its colour scheme, the two palettes, the fifteen text styles
// in "Sora" and the looks of the standard components. A pure function of the variant.

#include "app/frame/theme/ThemeVariant.h"

#include <QFont>

namespace brevlin {

inline const QString kFontFamily = QStringLiteral("Sora");
inline const QString kIconFontFamily = QStringLiteral("Material Icons");

// A font in the program's family; every size or weight a screen sets goes through it.
QFont soraFont(double pixelSize, int weight, double letterSpacing = 0);

struct TextStyles {
    Q_GADGET
    QML_VALUE_TYPE(textStyles)
    Q_PROPERTY(QFont displayLarge MEMBER displayLarge)
    Q_PROPERTY(QFont displayMedium MEMBER displayMedium)
    Q_PROPERTY(QFont displaySmall MEMBER displaySmall)
    Q_PROPERTY(QFont headlineLarge MEMBER headlineLarge)
    Q_PROPERTY(QFont headlineMedium MEMBER headlineMedium)
    Q_PROPERTY(QFont headlineSmall MEMBER headlineSmall)
    Q_PROPERTY(QFont titleLarge MEMBER titleLarge)
    Q_PROPERTY(QFont titleMedium MEMBER titleMedium)
    Q_PROPERTY(QFont titleSmall MEMBER titleSmall)
    Q_PROPERTY(QFont bodyLarge MEMBER bodyLarge)
    Q_PROPERTY(QFont bodyMedium MEMBER bodyMedium)
    Q_PROPERTY(QFont bodySmall MEMBER bodySmall)
    Q_PROPERTY(QFont labelLarge MEMBER labelLarge)
    Q_PROPERTY(QFont labelMedium MEMBER labelMedium)
    Q_PROPERTY(QFont labelSmall MEMBER labelSmall)
    Q_PROPERTY(QColor color MEMBER color)

public:
    QFont displayLarge, displayMedium, displaySmall;
    QFont headlineLarge, headlineMedium, headlineSmall;
    QFont titleLarge, titleMedium, titleSmall;
    QFont bodyLarge, bodyMedium, bodySmall;
    QFont labelLarge, labelMedium, labelSmall;
    QColor color;  // body and display colour: the scheme's on-surface
    bool operator==(const TextStyles &) const = default;
};

struct ButtonLook {
    Q_GADGET
    QML_VALUE_TYPE(buttonLook)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor foreground MEMBER foreground)
    Q_PROPERTY(QColor disabledBackground MEMBER disabledBackground)
    Q_PROPERTY(QColor disabledForeground MEMBER disabledForeground)
    Q_PROPERTY(QColor borderColor MEMBER borderColor)
    Q_PROPERTY(int borderWidth MEMBER borderWidth)
    Q_PROPERTY(int elevation MEMBER elevation)
    Q_PROPERTY(int paddingH MEMBER paddingH)
    Q_PROPERTY(int paddingV MEMBER paddingV)
    Q_PROPERTY(int radius MEMBER radius)

public:
    // Transparent where the theme sets no colour: the control draws no fill of its own there.
    QColor background{Qt::transparent}, foreground, disabledBackground{Qt::transparent}, disabledForeground;
    QColor borderColor{Qt::transparent};
    int borderWidth = 0, elevation = 0, paddingH = 24, paddingV = 12, radius = 8;
    bool operator==(const ButtonLook &) const = default;
};

struct ComponentLooks {
    Q_GADGET
    QML_VALUE_TYPE(componentLooks)
    Q_PROPERTY(QColor appBarBackground MEMBER appBarBackground)
    Q_PROPERTY(QColor appBarForeground MEMBER appBarForeground)
    Q_PROPERTY(int appBarElevation MEMBER appBarElevation)
    Q_PROPERTY(QFont appBarTitle MEMBER appBarTitle)
    Q_PROPERTY(ButtonLook raisedButton MEMBER raisedButton)
    Q_PROPERTY(ButtonLook filledButton MEMBER filledButton)
    Q_PROPERTY(ButtonLook outlinedButton MEMBER outlinedButton)
    Q_PROPERTY(ButtonLook textButton MEMBER textButton)
    Q_PROPERTY(QColor inputFill MEMBER inputFill)
    Q_PROPERTY(QColor inputLabel MEMBER inputLabel)
    Q_PROPERTY(QColor inputOutline MEMBER inputOutline)
    Q_PROPERTY(QColor inputFocusedOutline MEMBER inputFocusedOutline)
    Q_PROPERTY(QColor inputErrorOutline MEMBER inputErrorOutline)
    Q_PROPERTY(QColor inputDisabledOutline MEMBER inputDisabledOutline)
    Q_PROPERTY(QColor cardFill MEMBER cardFill)
    Q_PROPERTY(QColor progressValue MEMBER progressValue)
    Q_PROPERTY(QColor progressTrack MEMBER progressTrack)
    Q_PROPERTY(QColor fabBackground MEMBER fabBackground)
    Q_PROPERTY(QColor fabForeground MEMBER fabForeground)
    Q_PROPERTY(QColor selectionFill MEMBER selectionFill)
    Q_PROPERTY(QColor divider MEMBER divider)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground)

public:
    QColor appBarBackground, appBarForeground;
    int appBarElevation = 2;
    QFont appBarTitle;
    ButtonLook raisedButton, filledButton, outlinedButton, textButton;
    QColor inputFill, inputLabel, inputOutline, inputFocusedOutline, inputErrorOutline, inputDisabledOutline;
    QColor cardFill, progressValue, progressTrack, fabBackground, fabForeground, selectionFill;
    QColor divider, pageBackground;
    // Fixed by the theme: inputs 16 x 12 inner spacing, radius 8; cards elevation 2, margin 8,
    // radius 12; switch overlay white at 12 % hovered and 16 % pressed.
    static constexpr int kInputPaddingH = 16, kInputPaddingV = 12, kInputRadius = 8;
    static constexpr int kCardElevation = 2, kCardMargin = 8, kCardRadius = 12;
    bool operator==(const ComponentLooks &) const = default;
};

struct AppTheme {
    QString variantId;
    ColorScheme scheme;  // resolved: every role set
    TextStyles text;
    ComponentLooks looks;
    StatusPalette statusPalette;
    AppPalette appPalette;
    bool operator==(const AppTheme &) const = default;
};

AppTheme buildAppTheme(const ThemeVariant &variant);

}  // namespace brevlin
