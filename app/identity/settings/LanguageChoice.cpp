/*
 * Reduces locales to a bare language code and picks the table entry that matches by it.
 */
#include "app/identity/settings/LanguageChoice.h"

#include <QHash>

namespace brevlin {

QString preferredLanguageCode(const QString &locale) {
    // The deprecated language subtags with a preferred value in the IANA registry.
    static const QHash<QString, QString> replaced = {{"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"},
                                                     {"mo", "ro"}};
    // Cuts at the first underscore or hyphen and lowers the case: "iw_IL" becomes "iw", then "he";
    // a code without a replacement comes back unchanged.
    const QString code = locale.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    return replaced.value(code, code);
}

bool sameLanguage(const QString &a, const QString &b) { return preferredLanguageCode(a) == preferredLanguageCode(b); }

const LanguageOption &currentLanguageOption(const QString &appLocale) {
    for (const LanguageOption &option : languageTable())
        if (sameLanguage(option.locale, appLocale)) return option;
    // A separate pass, so that a match later in the table beats the fallback; front() needs a
    // table that is not empty.
    for (const LanguageOption &option : languageTable())
        if (option.locale == kFallbackLocale) return option;
    return languageTable().front();
}

}  // namespace brevlin
