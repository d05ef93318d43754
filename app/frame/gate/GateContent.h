#pragma once
// What the gate screen shows for a configuration state: maintenance wins over a required update.

#include "app/frame/gate/GateState.h"

#include <QVariantMap>

namespace brevlin {

struct GateContent {
    QString icon;                  // "build" (maintenance) or "system_update"
    QVariantMap title;             // keyText or plainText (see DialogPresenter.h)
    QVariantMap body;
    std::optional<QVariantMap> detail;
    std::optional<QString> storeLink;

    QVariantMap toVariant() const;
    bool operator==(const GateContent &) const = default;
};

GateContent resolveGateContent(const GateState &state, const QString &language);

}  // namespace brevlin
