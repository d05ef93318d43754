#include "tests/journeys/Program.h"

#include "app/ProgramComposition.h"
#include "app/core/Json.h"
#include "platform/plugins/Plugins.h"
#include "runner/ProgramIdentity.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace brevlin::journey {

namespace {

QString buildDir() { return qEnvironmentVariable("BREVLIN_BUILD_DIR", QDir::currentPath()); }

const Json &english() {
    static const Json texts = [] {
        QFile f(buildDir() + "/data/assets/translations/en_US.json");
        if (!f.open(QIODevice::ReadOnly)) return Json::object();
        return parseJson(f.readAll()).value_or(Json::object());
    }();
    return texts;
}

// Whether a shown text is the one looked for: the same (trimmed), or containing it.
bool sameText(const QString &shown, const QString &text, bool exact) {
    return !shown.isEmpty() && (exact ? shown.trimmed() == text : shown.contains(text));
}

bool isTextField(const QQuickItem *item) { return item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"); }

// What the program shows: the texts it draws. A field's own text is what the user typed, so a
// field is found by its placeholder alone; an element that only passes a text on (a wrapper's
// text property) is found through the text that draws it.
QString shownText(const QQuickItem *item) {
    if (isTextField(item))
        return item->property(item->property("readOnly").toBool() ? "text" : "placeholderText").toString();
    return item->inherits("QQuickText") ? item->property("text").toString() : QString();
}

// Shown: visible, not faded out, its centre inside the window and inside every clipping parent.
// Faded out counts as shown where `faded` is set: a title that the pointer brings up.
bool isShown(const QQuickItem *item, const QQuickWindow *window, bool faded = false) {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(QPointF(0, 0), window->size()).contains(centre)) return false;
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (!faded && p->opacity() <= 0.01) return false;
        if (p->clip() && p != item && !p->mapRectToScene(QRectF(0, 0, p->width(), p->height())).contains(centre)) return false;
    }
    return true;
}

// The navigator takes no presses while a page fades in or out: a user's click counts once the
// page it is on has come to rest.
bool atRest(const QQuickItem *item) {
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (p->inherits("QQuickStackView") && p->property("busy").toBool()) return false;
    return true;
}

// The page an item is on: the route's screen that holds it; none for the layers over the pages.
const QQuickItem *pageOf(const QQuickItem *item) {
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (p->inherits("brevlin::ControllerScreen")) return p;
    return nullptr;
}

bool isWithin(const QQuickItem *item, const QQuickItem *ancestor) {
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (p == ancestor) return true;
    return false;
}

// What a press at `scenePoint` meant for `target` would land on instead: a pointer-taking item
// drawn above it on another layer (a toast, a dialog's barrier, a notice), or on a page other than
// the target's. The press goes to the topmost item that takes it, faded out or not, as a user's
// does; an item that the target's own page draws over it is the page's business.
QQuickItem *coveringLayer(QQuickItem *root, const QQuickItem *target, QPointF scenePoint) {
    const QQuickItem *page = pageOf(target);
    QQuickItem *covering = nullptr;
    bool passed = false;
    std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (!item->isVisible()) return;
        if (item->clip() && !item->contains(item->mapFromScene(scenePoint))) return;
        if (item == target) passed = true;
        // The toolkit's popup layer lets a press through to what lies under it (only its popups
        // take one), so a tooltip that shows does not cover the page.
        else if (passed && !item->inherits("QQuickOverlay") && !isWithin(item, target) && !isWithin(target, item) &&
                 pageOf(item) != page && item->isEnabled() &&
                 (item->acceptedMouseButtons() & Qt::LeftButton) && item->contains(item->mapFromScene(scenePoint)))
            covering = item;
        QList<QQuickItem *> children = item->childItems();
        std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
        for (QQuickItem *c : children) visit(c);
    };
    visit(root);
    return covering;
}

QString describe(const QQuickItem *item) {
    QStringList names;
    for (const QQuickItem *p = item; p; p = p->parentItem())
        if (!p->objectName().isEmpty()) names << p->objectName();
    return QString::fromLatin1(item->metaObject()->className()) + " in " + names.join(" < ");
}

void walk(QQuickItem *item, const std::function<void(QQuickItem *)> &visit, bool faded = false) {
    if (!item->isVisible() || (!faded && item->opacity() <= 0.01)) return;
    visit(item);
    // Children in painting order, so the last match is the topmost.
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    for (QQuickItem *c : children) walk(c, visit, faded);
}

