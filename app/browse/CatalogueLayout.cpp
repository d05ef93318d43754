#include "app/browse/CatalogueLayout.h"

#include <algorithm>
#include <cmath>

namespace brevlin {

int catalogSidePanelWidth(double w) { return w < 900 ? 0 : w < 1280 ? 220 : 280; }

int gridColumnCount(double width, double target) {
    if (!(width > 0)) return 2;
    return std::max(2, int(std::lround((width + 16) / (target + 16))));
}

int posterGridColumns(double w) { return gridColumnCount(w, w < 700 ? 150 : w < 1100 ? 165 : w < 1500 ? 180 : 190); }

int channelGridColumns(double w) { return gridColumnCount(w, w < 700 ? 160 : w < 1100 ? 180 : w < 1500 ? 195 : 210); }

}  // namespace brevlin
