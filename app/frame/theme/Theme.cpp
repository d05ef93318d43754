/*
 * Holds the theme on screen and fades it to a newly chosen variant. setVariant records where the
 * fade starts and ends; the animation then calls step, which blends the two, rebuilds the shown
 * theme, updates the application palette and emits themeChanged so that bindings read again.
 * m_target is the choice, m_current the possibly blended variant, and m_shown the theme built from
 * it.
 */
#include "app/frame/theme/Theme.h"

#include <QGuiApplication>
#include <QPalette>

namespace brevlin {

QPalette toolkitPalette(const AppPalette &p) {
    QPalette pal;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled controls differ just in their window, field and button text, which turns muted;
        // fills and highlight stay the same.
        const bool off = group == QPalette::Disabled;
        const QColor text = off ? p.textMuted : p.textPrimary;
        pal.setColor(group, QPalette::Window, p.surface);
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::Base, p.background);
        pal.setColor(group, QPalette::AlternateBase, p.surface);
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::PlaceholderText, p.textMuted);
        pal.setColor(group, QPalette::Button, p.surfaceRaised);
        pal.setColor(group, QPalette::ButtonText, text);
        pal.setColor(group, QPalette::BrightText, p.onAccent);
        pal.setColor(group, QPalette::Highlight, p.accent);
        pal.setColor(group, QPalette::HighlightedText, p.onAccent);
        pal.setColor(group, QPalette::ToolTipBase, p.surfaceRaised);
        pal.setColor(group, QPalette::ToolTipText, p.textPrimary);
        pal.setColor(group, QPalette::Light, p.surfaceRaised);
        pal.setColor(group, QPalette::Midlight, p.surfaceRaised);
        pal.setColor(group, QPalette::Mid, p.border);
        pal.setColor(group, QPalette::Dark, p.backgroundDeep);
        pal.setColor(group, QPalette::Shadow, p.shadow);
        pal.setColor(group, QPalette::Link, p.accent);
    }
    return pal;
}

// m_current copies m_target, which works because m_target is declared first in the class.
Theme::Theme(QObject *parent) : QObject(parent), m_target(darkThemeVariant()), m_current(m_target) {
    m_shown = buildAppTheme(m_current);
    applyToolkitPalette();
    m_fade.setDuration(kCrossFadeMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setEasingCurve(QEasingCurve::Linear);
    // Connected after the key values are set, so setting them cannot run step.
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { step(v.toDouble()); });
    // The last valueChanged arrives while the animation still counts as running. This extra step
    // signals again once it has stopped, so that bindings see crossFading turn false.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] { step(1.0); });
    // Texts without a style of their own are set in the program's family too.
    if (qGuiApp && QGuiApplication::font().family() != kFontFamily) QGuiApplication::setFont(soraFont(14, 500));
}

namespace {
// One hook for the whole process, created on first use. A later setAttach replaces it and reaches
// just the themes created from then on.
std::function<void(Theme *)> &attachHook() {
    static std::function<void(Theme *)> hook;
    return hook;
}
}  // namespace

void Theme::setAttach(std::function<void(Theme *)> attach) { attachHook() = std::move(attach); }

Theme *Theme::create(QQmlEngine *qml, QJSEngine *) {
    auto *theme = new Theme(qml);
    if (attachHook()) attachHook()(theme);
    return theme;
}

void Theme::setVariant(const ThemeVariant &variant) {
    // Compared with the target, not the shown look, so repeating the same choice mid-fade does not
    // restart the fade.
    if (variant == m_target) return;
    m_fade.stop();
    // Taken before the target changes. Stopping early emits no finished, so m_current still holds
    // the blended look and the new fade starts there without a jump.
    m_from = m_current;
    m_target = variant;
    m_fade.start();
    // variantId follows the target at once, while the colours wait for the first step.
    emit themeChanged();
}

void Theme::setVariantId(const QString &id) {
    if (id == darkThemeVariant().id) setVariant(darkThemeVariant());
    else if (id == lightThemeVariant().id) setVariant(lightThemeVariant());
}

void Theme::step(double t) {
    if (t >= 1.0) {
        // Ends on the variant itself, not on a blend of it.
        m_current = m_target;
    } else {
        // Copies the target for its id and other unblended fields, then replaces the three colour
        // groups with blends.
        m_current = m_target;
        m_current.scheme = m_from.scheme.lerp(m_target.scheme, t);
        m_current.statusPalette = m_from.statusPalette.lerp(&m_target.statusPalette, t);
        m_current.appPalette = m_from.appPalette.lerp(&m_target.appPalette, t);
    }
    m_shown = buildAppTheme(m_current);
    applyToolkitPalette();
    emit themeChanged();
}

// The toolkit's own controls (menus, tooltips, text fields' selection) draw from the application
// palette; without this they keep the light system palette on the dark theme.
void Theme::applyToolkitPalette() const {
    if (qGuiApp) QGuiApplication::setPalette(toolkitPalette(m_shown.appPalette));
}

QFont Theme::font(double pixelSize, int weight, double letterSpacing) const {
    return soraFont(pixelSize, weight, letterSpacing);
}

QColor Theme::alpha(const QColor &color, double opacity) const {
    QColor c = color;
    // Scales the colour's own alpha instead of replacing it: a colour at 0.7 with opacity 0.5 ends
    // at 0.35. Opacity outside 0..1 is clamped.
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return c;
}

// Unlike alpha, this does not clamp t; callers keep it in 0..1.
QColor Theme::mix(const QColor &from, const QColor &to, double t) const { return lerpColor(from, to, t); }

}  // namespace brevlin
