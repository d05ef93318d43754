#include "app/frame/theme/Theme.h"

#include <QGuiApplication>

namespace brevlin {

Theme::Theme(QObject *parent) : QObject(parent), m_target(darkThemeVariant()), m_current(m_target) {
    m_shown = buildAppTheme(m_current);
    m_fade.setDuration(kCrossFadeMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setEasingCurve(QEasingCurve::Linear);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { step(v.toDouble()); });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] { step(1.0); });
    // Texts without a style of their own are set in the program's family too.
    if (qGuiApp && QGuiApplication::font().family() != kFontFamily) QGuiApplication::setFont(soraFont(14, 500));
}

namespace {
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
    if (variant == m_target) return;
    m_fade.stop();
    m_from = m_current;
    m_target = variant;
    m_fade.start();
    emit themeChanged();
}

void Theme::setVariantId(const QString &id) {
    if (id == darkThemeVariant().id) setVariant(darkThemeVariant());
    else if (id == lightThemeVariant().id) setVariant(lightThemeVariant());
}

void Theme::step(double t) {
    if (t >= 1.0) {
        m_current = m_target;
    } else {
        m_current = m_target;
        m_current.scheme = m_from.scheme.lerp(m_target.scheme, t);
        m_current.statusPalette = m_from.statusPalette.lerp(&m_target.statusPalette, t);
        m_current.appPalette = m_from.appPalette.lerp(&m_target.appPalette, t);
    }
    m_shown = buildAppTheme(m_current);
    emit themeChanged();
}

QFont Theme::font(double pixelSize, int weight, double letterSpacing) const {
    return soraFont(pixelSize, weight, letterSpacing);
}

QColor Theme::alpha(const QColor &color, double opacity) const {
    QColor c = color;
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return c;
}

QColor Theme::mix(const QColor &from, const QColor &to, double t) const { return lerpColor(from, to, t); }

}  // namespace brevlin
