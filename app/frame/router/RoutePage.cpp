#include "app/frame/router/RoutePage.h"

#include "app/frame/router/ControllerScreen.h"

namespace brevlin {

RoutePage::RoutePage(QString name, QUrl component, std::shared_ptr<ScreenController> controller, QString errorText,
                     std::chrono::milliseconds enter, std::chrono::milliseconds exit, QObject *parent)
    : QObject(parent), m_name(std::move(name)), m_component(std::move(component)), m_controller(std::move(controller)),
      m_errorText(std::move(errorText)), m_enter(enter), m_exit(exit) {}

// A page that goes while still on the stack (its router went first) ends the push that waits for
// it, which would otherwise wait, and be kept, for ever.
RoutePage::~RoutePage() { m_popped.complete(); }

QUrl RoutePage::screenUrl() const {
    if (!m_component.isEmpty()) return m_component;
    return QUrl(QStringLiteral("qrc:/qt/qml/Brevlin/Frame/router/qml/EmptyPage.qml"));
}

void RoutePage::attachScreen(ControllerScreen *screen) {
    m_screen = screen;
    m_screenAttached = true;
}

void RoutePage::screenGone() {
    m_screen = nullptr;
    if (m_removed) deleteLater();
}

void RoutePage::setCovered(bool covered) {
    if (m_covered == covered) return;
    m_covered = covered;
    if (m_screen) m_screen->setCovered(covered);
}

void RoutePage::remove(QVariant result) {
    if (m_removed) return;
    m_removed = true;
    m_result = std::move(result);
    if (m_screen) m_screen->handleRemoval();
    m_popped.complete();
    // The screen element still shows the page during its exit transition; it deletes the page
    // when it goes. A page that never got a screen goes now.
    if (!m_screen) deleteLater();
}

QCoro::Task<bool> RoutePage::backRequestGuard() {
    if (m_screen) co_return co_await m_screen->backRequestGuard();
    co_return m_controller && m_controller->isActive();
}

}  // namespace brevlin
