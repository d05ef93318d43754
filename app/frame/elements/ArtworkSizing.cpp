/*
 * Works out the width at which to decode an image and the URLs to try for it, as functions without
 * state.
 */
#include "app/frame/elements/ArtworkSizing.h"

#include <cmath>

namespace brevlin {

std::optional<int> decodeWidthFor(double width) {
    if (!std::isfinite(width) || width <= 0) return std::nullopt;
    // A width of 10.3 gives 20.6, rounded up to 21 and raised to 32; 300 gives 600.
    return std::clamp(int(std::ceil(width * 2)), 32, 2048);
}

QStringList artworkChain(const QString &imageUrl, const QString &alternativeUrl) {
    QStringList chain;
    if (!imageUrl.isEmpty()) chain << imageUrl;
    if (!alternativeUrl.isEmpty() && alternativeUrl != imageUrl) chain << alternativeUrl;
    return chain;
}

}  // namespace brevlin
