#pragma once
// The geometry rules of the catalogue pages that the home and browse screens share: the side
// panel's width and the poster grid's column count. QML reaches them through the CatalogLayout
// singleton.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

// No side panel (0) below 900; 220 below 1280; else 280.
int catalogSidePanelWidth(double layoutWidth);
// (width + 16) / (target + 16), rounded to the nearest whole number and at least 2; 2 for a
// width that is not positive.
int gridColumnCount(double width, double targetTileWidth);
// A target tile width of 150 below 700, 165 below 1100, 180 below 1500, else 190.
int posterGridColumns(double availableWidth);

class CatalogLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE int sidePanelWidth(double layoutWidth) const { return catalogSidePanelWidth(layoutWidth); }
    Q_INVOKABLE int posterColumns(double availableWidth) const { return posterGridColumns(availableWidth); }
    Q_INVOKABLE int columnCount(double width, double targetTileWidth) const { return gridColumnCount(width, targetTileWidth); }
};

}  // namespace brevlin
