/*
 * Edits and converts the recent-search list by value: each edit returns a new list and leaves the
 * original untouched.
 */
#include "app/boxstore/storage/RecentSearches.h"

namespace brevlin {

bool RecentSearches::differsFrom(const QString &a, const QString &b) const { return a.toLower() != b.toLower(); }

RecentSearches RecentSearches::withTerm(const QString &term) const {
    const QString trimmed = term.trimmed();
    if (trimmed.isEmpty()) return *this;
    // Starting with the new term moves a repeated one to the front in its new spelling: " jazz "
    // added to [News, Jazz] gives [jazz, News].
    RecentSearches out{{trimmed}};
    for (const auto &t : terms) {
        if (out.terms.size() >= kMaxTerms) break;
        if (differsFrom(t, trimmed)) out.terms.push_back(t);
    }
    return out;
}

RecentSearches RecentSearches::without(const QString &term) const {
    RecentSearches out;
    for (const auto &t : terms)
        if (differsFrom(t, term)) out.terms.push_back(t);
    return out;
}

Json RecentSearches::toJson() const {
    Json list = Json::array();
    for (const auto &t : terms) list.push_back(toStd(t));
    return Json{{"terms", list}};
}

RecentSearches RecentSearches::fromJson(const Json &json) {
    RecentSearches out;
    if (!json.is_object()) return out;
    auto it = json.find("terms");
    if (it == json.end() || !it->is_array()) return out;
    // Neither the limit nor the no-duplicates rule is applied here; the next withTerm enforces the
    // limit.
    for (const auto &t : *it)
        if (t.is_string()) out.terms.push_back(fromStd(t.get<std::string>()));
    return out;
}

}  // namespace brevlin
