/*
 * Pins down what the two auth stores keep in protected storage and how they read it back. The
 * confirmation store writes one marker made of a user id, a bar and milliseconds, and trusts it
 * for that user for less than twelve hours. The cached user is spread over several keys. Both run
 * over an in-memory storage that can be told to fail: the confirmation store swallows such errors,
 * while the cached user store reports them as failures.
 */
#include "app/identity/auth/AuthStores.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;

namespace {
constexpr int64_t kHourMs = 3'600'000;
}

// Any marker that is malformed, foreign, too old or ahead of the clock reads as not confirmed,
// never as an error.
TEST(SessionConfirmation, TrustsOnlyAFreshMarkerOfTheSameUser) {
    auto storage = std::make_shared<MemoryProtectedStorage>();
    auto clock = std::make_shared<FakeClock>();
    SessionConfirmationStore store(storage, clock);
    const int64_t nowMs = clock->now().microsSinceEpoch() / 1000;
    const auto at = [](int64_t ms) { return QString::number(ms); };
    struct Case {
        const char *name;
        std::optional<QString> marker;
        bool confirmed;
    };
    // The limit is exclusive: a minute short of twelve hours is trusted, exactly twelve hours is
    // not.
    const std::vector<Case> cases = {
        {"11 h 59 min old", "u1|" + at(nowMs - 12 * kHourMs + 60'000), true},
        {"12 h old", "u1|" + at(nowMs - 12 * kHourMs), false},
        {"another user", "u2|" + at(nowMs), false},
        {"a user id that contains a bar", "a|u1|" + at(nowMs), false},
        {"no bar", "u1" + at(nowMs), false},
        {"bar first", "|" + at(nowMs), false},
        {"not a number", QStringLiteral("u1|soon"), false},
        {"beyond the dates", "u1|" + at(8'640'000'000'000'001LL), false},
        {"from the future", "u1|" + at(nowMs + 1000), false},
        {"none", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The storage is shared by the cases, so the last marker must go or the "none" case would
        // read it.
        runTask(storage->remove(SessionConfirmationStore::kKey));
        if (c.marker) runTask(storage->write(SessionConfirmationStore::kKey, *c.marker));
        EXPECT_EQ(runTask(store.isConfirmed(QStringLiteral("u1"))), c.confirmed);
    }
    // A marker with a bar in the user id names exactly that id.
    EXPECT_TRUE([&] {
        // The id ends at the last bar: "a|u1|<ms>" belongs to "a|u1".
        runTask(storage->write(SessionConfirmationStore::kKey, "a|u1|" + at(nowMs)));
        return runTask(store.isConfirmed(QStringLiteral("a|u1")));
    }());
}

TEST(SessionConfirmation, WritesUserAndMillisecondsAndNeverRaisesOnStorageErrors) {
    auto storage = std::make_shared<MemoryProtectedStorage>();
    // 1'700'000'000'123'999 microseconds become 1700000000123: the rest is cut off, not rounded
    // up.
    auto clock = std::make_shared<FakeClock>(DateTime::fromMicros(1'700'000'000'123'999LL, true));
    SessionConfirmationStore store(storage, clock);
    runTask(store.confirm(QStringLiteral("u1")));
    EXPECT_EQ(storage->values().at(SessionConfirmationStore::kKey), QStringLiteral("u1|1700000000123"));
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    EXPECT_FALSE(runTask(store.isConfirmed(QStringLiteral("u1"))));
    runTask(store.confirm(QStringLiteral("u1")));
    runTask(store.clear());
}

TEST(CachedUser, RoundTripsAndReadsEmptyOptionalTextsAsAbsent) {
    auto storage = std::make_shared<MemoryProtectedStorage>();
    CachedUserStore store(storage);
    EXPECT_EQ(runTask(store.readCachedUser()).value(), std::nullopt);
    const AuthUser ann{QStringLiteral("u1"), QStringLiteral("ann@example.com"), std::nullopt,
                       QStringLiteral("https://img/a.png"), true, false};
    ASSERT_TRUE(runTask(store.saveCachedUser(ann)).isSuccess());
    // An absent name is stored as an empty text and comes back as absent, so the two cannot be
    // told apart after a round trip.
    EXPECT_EQ(storage->values().at(QStringLiteral("user_display_name")), QString());
    EXPECT_EQ(runTask(store.readCachedUser()).value(), ann);

    ASSERT_TRUE(runTask(store.clearCachedUser()).isSuccess());
    EXPECT_TRUE(storage->values().empty());

    storage->failWith(ProtectedStorageErrorKind::unavailable);
    const auto failed = runTask(store.readCachedUser());
    ASSERT_TRUE(failed.isFailure());
    EXPECT_TRUE(failed.failure().message.startsWith(QStringLiteral("Failed to get cached user: ")));
    EXPECT_TRUE(runTask(store.saveCachedUser(ann)).failure().message.startsWith(QStringLiteral("Failed to save user: ")));
}
