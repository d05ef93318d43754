#pragma once
// The recent-search list: newest first, at most 12 terms, no two equal ignoring case.
// JSON: {"terms": [...]}; reading keeps the text elements of a "terms" list and drops the rest.

#include "app/core/Json.h"

#include <QString>
#include <QStringList>

namespace brevlin {

struct RecentSearches {
    static constexpr int kMaxTerms = 12;

    QStringList terms;

    // The trimmed term first, then the older terms that differ from it ignoring case, cut to 12.
    // A blank term leaves the list as it is.
    RecentSearches withTerm(const QString &term) const;
    // Drops every term equal to `term` ignoring case (not trimmed).
    RecentSearches without(const QString &term) const;
    bool differsFrom(const QString &a, const QString &b) const;

    Json toJson() const;
    static RecentSearches fromJson(const Json &json);

    bool operator==(const RecentSearches &) const = default;
};

}  // namespace brevlin
