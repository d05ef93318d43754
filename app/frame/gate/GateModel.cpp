/*
 * Holds the gate's state, language and version label, signals real changes to its listeners, and
 * opens links with a toast on failure.
 */
#include "app/frame/gate/GateModel.h"

namespace brevlin {

GateModel::GateModel(QObject *parent) : QObject(parent) {}

void GateModel::setState(GateState state) {
    if (state == m_state) return;
    m_state = std::move(state);
    emit stateChanged();
}

// The content depends on the language, so bindings to it are refreshed through stateChanged.
void GateModel::setLanguage(QString language) {
    if (language == m_language) return;
    m_language = std::move(language);
    emit stateChanged();
}

void GateModel::setVersion(const QString &version, const std::optional<QString> &build) {
    m_versionLabel = appVersionLabel(version, build);
    emit versionLabelChanged();
}

void GateModel::retry() {
    if (!m_state.loading) emit fetchRequested();
}

void GateModel::openStoreLink() {
    // Resolved as the screen resolves it, so during maintenance there is no link and nothing
    // opens.
    const auto link = resolveGateContent(m_state, m_language).storeLink;
    if (!link) return;
    QPointer<GateModel> self(this);
    openLinkOrToastFailure(*link, [self] { return self && self->gateRequired(); });
}

QCoro::Task<bool> GateModel::openLinkOrToastFailure(QString link, std::function<bool()> stillShown) {
    // Toast host and opener are copied before the suspension; after it no member is touched, so
    // the model may be gone by then.
    QPointer<ToastHost> toasts = m_toasts;
    const LinkOpener open = m_open;
    const bool opened = co_await open(link);
    if (!opened && toasts && (!stillShown || stillShown()))
        toasts->showToast(buildToast(keyText(QStringLiteral("app_gate_open_failed"))));
    co_return opened;
}

}  // namespace brevlin
