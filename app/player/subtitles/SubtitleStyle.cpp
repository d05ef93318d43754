/*
 * Builds subtitle styles on demand and keeps them in a process-wide table, which hands out
 * references. Entries are filled under the lock when first asked for and are neither changed nor
 * erased later, so a reference stays valid after the lock is released. The font size in a style is
 * the full one; scaledSubtitleFontSize reduces it for a smaller area.
 */
#include "app/player/subtitles/SubtitleStyle.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace brevlin {

QVariantMap SubtitleStyle::toVariantMap() const {
    return {{QStringLiteral("color"), color},
            {QStringLiteral("background"), background},
            {QStringLiteral("fontSize"), fontSize},
            {QStringLiteral("weight"), weight},
            {QStringLiteral("lineHeight"), lineHeight},
            {QStringLiteral("paddingLeft"), paddingLeft},
            {QStringLiteral("paddingTop"), paddingTop},
            {QStringLiteral("paddingRight"), paddingRight},
            {QStringLiteral("paddingBottom"), paddingBottom}};
}

double sanitizeSubtitleScale(double scale) {
    return std::isfinite(scale) ? std::clamp(scale, 0.8, 1.5) : 1.0;
}

const SubtitleStyle &subtitleStyleFor(double rawScale, bool background, bool compact) {
    static std::mutex lock;
    static std::map<std::tuple<double, bool, bool>, SubtitleStyle> table;
    // Cleaned before it becomes part of the key: a NaN would break the map's ordering, and 2.0
    // shares the entry of 1.5.
    const double scale = sanitizeSubtitleScale(rawScale);
    std::lock_guard guard(lock);
    auto [it, added] = table.try_emplace({scale, background, compact});
    if (added) {
        SubtitleStyle &s = it->second;
        s.background = background ? QColor(0, 0, 0, 153) : QColor(Qt::transparent);
        s.fontSize = compact ? 44 * scale * 1.5 : 44 * scale;
        if (compact) {
            s.paddingLeft = 12;
            s.paddingRight = 12;
            s.paddingBottom = 14;
        }
    }
    return it->second;
}

double scaledSubtitleFontSize(double fontSize, double width, double height) {
    // The root turns an area ratio into a length ratio: 1280 x 720 is 0.444 of full HD, so 44
    // becomes about 29.3.
    const double area = std::clamp(width * height / (1920.0 * 1080.0), 0.0, 1.0);
    return fontSize * std::sqrt(area);
}

}  // namespace brevlin
