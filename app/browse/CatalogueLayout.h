#pragma once
// The width rules of the catalogue grids: the side panel's width, the poster and channel column
// counts. QML reads them through the CatalogueLayout singleton, so the pages compute nothing.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

// 0 (no panel) below 900, 220 below 1280, else 280.
int catalogSidePanelWidth(double width);
// (width + 16) / (target + 16) to the nearest whole number, at least 2; 2 for a width that is
// not positive.
int gridColumnCount(double width, double target);
// Targets 150 below 700, 165 below 1100, 180 below 1500, else 190.
int posterGridColumns(double width);
// Targets 160 below 700, 180 below 1100, 195 below 1500, else 210.
int channelGridColumns(double width);

class CatalogueLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE int sidePanelWidth(double width) const { return catalogSidePanelWidth(width); }
    Q_INVOKABLE int columns(double width, bool posterKind) const {
        return posterKind ? posterGridColumns(width) : channelGridColumns(width);
    }
};

}  // namespace brevlin
