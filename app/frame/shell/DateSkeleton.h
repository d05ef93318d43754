#pragma once
// Dates on screen: the interface language's own pattern for an ICU skeleton ("yMMMd", "MMMd",
// "Hm"), so "Dec 16, 2026" in English reads "16. Dez. 2026" in German.

#include "app/core/DateTime.h"

#include <QString>

namespace brevlin {

// A time in local time after `skeleton`, in the given locale ("de_DE"); the ISO date when ICU
// has no pattern for it.
QString formatDateSkeleton(const DateTime &when, const QString &skeleton, const QString &localeName);

}  // namespace brevlin
