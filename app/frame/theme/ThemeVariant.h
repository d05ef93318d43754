#pragma once
// A theme variant: what the settings' theme choice hands the theme builder. The variants'
// values belong to the settings; the two here are the program's dark and light looks until the
// settings supply their own.

#include "app/frame/theme/Palettes.h"

#include <QColor>
#include <QObject>
#include <QString>

namespace brevlin {

// The colour-scheme roles the theme and the shared elements read. An invalid colour is an empty
// role; `ColorScheme::resolved` fills it from its fallback.
struct ColorScheme {
    Q_GADGET
    QML_VALUE_TYPE(colorScheme)
    Q_PROPERTY(bool dark MEMBER dark)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant)
    Q_PROPERTY(QColor onBackground MEMBER onBackground)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor scrim MEMBER scrim)
    Q_PROPERTY(QColor shadow MEMBER shadow)

public:
    bool dark = true;
    QColor primary, onPrimary, surface, onSurface;
    QColor surfaceContainer, surfaceContainerHighest, onSurfaceVariant, outlineVariant, onBackground;
    QColor error, onError, scrim, shadow;

    // Every role set: surface containers fall back to surface, the on-surface variant to
    // on-surface, the outline variant to on-background (else on-surface), scrim and shadow to black.
    ColorScheme resolved() const;
    ColorScheme lerp(const ColorScheme &other, double t) const;
    bool operator==(const ColorScheme &) const = default;
};

struct ThemeVariant {
    QString id;        // "dark" or "light"
    QString labelKey;  // "settings_theme_dark"
    ColorScheme scheme;
    StatusPalette statusPalette;
    AppPalette appPalette;
    bool operator==(const ThemeVariant &) const = default;
};

const ThemeVariant &darkThemeVariant();
const ThemeVariant &lightThemeVariant();

}  // namespace brevlin
