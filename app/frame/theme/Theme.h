#pragma once
// The theme as QML sees it: the singleton `Theme` of the Brevlin.Frame module, one per QML
// engine. Screens bind to its palettes, scheme, text styles and component looks; the root sets
// the variant (the settings' choice) and the change cross-fades over 200 ms, linearly, with both
// palettes and the scheme interpolated.
//
// Threads: UI thread only. Lifetime: owned by its QML engine.

#include "app/frame/theme/AppTheme.h"

#include <QObject>
#include <QPalette>
#include <QQmlEngine>
#include <QVariantAnimation>
#include <functional>

namespace brevlin {

// The toolkit's palette for an app palette: the menus, tooltips and other toolkit controls that
// the program draws without a look of its own take their colours from it.
QPalette toolkitPalette(const AppPalette &palette);

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString variantId READ variantId NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    Q_PROPERTY(brevlin::AppPalette app READ app NOTIFY themeChanged)
    Q_PROPERTY(brevlin::StatusPalette status READ status NOTIFY themeChanged)
    Q_PROPERTY(brevlin::ColorScheme scheme READ scheme NOTIFY themeChanged)
    Q_PROPERTY(brevlin::TextStyles text READ text NOTIFY themeChanged)
    Q_PROPERTY(brevlin::ComponentLooks looks READ looks NOTIFY themeChanged)
    Q_PROPERTY(bool crossFading READ crossFading NOTIFY themeChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(int highlightMs READ highlightMs CONSTANT)
    Q_PROPERTY(int railMs READ railMs CONSTANT)
    Q_PROPERTY(int topBarMs READ topBarMs CONSTANT)

public:
    static constexpr int kCrossFadeMs = 200;
    static constexpr int kHighlightMs = 140;
    static constexpr int kRailMs = 120;
    static constexpr int kTopBarMs = 180;

    explicit Theme(QObject *parent = nullptr);
    static Theme *create(QQmlEngine *qml, QJSEngine *js);

    // Starts the cross-fade from what is shown now (also mid-fade) to the variant's theme.
    void setVariant(const ThemeVariant &variant);
    // Called with every Theme made (one per QML engine), so the settings' choice reaches it.
    static void setAttach(std::function<void(Theme *)> attach);
    // "dark" or "light"; any other id is ignored.
    Q_INVOKABLE void setVariantId(const QString &id);

    QString variantId() const { return m_target.id; }
    bool dark() const { return m_shown.scheme.dark; }
    const AppTheme &shown() const { return m_shown; }
    AppPalette app() const { return m_shown.appPalette; }
    StatusPalette status() const { return m_shown.statusPalette; }
    ColorScheme scheme() const { return m_shown.scheme; }
    TextStyles text() const { return m_shown.text; }
    ComponentLooks looks() const { return m_shown.looks; }
    bool crossFading() const { return m_fade.state() == QAbstractAnimation::Running; }
    QString fontFamily() const { return kFontFamily; }
    QString iconFontFamily() const { return kIconFontFamily; }
    int highlightMs() const { return kHighlightMs; }
    int railMs() const { return kRailMs; }
    int topBarMs() const { return kTopBarMs; }

    // A font in "Sora" for sizes and weights outside the named styles.
    Q_INVOKABLE QFont font(double pixelSize, int weight = 500, double letterSpacing = 0) const;
    // The colour at `opacity` (0..1), for scrims and tints drawn from a palette colour.
    Q_INVOKABLE QColor alpha(const QColor &color, double opacity) const;
    Q_INVOKABLE QColor mix(const QColor &from, const QColor &to, double t) const;

signals:
    void themeChanged();

private:
    void step(double t);
    void applyToolkitPalette() const;

    ThemeVariant m_target;
    ThemeVariant m_from;  // the look on screen when the fade started
    ThemeVariant m_current;
    AppTheme m_shown;
    QVariantAnimation m_fade;
};

}  // namespace brevlin