// The scroll view that holds `item` out of sight, with the wheel direction that brings it in
// (negative: towards the end); none when no scroll view hides it. A view that holds the item
// within its own bounds but lies partly off the window (a row of episodes below the fold) is
// not the one to scroll: the page around it is.
std::pair<QQuickItem *, int> scrollerTowards(const QQuickItem *item, const QQuickWindow *window) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const auto towards = [&](const QRectF &view) {
        if (centre.y() > view.bottom() || centre.x() > view.right()) return -1;
        if (centre.y() < view.top() || centre.x() < view.left()) return 1;
        return 0;
    };
    std::pair<QQuickItem *, int> outer{nullptr, 0};
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable")) continue;
        const QRectF own = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
        if (const int dir = towards(own)) return {p, dir};
        if (const int dir = towards(own.intersected(QRectF(QPointF(0, 0), window->size())))) outer = {p, dir};
    }
    return outer;
}

}  // namespace

int secondsOf(const QString &clock) {
    static const QRegularExpression re(QStringLiteral("^(?:(\\d+):)?(\\d{1,2}):(\\d{2})$"));
    const auto m = re.match(clock.trimmed());
    if (!m.hasMatch()) return -1;
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
}

Program::Program() {
    runner::setProgramIdentity();
    m_engine = std::make_unique<engine::Engine>(engine::EngineProject::forDataDirectory(buildDir() + "/data", {}));
    m_window = std::make_unique<runner::HostWindow>(*m_engine, QStringLiteral("Brevlin"));
    if (!m_window->create()) {
        ADD_FAILURE() << "the window cannot be created";
        return;
    }
    bool drawn = false;
    QObject::connect(m_window.get(), &runner::HostWindow::firstFrameDrawn, [&drawn] { drawn = true; });
    plugins::registerPlugins(*m_engine);
    if (!m_engine->run(&composeProgram)) {
        ADD_FAILURE() << m_engine->lastError().toStdString();
        return;
    }
    m_started = waitUntil([&] { return drawn; }, 60000);
    if (!m_started) {
        ADD_FAILURE() << "no first frame";
        return;
    }
    // Keys reach the focused item only in the active window.
    window().requestActivate();
    if (!QTest::qWaitForWindowActive(&window(), 10000)) ADD_FAILURE() << "the window never became active";
    settle(300);
}

Program::~Program() = default;

QQuickWindow &Program::window() { return *m_engine->hostView(); }

QString Program::tr(const QString &key, const QVariantMap &args) {
    QString text = jsonString(english(), key.toUtf8().constData(), key);
    for (auto it = args.begin(); it != args.end(); ++it) text.replace("{" + it.key() + "}", it.value().toString());
    return text;
}

QString Program::ask(const QString &path) {
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(env("JOURNEY_CONTROL_URL") + path))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return QString::fromUtf8(reply->readAll());
}

QQuickItem *Program::find(const QString &text, bool exact, bool faded) const {
    QQuickItem *found = nullptr;
    auto *w = m_engine->hostView();
    walk(
        w->contentItem(),
        [&](QQuickItem *item) {
            if (sameText(shownText(item), text, exact) && isShown(item, w, faded)) found = item;
        },
        faded);
    if (found || faded) return found;
    // An icon button's label is its tooltip, which the pointer brings up; a screen reader reads it
    // as the button's name, and so does a journey.
    walk(w->contentItem(), [&](QQuickItem *item) {
        const QAccessibleInterface *named = QAccessible::queryAccessibleInterface(item);
        if (named && sameText(named->text(QAccessible::Name), text, exact) && isShown(item, w)) found = item;
    });
    return found;
}

QQuickItem *Program::findNamed(const QString &objectName) const {
    QQuickItem *found = nullptr;
    auto *w = m_engine->hostView();
    walk(w->contentItem(), [&](QQuickItem *item) {
        if (item->objectName() == objectName && isShown(item, w)) found = item;
    });
    return found;
}

QStringList Program::texts() const {
    QStringList out;
    auto *w = m_engine->hostView();
    walk(w->contentItem(), [&](QQuickItem *item) {
        const QString shown = shownText(item);
        if (!shown.isEmpty() && isShown(item, w)) out << shown;
    });
    return out;
}

bool Program::waitUntil(const std::function<bool()> &condition, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(25);
    }
    return true;
}

QQuickItem *Program::waitFor(const QString &text, int ms, bool exact) {
    QQuickItem *item = nullptr;
    const auto shownOrBroughtUp = [&] {
        if ((item = find(text, exact))) return true;
        // A poster shows its title while the pointer is on it: the user points at it to read it.
        if (QQuickItem *faded = find(text, exact, true)) {
            moveTo(faded);
            return false;
        }
        // Further down a page or along a row: the user scrolls to it.
        std::pair<QQuickItem *, int> scroll{nullptr, 0};
        walk(
            window().contentItem(),
            [&](QQuickItem *candidate) {
                if (!scroll.first && sameText(shownText(candidate), text, exact)) scroll = scrollerTowards(candidate, &window());
            },
            true);
        if (scroll.first) wheel(scroll.first, scroll.second);
        return false;
    };
    if (!waitUntil(shownOrBroughtUp, ms)) {
        ADD_FAILURE() << "\"" << text.toStdString() << "\" is not shown; shown: " << texts().join(" | ").toStdString();
        return nullptr;
    }
    return item;
}

