#pragma once
// The program as a journey's phase runs it: the runner's host window and plug-ins around the
// program's own composition, in this process, in a real window. The phase then acts only as a
// user can, with key presses and pointer clicks at what is on screen, and reads what is shown.
//
// Items are found by the text they show (translated texts by their key, through the English
// translation file) or, where an element shows none (a seek bar), by its name in the scene; an
// item counts as shown when it and its parents are visible, not faded out, and its centre lies
// inside the window and every clipping parent.

#include "platform/engine/Engine.h"
#include "runner/HostWindow.h"

#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace brevlin::journey {

class Program {
public:
    Program();
    ~Program();

    bool started() const { return m_started; }  // the first screen is on the window
    QQuickWindow &window();

    // The English text of a translation key, with {name} placeholders filled.
    static QString tr(const QString &key, const QVariantMap &args = {});
    // The address of the world's control server with `path` ("/mail?to=...") and its answer.
    static QString ask(const QString &path);
    static QString env(const char *name) { return qEnvironmentVariable(name); }

    // The shown item whose text is `text` (exactly, or containing it); the topmost of several.
    // With `faded`, also one that is on screen but faded out (a title the pointer brings up).
    QQuickItem *find(const QString &text, bool exact = true, bool faded = false) const;
    QQuickItem *findNamed(const QString &objectName) const;
    // Waits up to `ms` for it, pointing at a faded-out one to bring it up; fails the test and
    // returns nullptr when it does not come.
    QQuickItem *waitFor(const QString &text, int ms = 15000, bool exact = true);
    QQuickItem *waitForNamed(const QString &objectName, int ms = 15000);
    bool waitUntil(const std::function<bool()> &condition, int ms = 15000);
    bool waitGone(const QString &text, int ms = 15000);
    // Every shown text, in scene order.
    QStringList texts() const;
    bool shows(const QString &text, bool exact = true) const { return find(text, exact) != nullptr; }

    // Pointer and keys, at the window. A click waits until its target has come to rest and no
    // layer over the pages (a toast, a dialog) covers the spot; it fails when the spot stays covered.
    void click(QQuickItem *item);
    void clickAt(QQuickItem *item, double fx, double fy);  // at a fraction of the item's size
    bool clickText(const QString &text, int ms = 15000, bool exact = true);
    void moveTo(QQuickItem *item, double fx = 0.5, double fy = 0.5);  // at a fraction of its size
    void wheel(QQuickItem *item, int steps);  // negative: towards the end of a list
    void wheelAt(QPointF scenePoint, int steps);  // the pointer held still while the view moves
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);
    // Clicks the text field shown with `label` (its placeholder, its label or the field
    // after it), selects what it holds and types `text`.
    bool fill(const QString &label, const QString &text);

    // Closes the window as the user does, and lets what that starts finish.
    void close();
    // Lets the event loop run.
    void settle(int ms = 100);
    // Saves the window as <build>/screenshots/journeys/<name>.png.
    void shot(const QString &name);

private:
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<runner::HostWindow> m_window;
    bool m_started = false;
};

// The seconds of a "mm:ss" or "h:mm:ss" text; -1 when it is not one.
int secondsOf(const QString &clock);

}  // namespace brevlin::journey
