#pragma once
// Which of the six interface languages a locale speaks. Languages compare by their code after a
// deprecated code has been replaced by its preferred one ("iw" speaks Hebrew, as "he" does);
// countries play no part, so en_GB is English.

#include "app/core/Localization.h"

namespace brevlin {

// The language code of a locale ("pt" of "pt_BR"), with deprecated codes replaced.
QString preferredLanguageCode(const QString &locale);
bool sameLanguage(const QString &a, const QString &b);
// The first of the six that speaks the locale's language; English when none does.
const LanguageOption &currentLanguageOption(const QString &appLocale);

}  // namespace brevlin
