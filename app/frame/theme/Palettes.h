/*
 * Holds the colours of the two palettes as plain values that QML can read as gadgets. The
 * Q_PROPERTY lists do double duty: QML binds to them, and lerp finds the colours to blend through
 * them. A new colour therefore needs both a field and a property. The light variant starts from
 * these defaults and overrides part of them, so a value changed here can show in both themes.
 */
#pragma once
// The program's two palettes. Both are immutable values that screens read through the theme;
// their constant defaults are the dark look, and a screen built with no theme still gets them.

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

// Linear interpolation of each channel (alpha, red, green, blue) at t.
QColor lerpColor(const QColor &a, const QColor &b, double t);

struct AppPalette {
    // Q_GADGET leaves the class in a private section, hence the explicit public before the fields.
    Q_GADGET
    QML_VALUE_TYPE(appPalette)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor surfaceRaised MEMBER surfaceRaised)
    Q_PROPERTY(QColor backgroundDeep MEMBER backgroundDeep)
    Q_PROPERTY(QColor border MEMBER border)
    Q_PROPERTY(QColor accent MEMBER accent)
    Q_PROPERTY(QColor onAccent MEMBER onAccent)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary)
    Q_PROPERTY(QColor textMuted MEMBER textMuted)
    Q_PROPERTY(QColor shadow MEMBER shadow)

public:
    // Values are 0xAARRGGBB. This one, surface and surfaceRaised repeat surface, surfaceContainer
    // and surfaceContainerHighest of the dark scheme; nothing links them, so change them together
    // to keep them equal.
    QColor background = QColor::fromRgba(0xFF1A1A1D);
    QColor surface = QColor::fromRgba(0xFF242428);
    QColor surfaceRaised = QColor::fromRgba(0xFF2E2E33);
    QColor backgroundDeep = QColor::fromRgba(0xFF141416);
    QColor border = QColor::fromRgba(0xFF33333A);
    // The light variant does not override accent, onAccent or shadow, so these three serve both
    // themes. The accent also equals the primary colour of both schemes.
    QColor accent = QColor::fromRgba(0xFFF2660B);
    QColor onAccent = QColor::fromRgba(0xFFFFFFFF);
    QColor textPrimary = QColor::fromRgba(0xFFECECEF);
    QColor textSecondary = QColor::fromRgba(0xFFA8A8B0);
    QColor textMuted = QColor::fromRgba(0xFF6B6B73);
    QColor shadow = QColor::fromRgba(0xFF000000);

    // The shared constant default; lookups never allocate another.
    static const AppPalette &defaults();
    // With `other` absent the receiver comes back unchanged.
    AppPalette lerp(const AppPalette *other, double t) const;
    // Memberwise, so an added field is compared without further code.
    bool operator==(const AppPalette &) const = default;
};

struct StatusPalette {
    Q_GADGET
    QML_VALUE_TYPE(statusPalette)
    Q_PROPERTY(QColor videoBackground MEMBER videoBackground)
    Q_PROPERTY(QColor videoForeground MEMBER videoForeground)
    Q_PROPERTY(QColor videoForegroundMuted MEMBER videoForegroundMuted)
    Q_PROPERTY(QColor placeholder MEMBER placeholder)
    Q_PROPERTY(QColor placeholderIcon MEMBER placeholderIcon)
    Q_PROPERTY(QColor surfaceAlt MEMBER surfaceAlt)
    Q_PROPERTY(QColor success MEMBER success)
    Q_PROPERTY(QColor info MEMBER info)
    Q_PROPERTY(QColor warning MEMBER warning)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor amber MEMBER amber)
    Q_PROPERTY(QColor panel MEMBER panel)
    Q_PROPERTY(QColor panelRaised MEMBER panelRaised)
    Q_PROPERTY(QColor panelBorder MEMBER panelBorder)

public:
    // The three video colours are the same in the light variant, as are success, info, warning,
    // error and amber below.
    QColor videoBackground = QColor::fromRgba(0xFF000000);
    QColor videoForeground = QColor::fromRgba(0xFFFFFFFF);
    // White at 0xB3 = 179 of 255, about 70 % opaque. It needs fromRgba, since QColor's plain
    // number constructor would drop the alpha.
    QColor videoForegroundMuted = QColor::fromRgba(0xB3FFFFFF);
    QColor placeholder = QColor::fromRgba(0xFF242428);
    QColor placeholderIcon = QColor::fromRgba(0xFF6B6B73);
    QColor surfaceAlt = QColor::fromRgba(0xFF242428);
    QColor success = QColor::fromRgba(0xFF4CAF50);
    QColor info = QColor::fromRgba(0xFF2196F3);
    QColor warning = QColor::fromRgba(0xFFFFB300);
    QColor error = QColor::fromRgba(0xFFE53935);
    QColor amber = QColor::fromRgba(0xFFFFC107);
    // The three panel colours equal surface, surfaceRaised and border of AppPalette, here and in
    // the light variant.
    QColor panel = QColor::fromRgba(0xFF242428);
    QColor panelRaised = QColor::fromRgba(0xFF2E2E33);
    QColor panelBorder = QColor::fromRgba(0xFF33333A);

    static const StatusPalette &defaults();
    StatusPalette lerp(const StatusPalette *other, double t) const;
    bool operator==(const StatusPalette &) const = default;
};

}  // namespace brevlin
