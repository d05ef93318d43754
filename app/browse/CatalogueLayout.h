#pragma once
// The width rules of the catalogue grids: the side panel's width, the poster and channel column
// counts. QML reads them through the CatalogueLayout singleton, so the pages compute nothing.

#include "app/collections/CatalogLayout.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

// The side panel's width and the poster columns are the collections' rules (CatalogLayout.h);
// channel tiles are wider: targets 160 below 700, 180 below 1100, 195 below 1500, else 210.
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
