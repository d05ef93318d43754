/*
 * Turns one row's inputs and the controller's entry for its stream key into display text, a
 * no-data flag and a progress value. The setters and componentComplete() drive two steps:
 * request() asks for a guide fetch, and refresh() recomputes what is shown. From then on the
 * controller's state signal and the minute tick call refresh() again. attach() sets up the signal
 * connection and the tick listener, and detach() gives both up along with the controller pointer.
 */
#include "app/library/epg/NowNextLineModel.h"

#include "app/core/ServiceLocator.h"
#include "app/library/epg/GuideTimes.h"

namespace brevlin {

NowNextLineModel::NowNextLineModel(QObject *parent) : QObject(parent) {}

NowNextLineModel::~NowNextLineModel() {
    // Withdrawn before detach(), which clears the controller pointer this call needs.
    if (m_controller && !m_streamKey.isEmpty()) m_controller->cancelBackground(m_streamKey);
    detach();
}

void NowNextLineModel::setController(NowNextController *controller) {
    if (controller == m_controller) return;
    if (m_controller && !m_streamKey.isEmpty()) m_controller->cancelBackground(m_streamKey);
    detach();
    attach(controller);
    emit controllerChanged();
    request();
    refresh();
}

void NowNextLineModel::setStreamKey(const QString &key) {
    if (key == m_streamKey) return;
    // Must run while m_streamKey still holds the old key, the one the waiting request was made
    // under.
    if (m_complete && m_controller && !m_streamKey.isEmpty()) m_controller->cancelBackground(m_streamKey);
    m_streamKey = key;
    emit streamKeyChanged();
    request();
    refresh();
}

void NowNextLineModel::setFallbackText(const QString &text) {
    if (text == m_fallbackText) return;
    m_fallbackText = text;
    emit inputsChanged();
    refresh();
}

void NowNextLineModel::setShown(bool shown) {
    if (shown == m_shown) return;
    m_shown = shown;
    emit shownChanged();
    request();
}

void NowNextLineModel::componentComplete() {
    m_complete = true;
    // A controller set by QML beforehand wins over the registered one.
    if (!m_controller) {
        ServiceLocator &registry = ServiceLocator::instance();
        if (registry.isRegistered<NowNextController>()) attach(registry.resolve<NowNextController>().get());
        if (m_controller) emit controllerChanged();
    }
    request();
    refresh();
}

void NowNextLineModel::attach(NowNextController *controller) {
    m_controller = controller;
    if (!controller) return;
    m_stateConnection = connect(controller, &NowNextController::stateChanged, this, &NowNextLineModel::refresh);
    QPointer<NowNextLineModel> self(this);
    m_minuteListener = controller->minuteClock().addListener([self] {
        if (self) self->refresh();
    });
}

void NowNextLineModel::detach() {
    disconnect(m_stateConnection);
    // A listener id of 0 means none. If the controller is already destroyed, the QPointer is null
    // and the minute clock, a member of it, is gone too.
    if (m_controller && m_minuteListener) m_controller->minuteClock().removeListener(m_minuteListener);
    m_minuteListener = 0;
    m_controller = nullptr;
}

void NowNextLineModel::request() {
    if (m_complete && m_shown && m_controller && !m_streamKey.isEmpty())
        m_controller->requestNowNext(m_epgChannelId, m_channelName, m_streamKey, true);
}

void NowNextLineModel::refresh() {
    const std::optional<NowNextEntry> entry = m_controller ? m_controller->entry(m_streamKey) : std::nullopt;
    QString text = entry && entry->current ? entry->current->title.value_or(QString()).trimmed() : QString();
    if (text.isEmpty()) text = m_fallbackText;
    // Without an entry the answer is still open, so noData stays false even with an empty text; an
    // entry with neither title nor fallback makes it true.
    const bool noData = entry && text.isEmpty();
    const bool hasCurrent = entry && entry->current;
    double progress = -1;
    if (hasCurrent) {
        const DateTime now = m_controller->minuteClock().now().value_or(m_controller->clock().now());
        progress = programmeProgress(*entry->current, now).value_or(-1);
    }
    // stateChanged names no key, so changes for other rows arrive here too; this keeps them from
    // waking the bindings.
    if (text == m_text && noData == m_noData && hasCurrent == m_hasCurrent && progress == m_progress) return;
    m_text = text;
    m_noData = noData;
    m_hasCurrent = hasCurrent;
    m_progress = progress;
    emit displayChanged();
}

}  // namespace brevlin
