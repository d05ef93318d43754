/*
 * Turns a track's language field and title into one code of a fixed table plus an optional
 * qualifier, and builds menu labels and the choice of a subtitle track on that. Text is folded
 * before it is looked up (lower case, no Turkish letters or circumflexes), so the tables hold
 * folded spellings and a new entry must too. The field is asked first and the title fills in only
 * when the field gives no code, while the qualifier comes from the title alone. The lookup tables
 * are static locals, built on first use and shared by later calls.
 */
#include "app/player/TrackLanguage.h"

#include <QHash>
#include <QRegularExpression>

namespace brevlin {

namespace {

using LanguageRows = std::vector<std::pair<const char *, std::vector<const char *>>>;

const LanguageRows &languageRows() {
    // The first member of a row is the code handed out, the list the spellings accepted for it,
    // the code itself included. The order of the rows is what languageCodes returns. A spelling
    // with a capital or a ç here would go unmatched, because lookups use folded text.
    static const LanguageRows rows{
        {"tr", {"tr", "tur", "turkish", "turkce", "turk"}},
        {"en", {"en", "eng", "english", "ingilizce"}},
        {"fr", {"fr", "fre", "fra", "french", "fransizca"}},
        {"de", {"de", "ger", "deu", "german", "almanca"}},
        {"uk", {"uk", "ukr", "ukrainian", "ukraynaca"}},
        {"es", {"es", "spa", "spanish", "ispanyolca"}},
        {"it", {"it", "ita", "italian", "italyanca"}},
        {"ru", {"ru", "rus", "russian", "rusca"}},
        {"ar", {"ar", "ara", "arabic", "arapca"}},
        {"pt", {"pt", "por", "portuguese", "portekizce"}},
        {"nl", {"nl", "dut", "nld", "dutch", "hollandaca"}},
        {"pl", {"pl", "pol", "polish", "lehce"}},
        {"ro", {"ro", "rum", "ron", "romanian", "romence"}},
        {"el", {"el", "gre", "ell", "greek", "yunanca"}},
        {"zh", {"zh", "chi", "zho", "chinese", "cince"}},
        {"ja", {"ja", "jpn", "japanese", "japonca"}},
        {"ko", {"ko", "kor", "korean", "korece"}},
        {"hu", {"hu", "hun", "hungarian", "macarca"}},
        {"cs", {"cs", "cze", "ces", "czech", "cekce"}},
        {"sv", {"sv", "swe", "swedish", "isvecce"}},
        {"no", {"no", "nor", "norwegian", "norvecce"}},
        {"da", {"da", "dan", "danish", "danca"}},
        {"fi", {"fi", "fin", "finnish", "fince"}},
        {"he", {"he", "heb", "hebrew", "ibranice"}},
        {"fa", {"fa", "per", "fas", "persian", "farsca"}},
        {"ku", {"ku", "kur", "kurdish", "kurtce"}},
        {"az", {"az", "aze", "azerbaijani", "azerice"}},
        {"sq", {"sq", "alb", "sqi", "albanian", "arnavutca"}},
        {"sr", {"sr", "srp", "serbian", "sirpca"}},
        {"hr", {"hr", "hrv", "croatian", "hirvatca"}},
        {"bs", {"bs", "bos", "bosnian", "bosnakca"}},
        {"bg", {"bg", "bul", "bulgarian", "bulgarca"}},
        {"sk", {"sk", "slo", "slk", "slovak", "slovakca"}},
        {"hi", {"hi", "hin", "hindi"}},
        {"ur", {"ur", "urd", "urdu"}},
        {"id", {"id", "ind", "indonesian", "endonezce"}},
        {"ms", {"ms", "may", "msa", "malay"}},
        {"th", {"th", "tha", "thai", "tayca"}},
        {"vi", {"vi", "vie", "vietnamese", "vietnamca"}},
        {"und", {"und"}},
    };
    return rows;
}

const QHash<QString, QString> &languageTable() {
    static const QHash<QString, QString> table = [] {
        // Flattens the rows so that "ger", "deu" and "almanca" each lead to "de". A spelling
        // listed in two rows would go to the later one, since insert replaces.
        QHash<QString, QString> t;
        for (const auto &[code, aliases] : languageRows())
            for (const char *a : aliases) t.insert(QString::fromLatin1(a), QString::fromLatin1(code));
        return t;
    }();
    return table;
}

std::optional<QString> qualifierOf(const QString &folded) {
    static const QHash<QString, QString> words{
        {"original", "original"}, {"orijinal", "original"}, {"orjinal", "original"}, {"forced", "forced"},
        {"sdh", "sdh"},           {"commentary", "commentary"}, {"dubbed", "dubbed"}, {"dublaj", "dubbed"},
        {"dub", "dubbed"}};
    auto it = words.find(folded);
    if (it == words.end()) return std::nullopt;
    return *it;
}

// A track whose language is not recognised counts as not forced, even with "Forced" in its title,
// because detection gives nothing without a code.
bool isForced(const MediaTrack &t) {
    auto d = detectTrackLanguage(t);
    return d && d->qualifier == QLatin1String("forced");
}

}  // namespace

QStringList languageCodes() {
    QStringList codes;
    for (const auto &row : languageRows()) codes.append(QString::fromLatin1(row.first));
    return codes;
}

QString foldLanguageText(const QString &text) {
    QString t = text.trimmed().toLower();
    // toLower turns the Turkish capital İ into an i followed by the combining dot U+0307; without
    // this "İngilizce" would not fold to "ingilizce".
    t.remove(QChar(0x0307));
    static const std::pair<char16_t, char16_t> map[] = {{u'ç', u'c'}, {u'ğ', u'g'}, {u'ı', u'i'}, {u'ö', u'o'},
                                                         {u'ş', u's'}, {u'ü', u'u'}, {u'â', u'a'}, {u'ê', u'e'},
                                                         {u'î', u'i'}, {u'ô', u'o'}, {u'û', u'u'}};
    for (const auto &[from, to] : map) t.replace(QChar(from), QChar(to));
    return t;
}

std::optional<QString> normalizeLanguageCode(const std::optional<QString> &field) {
    if (!field || field->trimmed().isEmpty()) return std::nullopt;
    QString head = field->trimmed();
    // Region and script are cut off, so "pt-BR" is looked up as "pt"; a code outside the table
    // gives nothing.
    const qsizetype cut = head.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    if (cut >= 0) head = head.left(cut);
    auto it = languageTable().find(foldLanguageText(head));
    if (it == languageTable().end()) return std::nullopt;
    return *it;
}

std::optional<TrackLanguage> detectTrackLanguage(const std::optional<QString> &title, const std::optional<QString> &field) {
    std::optional<QString> code = normalizeLanguageCode(field);
    QString qualifier;
    if (title && !title->trimmed().isEmpty()) {
        static const QRegularExpression split(QStringLiteral("[\\s|/,\\[\\]\\(\\)]+"));
        for (const QString &token : title->split(split, Qt::SkipEmptyParts)) {
            const QString folded = foldLanguageText(token);
            if (folded.contains(QLatin1String("www.")) || folded.contains(QLatin1String("http")) ||
                folded.contains(QLatin1String(".net")) || folded.contains(QLatin1String(".org")) ||
                folded.contains(QLatin1String(".com")))
                continue;
            // The last qualifier in the title wins, but for the language it is the first known
            // word, and only if the field gave no code. With no field, "English (SDH)" splits into
            // "English" and "SDH" and gives en with sdh.
            if (auto q = qualifierOf(folded)) {
                qualifier = *q;
            } else if (!code) {
                auto it = languageTable().find(folded);
                if (it != languageTable().end()) code = *it;
            }
        }
    }
    if (!code) return std::nullopt;
    return TrackLanguage{*code, qualifier};
}

QString trackLabel(const QString &fallback, const std::optional<QString> &field, const std::optional<QString> &title,
                   const std::function<QString(const QString &)> &localize) {
    auto d = detectTrackLanguage(title, field);
    if (!d) return fallback;
    QString label = localize(QStringLiteral("language_") + d->code);
    if (!d->qualifier.isEmpty()) label += QStringLiteral(" (") + localize(QStringLiteral("language_qualifier_") + d->qualifier) + ')';
    return label;
}

// An exact match of language and qualifier ends the search at once. Failing that, the first track
// of the language that is equally forced or not forced is taken: a remembered "sdh" settles for a
// plain track but not for a forced one, and a remembered "forced" finds nothing among plain
// tracks.
std::optional<MediaTrack> findSubtitleTrack(const std::vector<MediaTrack> &tracks, const QString &language, const QString &qualifier) {
    const bool wantForced = qualifier == QLatin1String("forced");
    std::optional<MediaTrack> byForcedness;
    for (const auto &t : tracks) {
        if (!t.isReal()) continue;
        auto d = detectTrackLanguage(t);
        if (!d || d->code != language) continue;
        if (d->qualifier == qualifier) return t;
        if (!byForcedness && isForced(t) == wantForced) byForcedness = t;
    }
    return byForcedness;
}

}  // namespace brevlin
