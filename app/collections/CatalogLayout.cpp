/*
 * Maps a page width to a side panel width and a tile column count through fixed breakpoints,
 * keeping no state between calls.
 */
#include "app/collections/CatalogLayout.h"

#include <algorithm>
#include <cmath>

namespace brevlin {

int catalogSidePanelWidth(double layoutWidth) {
    if (layoutWidth < 900) return 0;
    return layoutWidth < 1280 ? 220 : 280;
}

int gridColumnCount(double width, double targetTileWidth) {
    // The negated comparisons also catch NaN, which would otherwise pass through the clamp into an
    // undefined int conversion.
    if (!(width > 0) || !(targetTileWidth + 16 > 0)) return 2;
    const double columns = std::round((width + 16) / (targetTileWidth + 16));
    // Bounded before the conversion: an enormous width must not overflow the int.
    return int(std::clamp(columns, 2.0, 10000.0));
}

int posterGridColumns(double availableWidth) {
    const double target = availableWidth < 700 ? 150 : availableWidth < 1100 ? 165 : availableWidth < 1500 ? 180 : 190;
    return gridColumnCount(availableWidth, target);
}

}  // namespace brevlin
