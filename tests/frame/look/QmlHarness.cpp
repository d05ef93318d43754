/*
 * Runs QML snippets in a real engine and window so that tests can drive them, search them and save
 * pictures of them. The constructor prepares translations and registers the module's types once;
 * each load() then replaces the previous root item, so a pointer from an earlier load is no longer
 * valid. Nothing moves by itself between calls: bindings, animations and deferred deletes advance
 * while settle() runs the event loop, which load(), setTheme() and saveShot() do for the caller.
 * The free functions below work on any object tree and need no harness.
 */
#include "tests/frame/look/QmlHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

namespace brevlin::test {

// Searches depth first and returns the first match, so with duplicate names the earlier branch
// wins. The root's own name is not compared.
QObject *findNamed(QObject *root, const QString &name) {
    if (!root) return nullptr;
    for (QObject *c : root->children()) {
        if (c->objectName() == name) return c;
        if (QObject *found = findNamed(c, name)) return found;
    }
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *c : item->childItems()) {
            // Most visual children are object children too and were searched above: searching
            // them twice at every level costs twice the time per level of depth.
            if (c->parent() == root) continue;
            if (c->objectName() == name) return c;
            if (QObject *found = findNamed(c, name)) return found;
        }
    }
    return nullptr;
}

// The environment variable wins over the path compiled in. The fallback applies only when the
// variable is unset, not when it is empty.
QString QmlHarness::sourceDir() { return qEnvironmentVariable("BREVLIN_SOURCE_DIR", QStringLiteral(BREVLIN_SOURCE_TREE)); }

QmlHarness::QmlHarness(QString locale) : m_engine(std::make_unique<QQmlEngine>()) {
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The store lives in memory and starts with the requested locale, so a test neither reads nor
    // changes a saved setting.
    auto store = std::make_shared<MemoryLocaleStore>();
    store->saved = locale;
    m_translations = std::make_unique<Translations>(sourceDir() + "/assets/translations", store);
    m_translations->start(locale);
    EXPECT_TRUE(m_translations->hasKey(QStringLiteral("app_title"))) << "translations not found under " << sourceDir().toStdString();
    m_scope = std::make_unique<LocaleRebuildScope>(*m_translations, *m_engine);
    // Importing the module once registers its types, so the Theme singleton can be looked up.
    QQmlComponent warmUp(m_engine.get());
    warmUp.setData("import QtQml\nimport Brevlin.Frame\nQtObject {}", QUrl(QStringLiteral("qrc:/gallery/WarmUp.qml")));
    delete warmUp.create();
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(800, 600);
}

QmlHarness::~QmlHarness() {
    // Setting a visual parent does not pass ownership, so the root is deleted by hand, while its
    // window and engine still exist. The scope refers to the engine and goes before it.
    delete m_root;
    m_component.reset();
    m_window.reset();
    m_scope.reset();
    m_engine.reset();
}

Theme &QmlHarness::theme() {
    // The lookup depends on the import made in the constructor; an unregistered type has no valid
    // id.
    const int id = qmlTypeId("Brevlin.Frame", 1, 0, "Theme");
    return *m_engine->singletonInstance<Theme *>(id);
}

QQuickItem *QmlHarness::load(const QString &qml, int w, int h) {
    delete m_root;
    // Cleared at once, so that a load failing below leaves no dangling pointer for the next load
    // or the destructor to delete again.
    m_root = nullptr;
    m_component = std::make_unique<QQmlComponent>(m_engine.get());
    // The URL only names the text, for error messages and relative paths; the content comes from
    // `qml`.
    m_component->setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/gallery/Case.qml")));
    QObject *object = m_component->create();
    if (!object) {
        ADD_FAILURE() << m_component->errorString().toStdString();
        return nullptr;
    }
    m_root = qobject_cast<QQuickItem *>(object);
    if (!m_root) {
        ADD_FAILURE() << "root is not an item";
        // The failed cast left m_root null, so nothing else would delete this object.
        delete object;
        return nullptr;
    }
    m_window->resize(w, h);
    m_root->setParentItem(m_window->contentItem());
    m_root->setSize(QSizeF(w, h));
    m_window->show();
    m_window->requestActivate();  // keys reach the focused item only in the active window
    settle();
    return m_root;
}

void QmlHarness::settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() does not carry out deleteLater() requests when called outside a running
        // event loop, so they are sent explicitly. Otherwise deleted delegates would still be
        // found by later searches.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void QmlHarness::setTheme(const QString &variantId) {
    theme().setVariantId(variantId);
    // Waits in real time for the whole fade plus 80 ms to spare, so a grab afterwards shows the
    // final colours.
    settle(Theme::kCrossFadeMs + 80);
}

QImage QmlHarness::grab() { return m_window->grabWindow(); }

void QmlHarness::saveShot(const QString &folder, const QString &name) {
    const QString dir = qEnvironmentVariable("BREVLIN_BUILD_DIR", QDir::currentPath()) + "/screenshots/" + folder;
    QDir().mkpath(dir);
    settle(150);
    EXPECT_TRUE(grab().save(dir + "/" + name + ".png")) << name.toStdString();
}

QString textOf(QObject *root, const char *name) {
    QObject *item = findNamed(root, QString::fromLatin1(name));
    return item ? item->property("text").toString() : QString();
}

QString accessibleName(QObject *item) {
    for (QObject *c : item->children())
        if (QLatin1String(c->metaObject()->className()) == QLatin1String("QQuickAccessibleAttached")) return c->property("name").toString();
    return {};
}

namespace {
void collectTexts(QQuickItem *root, QStringList &out) {
    for (QQuickItem *c : root->childItems()) {
        // Skipping a hidden item skips everything below it as well. Only an opacity of exactly 0
        // counts, so an item at 0.01 is still listed.
        if (!c->isVisible() || c->opacity() == 0) continue;
        if (c->inherits("QQuickText") && !c->property("text").toString().isEmpty()) out << c->property("text").toString();
        collectTexts(c, out);
    }
}
}  // namespace

// Collecting starts at the children, so the root's own text and visibility play no part.
QStringList shownTexts(QQuickItem *root) {
    QStringList out;
    collectTexts(root, out);
    return out;
}

}  // namespace brevlin::test
