#pragma once
// The look of subtitle text, shared by the online-subtitle overlay and the stream's own
// subtitles. One style per (scale, background, compact), made once and kept for the process.

#include <QColor>
#include <QObject>
#include <QVariantMap>

namespace brevlin {

struct SubtitleStyle {
    QColor color{Qt::white};
    QColor background{Qt::transparent};  // black at 60 % with the background on
    double fontSize = 44;                // logical pixels at a full-HD area
    int weight = 600;
    double lineHeight = 1.3;
    double paddingLeft = 28, paddingTop = 0, paddingRight = 28, paddingBottom = 64;

    QVariantMap toVariantMap() const;
    bool operator==(const SubtitleStyle &) const = default;
};

double sanitizeSubtitleScale(double scale);  // not finite: 1.0; else kept in 0.8 .. 1.5
const SubtitleStyle &subtitleStyleFor(double scale, bool background, bool compact);
// The font size for the space the overlay is given: full size from a full-HD area up.
double scaledSubtitleFontSize(double fontSize, double width, double height);

}  // namespace brevlin
