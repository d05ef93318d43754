/*
 * Defines the dark and light variants and the two operations on their colour schemes. resolved
 * fills roles that a variant left unset from related ones, and lerp blends two schemes after
 * resolving both. The variants are built once, on first use, and shared by reference until the
 * program ends; Theme copies them and picks between them by id.
 */
#include "app/frame/theme/ThemeVariant.h"

#include <QMetaProperty>

namespace brevlin {

namespace {
// Unset means an invalid QColor. Transparent is a valid colour and is kept.
QColor orElse(const QColor &role, const QColor &fallback) { return role.isValid() ? role : fallback; }
}  // namespace

ColorScheme ColorScheme::resolved() const {
    // Fallbacks read the receiver's own roles and write to the copy, so the order of these lines
    // does not matter. Roles not named here, such as primary, surface, onSurface and error, pass
    // through as given, so a variant has to set them itself.
    ColorScheme s = *this;
    s.surfaceContainer = orElse(surfaceContainer, surface);
    s.surfaceContainerHighest = orElse(surfaceContainerHighest, surface);
    s.onSurfaceVariant = orElse(onSurfaceVariant, onSurface);
    // Two fallbacks in turn: with outlineVariant and onBackground both unset, the outline takes
    // onSurface.
    s.outlineVariant = orElse(outlineVariant, orElse(onBackground, onSurface));
    s.onBackground = orElse(onBackground, onSurface);
    s.onError = orElse(onError, QColor(Qt::white));
    s.scrim = orElse(scrim, QColor(Qt::black));
    s.shadow = orElse(shadow, QColor(Qt::black));
    return s;
}

ColorScheme ColorScheme::lerp(const ColorScheme &other, double t) const {
    // Both sides are resolved first because an invalid QColor reads as opaque black: an unset
    // surfaceContainer over a white surface would otherwise blend from black instead of white.
    ColorScheme s = resolved();
    const ColorScheme o = other.resolved();
    // A flag cannot be blended, so it flips halfway: 0.49 still gives the receiver's value, 0.5
    // the other's. In buildAppTheme this also switches the app bar between surface and primary.
    s.dark = t < 0.5 ? s.dark : o.dark;
    const QMetaObject &meta = staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        // Passes over properties that are not colours, such as a flag, which lerpColor could not
        // blend.
        if (property.metaType() != QMetaType::fromType<QColor>()) continue;
        // s is both source and result; this holds because each property is read before it is
        // overwritten and no other one depends on it.
        property.writeOnGadget(&s, lerpColor(property.readOnGadget(&s).value<QColor>(),
                                             property.readOnGadget(&o).value<QColor>(), t));
    }
    return s;
}

const ThemeVariant &darkThemeVariant() {
    static const ThemeVariant variant = [] {
        ThemeVariant v;
        // Theme::setVariantId compares against this id.
        v.id = QStringLiteral("dark");
        v.labelKey = QStringLiteral("theme_variant_dark");
        // Just the scheme is filled in; the palettes keep their defaults, which are the dark look
        // already.
        v.scheme.dark = true;
        v.scheme.primary = QColor::fromRgba(0xFFF2660B);
        v.scheme.onPrimary = QColor::fromRgba(0xFFFFFFFF);
        v.scheme.surface = QColor::fromRgba(0xFF1A1A1D);
        v.scheme.onSurface = QColor::fromRgba(0xFFECECEF);
        v.scheme.surfaceContainer = QColor::fromRgba(0xFF242428);
        v.scheme.surfaceContainerHighest = QColor::fromRgba(0xFF2E2E33);
        v.scheme.onSurfaceVariant = QColor::fromRgba(0xFFA8A8B0);
        v.scheme.outlineVariant = QColor::fromRgba(0xFF33333A);
        // The scheme's error is separate from StatusPalette::error and has another value in both
        // variants.
        v.scheme.error = QColor::fromRgba(0xFFEF5350);
        v.scheme.onError = QColor::fromRgba(0xFFFFFFFF);
        v.scheme.scrim = QColor::fromRgba(0xFF000000);
        return v;
    }();
    return variant;
}

const ThemeVariant &lightThemeVariant() {
    static const ThemeVariant variant = [] {
        ThemeVariant v;
        v.id = QStringLiteral("light");
        v.labelKey = QStringLiteral("theme_variant_light");
        v.scheme.dark = false;
        v.scheme.primary = QColor::fromRgba(0xFFF2660B);
        v.scheme.onPrimary = QColor::fromRgba(0xFFFFFFFF);
        v.scheme.surface = QColor::fromRgba(0xFFF4F4F6);
        v.scheme.onSurface = QColor::fromRgba(0xFF1A1A1D);
        v.scheme.surfaceContainer = QColor::fromRgba(0xFFFFFFFF);
        v.scheme.surfaceContainerHighest = QColor::fromRgba(0xFFE6E6EA);
        v.scheme.onSurfaceVariant = QColor::fromRgba(0xFF55555D);
        v.scheme.outlineVariant = QColor::fromRgba(0xFFD2D2D8);
        v.scheme.error = QColor::fromRgba(0xFFC62828);
        v.scheme.onError = QColor::fromRgba(0xFFFFFFFF);
        v.scheme.scrim = QColor::fromRgba(0xFF000000);
        // Lists just the fields that differ from the dark defaults. A new palette colour shows its
        // dark value in the light theme until it is added here.
        AppPalette &a = v.appPalette;
        a.background = QColor::fromRgba(0xFFF4F4F6);
        a.surface = QColor::fromRgba(0xFFFFFFFF);
        a.surfaceRaised = QColor::fromRgba(0xFFECECF0);
        a.backgroundDeep = QColor::fromRgba(0xFFEAEAEE);
        a.border = QColor::fromRgba(0xFFDADAE0);
        a.textPrimary = QColor::fromRgba(0xFF1A1A1D);
        a.textSecondary = QColor::fromRgba(0xFF55555D);
        a.textMuted = QColor::fromRgba(0xFF8A8A92);
        // The panel colours repeat surface, surfaceRaised and border from above, and
        // placeholderIcon repeats textMuted; keep each pair in step.
        StatusPalette &s = v.statusPalette;
        s.placeholder = QColor::fromRgba(0xFFECECF0);
        s.placeholderIcon = QColor::fromRgba(0xFF8A8A92);
        s.surfaceAlt = QColor::fromRgba(0xFFFFFFFF);
        s.panel = QColor::fromRgba(0xFFFFFFFF);
        s.panelRaised = QColor::fromRgba(0xFFECECF0);
        s.panelBorder = QColor::fromRgba(0xFFDADAE0);
        return v;
    }();
    return variant;
}

}  // namespace brevlin
