/*
 * Blends single colours and whole palettes for the theme's cross-fade. Both palettes share one
 * template that walks their declared properties and blends each pair with lerpColor.
 */
#include "app/frame/theme/Palettes.h"

#include <QMetaProperty>
#include <cmath>

namespace brevlin {

// Works on 8-bit channels without premultiplying alpha: 0x1A to 0xF4 at 0.5 is 26 + 218 * 0.5 =
// 135. Keep t in 0..1; beyond it a channel can leave 0..255, and qRgba keeps just the low byte.
QColor lerpColor(const QColor &a, const QColor &b, double t) {
    const auto channel = [t](int from, int to) { return int(std::lround(from + (to - from) * t)); };
    const QRgb x = a.rgba();
    const QRgb y = b.rgba();
    return QColor::fromRgba(qRgba(channel(qRed(x), qRed(y)), channel(qGreen(x), qGreen(y)),
                                  channel(qBlue(x), qBlue(y)), channel(qAlpha(x), qAlpha(y))));
}

namespace {
// Interpolates every QColor property of a palette gadget, in declaration order.
template <typename P>
P lerpFields(const P &from, const P &to, double t) {
    P result = from;
    const QMetaObject &meta = P::staticMetaObject;
    // Walks Q_PROPERTY entries, so a field without one would keep the value it has in from. Each
    // property has to be a QColor.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QColor a = property.readOnGadget(&from).template value<QColor>();
        const QColor b = property.readOnGadget(&to).template value<QColor>();
        property.writeOnGadget(&result, lerpColor(a, b, t));
    }
    return result;
}
}  // namespace

const AppPalette &AppPalette::defaults() {
    static const AppPalette palette;
    return palette;
}

AppPalette AppPalette::lerp(const AppPalette *other, double t) const {
    return other ? lerpFields(*this, *other, t) : *this;
}

const StatusPalette &StatusPalette::defaults() {
    static const StatusPalette palette;
    return palette;
}

StatusPalette StatusPalette::lerp(const StatusPalette *other, double t) const {
    return other ? lerpFields(*this, *other, t) : *this;
}

}  // namespace brevlin
