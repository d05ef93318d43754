/*
 * Registers the track choice store, built on first use, and the JSON factory; the locator must
 * outlive the registered callback, which keeps its address.
 */
#include "app/player/TrackChoiceStore.h"

namespace brevlin {

void registerTrackChoiceStore(ServiceLocator &locator) {
    auto *l = &locator;
    locator.registerLazy<PreferenceStore<TrackChoice>>([l] {
        return std::make_shared<PreferenceStore<TrackChoice>>(TrackChoice::kBoxName, l->resolve<BoxStorageService>(), *l);
    });
    registerJsonFactory<TrackChoice>(locator, TrackChoice::fromJson);
}

}  // namespace brevlin
