/*
 * Pins down how the guest store reads, caches and rewrites the single JSON document that holds
 * guest data. Raw text is planted in or fetched from in-memory storage on one side, while reads
 * and updates go through the store on the other. Together the tests fix three rules: odd content
 * is tolerated up to a point and then refused, updates run one after another in call order, and
 * the cache changes only after a successful write or read.
 */
#include "app/boxstore/storage/GuestStore.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using test::runTask;

class GuestStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<MemoryProtectedStorage> storage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    // Declared after storage and clock because it is built from them.
    GuestStore store{storage, clock};

    void stored(const QString &text) { runTask(storage->write(GuestStore::kStorageKey, text)); }
    // No value means that nothing was ever written, which differs from stored empty text.
    std::optional<QString> storedText() const {
        auto it = storage->values().find(GuestStore::kStorageKey);
        return it == storage->values().end() ? std::nullopt : std::optional(it->second);
    }
    // Returns a copy of the whole envelope, so checks don't depend on the store's own state later.
    GuestEnvelope readAll() {
        return runTask(store.read<GuestEnvelope>([](const GuestEnvelope &e) { return e; }));
    }
    void update(std::function<void(GuestEnvelope &)> mutator) { runTask(store.update<void>(std::move(mutator))); }
};

struct ReadCase {
    const char *name;
    std::optional<QString> text;
    std::optional<GuestEnvelope> expected;  // none: the read fails with a format error
};

Json object(const char *id) { return Json{{"id", id}}; }

TEST_F(GuestStoreTest, ReadingRules) {
    GuestEnvelope onlyFavourite;
    onlyFavourite.favorites = {object("f")};
    GuestEnvelope activeWithAccount;
    activeWithAccount.active = true;
    activeWithAccount.accounts = {object("a")};
    // A wrong type for "active" refuses the document, but null counts as false. A list field of
    // the wrong type reads as empty, and list items that are not objects are dropped one by one;
    // the nested array holding "g" is dropped whole, not flattened.
    const std::vector<ReadCase> cases = {
        {"absent", std::nullopt, GuestEnvelope::empty()},
        {"empty text", QString(), GuestEnvelope::empty()},
        {"JSON array", QStringLiteral("[]"), std::nullopt},
        {"JSON number", QStringLiteral("42"), std::nullopt},
        {"not JSON", QStringLiteral("{\"active\":"), std::nullopt},
        {"active not a bool", QStringLiteral(R"({"active":"yes"})"), std::nullopt},
        {"active null", QStringLiteral(R"({"active":null})"), GuestEnvelope::empty()},
        {"lists that are not lists", QStringLiteral(R"({"accounts":{"id":"a"},"favorites":"x","watch_later":3})"),
         GuestEnvelope::empty()},
        {"non-objects dropped", QStringLiteral(R"({"favorites":[1,"x",{"id":"f"},null,[{"id":"g"}]]})"), onlyFavourite},
        {"unknown keys ignored", QStringLiteral(R"({"version":7,"extra":[1],"active":true,"accounts":[{"id":"a"}]})"),
         activeWithAccount},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        storage = std::make_shared<MemoryProtectedStorage>();
        // A new store for each case, since the fixture's store would keep the old storage and
        // whatever it has cached.
        GuestStore fresh{storage, clock};
        if (c.text) runTask(storage->write(GuestStore::kStorageKey, *c.text));
        auto read = [&] { return runTask(fresh.read<GuestEnvelope>([](const GuestEnvelope &e) { return e; })); };
        if (c.expected) {
            EXPECT_EQ(read(), *c.expected);
            EXPECT_EQ(fresh.cachedEnvelope(), *c.expected);
        } else {
            EXPECT_THROW(read(), GuestProfileFormatError);
            EXPECT_THROW(read(), GuestProfileFormatError) << "a malformed document is never repaired";
            // A refused document must not leave an empty envelope in the cache, as that would look
            // like a guest without data.
            EXPECT_EQ(fresh.cachedEnvelope(), std::nullopt);
        }
        if (!c.text) {
            EXPECT_TRUE(storage->values().empty()) << "reading writes nothing";
        }
    }
}

