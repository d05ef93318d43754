/*
 * Widens the target tile in steps as the page grows and leaves the column count to
 * gridColumnCount.
 */
#include "app/browse/CatalogueLayout.h"

namespace brevlin {

int channelGridColumns(double w) { return gridColumnCount(w, w < 700 ? 160 : w < 1100 ? 180 : w < 1500 ? 195 : 210); }

}  // namespace brevlin
