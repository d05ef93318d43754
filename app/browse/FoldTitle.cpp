/*
 * Lower-cases a title and then replaces letters one UTF-16 unit at a time through foldUnit. Text
 * that isPlainLowerAscii accepts is already folded and is only copied. The UTF-8 form is built on
 * foldTitle, so the two cannot drift apart.
 */
#include "app/browse/FoldTitle.h"

namespace brevlin {

namespace {

// 0: keep; 1: drop; else the replacement letter.
char16_t foldUnit(char16_t c) {
    // Expects lower-cased input: apart from U+0130 the table has no capitals, so a capital such as
    // U+00C9 would be kept as it is.
    switch (c) {
    case 0x0131: case 0x0130: return u'i';
    case 0x0307: return 1;
    case 0x015F: return u's';
    case 0x011F: return u'g';
    case 0x00FC: case 0x00FB: case 0x00F9: case 0x00FA: return u'u';
    case 0x00F6: case 0x00F3: case 0x00F2: case 0x00F4: case 0x00F5: return u'o';
    case 0x00E7: return u'c';
    case 0x00E2: case 0x00E1: case 0x00E0: case 0x00E4: case 0x00E3: case 0x00E5: return u'a';
    case 0x00EE: case 0x00EC: case 0x00ED: case 0x00EF: return u'i';
    case 0x00E9: case 0x00E8: case 0x00EA: case 0x00EB: return u'e';
    case 0x00F1: return u'n';
    case 0x00FD: case 0x00FF: return u'y';
    default: return 0;
    }
}

bool isPlainLowerAscii(QStringView t) {
    for (QChar c : t)
        if (c.unicode() > 127 || (c.unicode() >= 'A' && c.unicode() <= 'Z')) return false;
    return true;
}

}  // namespace

QString foldTitle(QStringView title) {
    if (isPlainLowerAscii(title)) return title.toString();
    QString lower = title.toString().toLower();
    qsizetype i = 0;
    const qsizetype n = lower.size();
    while (i < n && foldUnit(lower.at(i).unicode()) == 0) ++i;
    // No unit needs folding, so the lower-cased text is the answer and no second string is built.
    if (i == n) return lower;
    QString out;
    out.reserve(n);
    // Copies the untouched start in one go. "Dağ" is lowered to "dağ", i stops at 2, "da" is
    // copied here and the loop adds "g", giving "dag".
    out.append(QStringView(lower).left(i));
    for (; i < n; ++i) {
        const char16_t c = lower.at(i).unicode();
        const char16_t f = foldUnit(c);
        if (f == 0) out.append(QChar(c));
        else if (f != 1) out.append(QChar(f));
    }
    return out;
}

QByteArray foldTitleUtf8(QStringView title) {
    // Up to code unit 127 Latin-1 and UTF-8 have the same bytes, so the cheaper conversion gives
    // the same result.
    if (isPlainLowerAscii(title)) return title.toLatin1();
    return foldTitle(title).toUtf8();
}

}  // namespace brevlin
