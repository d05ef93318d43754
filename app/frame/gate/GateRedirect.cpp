/*
 * Compares each model change with the last known gate requirement and replaces the route stack
 * when it flips.
 */
#include "app/frame/gate/GateRedirect.h"

#include "app/frame/router/RouteNames.h"

namespace brevlin {

GateRedirect::GateRedirect(GateModel &model, Navigator navigator, QObject *parent)
    : QObject(parent), m_model(&model), m_navigator(std::move(navigator)), m_required(model.gateRequired()) {
    connect(&model, &GateModel::stateChanged, this, &GateRedirect::stateChanged);
}

void GateRedirect::stateChanged() {
    if (!m_model) return;
    const bool required = m_model->gateRequired();
    // The exchange stores the new value and returns the old one, so other state changes stop here.
    // A gate already required at construction is no flip.
    if (required == std::exchange(m_required, required)) return;
    const std::optional<QString> top = m_navigator.top ? m_navigator.top() : std::nullopt;
    if (!top) return;
    if (required && *top != routes::appGate) m_navigator.replaceAll(routes::appGate);
    else if (!required && *top == routes::appGate) m_navigator.replaceAll(routes::home);
}

}  // namespace brevlin
