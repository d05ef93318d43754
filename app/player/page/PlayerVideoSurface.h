#pragma once
// The engine's video item as QML sees it in the player screen.

#include "app/player/engine/MpvVideoItem.h"

#include <QtQml/qqmlregistration.h>

namespace brevlin {

struct PlayerVideoSurfaceForeign {
    Q_GADGET
    QML_FOREIGN(brevlin::MpvVideoItem)
    QML_NAMED_ELEMENT(PlayerVideoSurface)
};

}  // namespace brevlin
