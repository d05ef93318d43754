#pragma once
// An offscreen QML engine with the frame module, the translations of the source tree and a
// window to put elements in; elements are built from QML text and found by objectName.

#include "app/core/Localization.h"
#include "app/frame/shell/LocaleRebuildScope.h"
#include "app/frame/theme/Theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace brevlin::test {

class MemoryLocaleStore : public LocaleStore {
public:
    std::optional<QString> readLocale() const override { return saved; }
    void writeLocale(const QString &locale) override { saved = locale; }
    std::optional<QString> saved;
};

class QmlHarness {
public:
    explicit QmlHarness(QString locale = QStringLiteral("en_US"));
    ~QmlHarness();

    QQmlEngine &engine() { return *m_engine; }
    Theme &theme();
    Translations &translations() { return *m_translations; }
    QQuickWindow &window() { return *m_window; }

    // Builds `qml` (a file body importing QtQuick and Brevlin.Frame) into the window, sized
    // w x h. Fails the test and returns nullptr when the text does not load.
    QQuickItem *load(const QString &qml, int w = 800, int h = 600);
    void setLocale(const QString &locale) { m_translations->changeLocale(locale); }
    // Lets bindings, animations and polish run for `ms`.
    void settle(int ms = 50);
    // Finishes the theme's cross-fade at once.
    void setTheme(const QString &variantId);
    QImage grab();
    // Settles, then saves a grab as <build>/screenshots/<folder>/<name>.png (failing the test
    // when it cannot).
    void saveShot(const QString &folder, const QString &name);

    static QString sourceDir();

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<Translations> m_translations;
    std::unique_ptr<LocaleRebuildScope> m_scope;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_root = nullptr;
    std::unique_ptr<QQmlComponent> m_component;
};

// The object named `name` below `root`, through QObject children and the visual item tree
// (delegates of repeaters and views are only in the latter).
QObject *findNamed(QObject *root, const QString &name);

template <typename T = QQuickItem>
T *child(QObject *root, const char *name) {
    return qobject_cast<T *>(findNamed(root, QString::fromLatin1(name)));
}

// The "text" of the item named `name` below `root`; empty when there is none.
QString textOf(QObject *root, const char *name);

// What assistive technology is told an item is called (its Accessible.name); empty without one.
QString accessibleName(QObject *item);

// The non-empty texts of the visible text items below `root`, in tree order; an item faded out
// to nothing counts as hidden.
QStringList shownTexts(QQuickItem *root);

}  // namespace brevlin::test
