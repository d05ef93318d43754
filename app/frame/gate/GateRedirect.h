#pragma once
// The gate redirect at the application root: when isGateRequired flips, the whole route stack
// becomes "app-gate" (unless it is on top already), and when it is no longer required and the
// gate is on top, the stack becomes "home". Without a navigator nothing happens.

#include "app/frame/gate/GateModel.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace brevlin {

class GateRedirect : public QObject {
    Q_OBJECT
public:
    // `top` names the route on top (none without a navigator); `replaceAll` replaces the stack.
    struct Navigator {
        std::function<std::optional<QString>()> top;
        std::function<void(const QString &)> replaceAll;
    };
    GateRedirect(GateModel &model, Navigator navigator, QObject *parent = nullptr);

private:
    void stateChanged();

    QPointer<GateModel> m_model;
    Navigator m_navigator;
    bool m_required;
};

}  // namespace brevlin
