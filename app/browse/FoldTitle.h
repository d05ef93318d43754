#pragma once
// Title folding for name sorts and search: full Unicode lower-casing, then Turkish and accented
// Latin letters mapped to plain ones (U+0307, the dot that lower-casing leaves after "İ", is
// dropped). Every other code unit, surrogates included, is kept.
//
// foldTitleUtf8 gives the same text as UTF-8: the search runs over UTF-8, where a match starts
// at a character boundary and a byte above 127 belongs to a non-ASCII character exactly when
// the UTF-16 code unit would be above 127, so both forms match alike.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace brevlin {

QString foldTitle(QStringView title);
QByteArray foldTitleUtf8(QStringView title);

}  // namespace brevlin