TEST_F(GuestStoreTest, WritesVersionFirstAndExactlyTheSevenKeys) {
    stored(QStringLiteral(R"({"extra":1,"favorites":[{"id":"f"},2],"active":true})"));
    // A mutator that changes nothing still leads to a write, and the write normalises: "extra" and
    // the item 2 vanish, missing lists appear as empty ones and the version is added.
    update([](GuestEnvelope &) {});
    ASSERT_TRUE(storedText());
    // Compared as text, so the order of the keys counts too.
    EXPECT_EQ(*storedText(), QStringLiteral(R"({"version":1,"active":true,"accounts":[],"favorites":[{"id":"f"}],)"
                                            R"("watch_later":[],"continue_watching":[],"category_visibility":[]})"));
}

TEST_F(GuestStoreTest, OverlappingUpdatesBothApplyInCallOrder) {
    // All three calls are made before any is awaited, which puts them in the store's queue in this
    // order.
    auto first = store.update<int>([](GuestEnvelope &e) {
        e.accounts.push_back(object("a"));
        return int(e.accounts.size());
    });
    auto second = store.update<int>([](GuestEnvelope &e) {
        e.accounts.push_back(object("b"));
        return int(e.accounts.size());
    });
    auto read = store.read<size_t>([](const GuestEnvelope &e) { return e.accounts.size(); });
    // Awaited first but run second: it already sees "a" and returns 2, so the order of the calls
    // decides and not the order of awaiting.
    EXPECT_EQ(runTask(std::move(second)), 2);
    EXPECT_EQ(runTask(std::move(first)), 1);
    EXPECT_EQ(runTask(std::move(read)), 2u);
    EXPECT_EQ(readAll().accounts, (GuestEnvelope::Records{object("a"), object("b")}));
}

TEST_F(GuestStoreTest, ThrowingMutatorChangesNothingAndTheQueueMovesOn) {
    update([](GuestEnvelope &e) { e.active = true; });
    const auto before = storedText();
    // The mutator changes two fields before it throws. Neither change may reach the stored text or
    // the cached envelope.
    EXPECT_THROW(runTask(store.update<void>([](GuestEnvelope &e) {
                     e.active = false;
                     e.accounts.push_back(object("half"));
                     throw std::runtime_error("mutator failed");
                 })),
                 std::runtime_error);
    EXPECT_EQ(storedText(), before);
    EXPECT_TRUE(store.cachedEnvelope()->active);
    EXPECT_TRUE(store.cachedEnvelope()->accounts.empty());
    // Shows that the exception did not block the queue and that the next mutator starts from the
    // unchanged envelope.
    EXPECT_TRUE(runTask(store.update<bool>([](GuestEnvelope &e) { return e.active; })));
}

TEST_F(GuestStoreTest, StorageFailuresCacheNothing) {
    storage->failWith(ProtectedStorageErrorKind::unavailable);
    EXPECT_THROW(readAll(), GuestStorageError);
    EXPECT_EQ(store.cachedEnvelope(), std::nullopt);

    // Passing no value ends the failure mode, so the next update can store and cache active =
    // true.
    storage->failWith(std::nullopt);
    update([](GuestEnvelope &e) { e.active = true; });
    storage->failWith(ProtectedStorageErrorKind::other);
    // The flag would become false, but the write fails; if the cache were set before the write, it
    // would now disagree with storage.
    EXPECT_THROW(update([](GuestEnvelope &e) { e.active = false; }), GuestStorageError);
    EXPECT_TRUE(store.cachedEnvelope()->active) << "a failed write leaves the cache as it was";
    storage->failWith(std::nullopt);
    EXPECT_TRUE(readAll().active);
}

TEST_F(GuestStoreTest, GuestIdsDifferUnderAStillClock) {
    const QString a = store.newGuestId(), b = store.newGuestId();
    EXPECT_NE(a, b);
    const QString micros = QString::number(clock->now().microsSinceEpoch());
    // The time part is equal for both ids, so the counter, which starts at 1 in a new store, is
    // what keeps them apart.
    EXPECT_EQ(a, QStringLiteral("guest_") + micros + QStringLiteral("_1"));
    EXPECT_EQ(b, QStringLiteral("guest_") + micros + QStringLiteral("_2"));
}

}  // namespace
}  // namespace brevlin
