#pragma once
// The controller of the "app-gate" page: the page binds the gate screen to the application
// root's gate model, which outlives every page.

#include "app/frame/gate/GateModel.h"
#include "app/frame/router/ScreenController.h"

#include <QPointer>

namespace brevlin {

class GateScreenController : public ScreenController {
    Q_OBJECT
    Q_PROPERTY(brevlin::GateModel *gate READ gate CONSTANT)
public:
    GateScreenController(std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router, GateModel *gate)
        : ScreenController(std::move(logger), std::move(router)), m_gate(gate) {}
    GateModel *gate() const { return m_gate; }

private:
    QPointer<GateModel> m_gate;
};

}  // namespace brevlin
