#pragma once
// The player's preference store of remembered track choices (the "TrackChoice" box).

#include "app/boxstore/storage/PreferenceStore.h"
#include "app/records/TrackChoice.h"

namespace brevlin {

// The PreferenceStore of TrackChoice (lazy) and TrackChoice's JSON-map factory.
void registerTrackChoiceStore(ServiceLocator &locator);

}  // namespace brevlin
