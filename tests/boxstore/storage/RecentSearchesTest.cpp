/*
 * Checks the recent search list as a value: adding and removing return a new list, and reading
 * from JSON is lenient.
 */
#include "app/boxstore/storage/RecentSearches.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

TEST(RecentSearches, RecordingTrimsMovesToFrontAndDedupsIgnoringCase) {
    const RecentSearches before{{"Matrix", "alien", "heat"}};
    // Trimmed to "ALIEN", the term replaces "alien" despite the case and moves to the front in its
    // new spelling.
    EXPECT_EQ(before.withTerm("  ALIEN "), (RecentSearches{{"ALIEN", "Matrix", "heat"}}));
    EXPECT_EQ(before.withTerm("   "), before);
    EXPECT_EQ(before.withTerm(""), before);
}

TEST(RecentSearches, KeepsTwelveTerms) {
    RecentSearches list;
    // The thirteenth term pushes the oldest, t1, off the end.
    for (int i = 1; i <= 13; ++i) list = list.withTerm(QString("t%1").arg(i));
    ASSERT_EQ(list.terms.size(), 12);
    EXPECT_EQ(list.terms.front(), "t13");
    EXPECT_EQ(list.terms.back(), "t2");
}

TEST(RecentSearches, RemovingDropsEveryCaseVariantWithoutTrimming) {
    // "heat " survives because its trailing space counts as a difference.
    const RecentSearches list{{"Heat", "matrix", "HEAT", "heat "}};
    EXPECT_EQ(list.without("HEAT"), (RecentSearches{{"matrix", "heat "}}));
}

TEST(RecentSearches, ReadingKeepsOnlyTextTerms) {
    struct Case {
        const char *json;
        QStringList terms;
    };
    // Items that are not text are skipped one by one, while a missing or unsuitable "terms" gives
    // an empty list.
    for (const auto &c : std::vector<Case>{{R"({"terms":"heat"})", {}},
                                           {R"({"terms":[1,2]})", {}},
                                           {R"({"terms":["a",3,"b",null]})", {"a", "b"}},
                                           {R"([])", {}},
                                           {R"({})", {}}}) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(RecentSearches::fromJson(*parseJson(c.json)).terms, c.terms);
    }
    EXPECT_EQ(RecentSearches{{"a"}}.toJson().dump(), R"({"terms":["a"]})");
}

}  // namespace
}  // namespace brevlin