QQuickItem *Program::waitForNamed(const QString &objectName, int ms) {
    QQuickItem *item = nullptr;
    if (!waitUntil([&] { return (item = findNamed(objectName)) != nullptr; }, ms)) {
        ADD_FAILURE() << "no shown item named " << objectName.toStdString() << "; shown: " << texts().join(" | ").toStdString();
        return nullptr;
    }
    return item;
}

bool Program::waitGone(const QString &text, int ms) {
    return waitUntil([&] { return find(text) == nullptr; }, ms);
}

void Program::moveTo(QQuickItem *item, double fx, double fy) {
    QTest::mouseMove(&window(), item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint());
}

void Program::clickAt(QQuickItem *item, double fx, double fy) {
    const QPointer<QQuickItem> target(item);
    if (!waitUntil([&] { return !target || atRest(target); }, 10000)) ADD_FAILURE() << "the page never came to rest";
    if (!target) {
        ADD_FAILURE() << "what was to be clicked went away before the click";
        return;
    }
    const auto point = [&] { return item->mapToScene(QPointF(item->width() * fx, item->height() * fy)).toPoint(); };
    QPoint p = point();
    QTest::mouseMove(&window(), p);
    settle(30);
    // A toast or a notice over the spot takes the press itself: the user waits until it has
    // gone (the longest toast stays 10 s).
    QQuickItem *covering = nullptr;
    const bool clear = waitUntil(
        [&] {
            if (!target) return true;
            if (point() != p) QTest::mouseMove(&window(), p = point());
            return !(covering = coveringLayer(window().contentItem(), target, p));
        },
        12000);
    if (!clear) {
        ADD_FAILURE() << "the click would land on " << describe(covering).toStdString() << " over what it is meant for";
        return;
    }
    if (!target) {
        ADD_FAILURE() << "what was to be clicked went away before the click";
        return;
    }
    QTest::mouseClick(&window(), Qt::LeftButton, Qt::NoModifier, p);
    settle(150);
}

void Program::click(QQuickItem *item) { clickAt(item, 0.5, 0.5); }

bool Program::clickText(const QString &text, int ms, bool exact) {
    QQuickItem *item = waitFor(text, ms, exact);
    if (!item) return false;
    // Let a page that is still sliding in come to rest first, and a control that is busy for the
    // moment (a sign-in page while it checks the session) take clicks again.
    settle(250);
    waitUntil([&] { return (item = find(text, exact)) && item->isEnabled(); }, ms);
    if (!item) item = waitFor(text, 1000, exact);
    if (!item) return false;
    click(item);
    return true;
}

void Program::wheel(QQuickItem *item, int steps) { wheelAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)), steps); }

void Program::wheelAt(QPointF p, int steps) {
    QTest::mouseMove(&window(), p.toPoint());
    for (int i = 0; i < std::abs(steps); ++i) {
        QWheelEvent event(p, window().mapToGlobal(p), QPoint(), QPoint(0, steps < 0 ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window(), &event);
        settle(30);
    }
    settle(300);
}

void Program::key(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(&window(), Qt::Key(key), modifiers);
    settle(100);
}

void Program::type(const QString &text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&window(), &press);
        QCoreApplication::sendEvent(&window(), &release);
    }
    settle(100);
}

bool Program::fill(const QString &label, const QString &text) {
    QQuickItem *field = nullptr;
    QQuickItem *shown = waitFor(label, 15000);
    if (!shown) return false;
    // The field itself (its placeholder), or the first text input after the label.
    for (QQuickItem *p = shown; p && !field; p = p->parentItem())
        if (isTextField(p)) field = p;
    if (!field) {
        bool after = false;
        walk(window().contentItem(), [&](QQuickItem *item) {
            if (item == shown) after = true;
            else if (after && !field && isTextField(item) && isShown(item, &window()))
                field = item;
        });
    }
    if (!field) {
        ADD_FAILURE() << "no text field by \"" << label.toStdString() << "\"";
        return false;
    }
    // A greyed-out field takes no typing: the user waits until the form takes input again.
    const QPointer<QQuickItem> input(field);
    if (!waitUntil([&] { return input && input->isEnabled(); }, 30000)) {
        ADD_FAILURE() << "the field by \"" << label.toStdString() << "\" stays disabled";
        return false;
    }
    click(field);
    QTest::keyClick(&window(), Qt::Key_A, Qt::ControlModifier);
    type(text);
    return true;
}

void Program::settle(int ms) { QTest::qWait(ms); }

void Program::close() {
    if (!m_started) return;
    window().close();
    settle(500);
}

void Program::shot(const QString &name) {
    const QString dir = buildDir() + "/screenshots/journeys";
    QDir().mkpath(dir);
    settle(150);
    EXPECT_TRUE(window().grabWindow().save(dir + "/" + name + ".png")) << name.toStdString();
}

}  // namespace brevlin::journey
