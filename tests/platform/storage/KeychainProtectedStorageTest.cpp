/*
 * Exercises KeychainProtectedStorage against the Secret Service on the session bus, and once more
 * with no open store. The fixture cases need an open store and work on one random key, removed
 * afterwards; the last case needs the opposite, so no single environment meets both requirements.
 * Throughout, a key that is absent must stay distinct from a store that cannot be reached.
 */
#include "platform/storage/KeychainProtectedStorage.h"
#include "tests/support/Coro.h"
#include "tests/support/Requirement.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using test::runTask;

class KeychainProtectedStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        open = runTask(KeychainProtectedStorage::isStoreOpen());
        BREVLIN_REQUIRE(open, "no running, unlocked Secret Service on the session bus (scripts/test starts one)");
    }
    void TearDown() override {
        // googletest calls TearDown even when SetUp stopped early, hence the check. Removing a key
        // the case has already deleted does no harm, as removal of an absent key succeeds.
        if (open) runTask(storage.remove(key));
    }
    bool open = false;
    // A service and key of this run only, so a developer's own keyring is never touched.
    KeychainProtectedStorage storage{QStringLiteral("BrevlinTest")};
    QString key = QStringLiteral("brevlin_test_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(KeychainProtectedStorageTest, StoresReadsAndDeletesAKey) {
    auto absent = runTask(storage.read(key));
    // The streamed message is evaluated only when the assertion fails, so failure() is not called
    // on a success.
    ASSERT_TRUE(absent.isSuccess()) << absent.failure().message.toStdString();
    EXPECT_EQ(absent.value(), std::nullopt);

    ASSERT_TRUE(runTask(storage.write(key, QStringLiteral("first"))).isSuccess());
    // Writing again replaces the first text, and the letters outside ASCII show that the encoding
    // survives the round trip.
    ASSERT_TRUE(runTask(storage.write(key, QStringLiteral("sëcond \u00e9"))).isSuccess());
    auto stored = runTask(storage.read(key));
    ASSERT_TRUE(stored.isSuccess()) << stored.failure().message.toStdString();
    EXPECT_EQ(stored.value(), QStringLiteral("sëcond \u00e9"));

    ASSERT_TRUE(runTask(storage.remove(key)).isSuccess());
    auto gone = runTask(storage.read(key));
    ASSERT_TRUE(gone.isSuccess());
    EXPECT_EQ(gone.value(), std::nullopt);
}

TEST_F(KeychainProtectedStorageTest, RemovingAnAbsentKeySucceeds) {
    EXPECT_TRUE(runTask(storage.remove(key)).isSuccess());
}

TEST_F(KeychainProtectedStorageTest, AnEmptyTextIsStoredNotAbsent) {
    ASSERT_TRUE(runTask(storage.write(key, QString())).isSuccess());
    auto stored = runTask(storage.read(key));
    ASSERT_TRUE(stored.isSuccess());
    // An empty optional never equals a QString, so this passes only if a text was stored; null and
    // empty QStrings compare equal, so either may come back.
    EXPECT_EQ(stored.value(), QString());
}

}  // namespace
}  // namespace brevlin

namespace brevlin {
namespace {

// Without an open Secret Service a read is never taken for absence and nothing is written.
TEST(KeychainWithoutSecretService, ReportsUnavailableNotAbsent) {
    BREVLIN_REQUIRE(!test::runTask(KeychainProtectedStorage::isStoreOpen()), "an open Secret Service is running");
    KeychainProtectedStorage storage{QStringLiteral("BrevlinTest")};
    // A fixed key will do here, since this case writes nothing.
    auto read = test::runTask(storage.read(QStringLiteral("brevlin_test_absent")));
    ASSERT_TRUE(read.isFailure());
    EXPECT_EQ(read.failure().kind, ProtectedStorageErrorKind::unavailable);
    auto removed = test::runTask(storage.remove(QStringLiteral("brevlin_test_absent")));
    ASSERT_TRUE(removed.isFailure()) << "a locked or missing keyring has removed nothing";
    EXPECT_EQ(removed.failure().kind, ProtectedStorageErrorKind::unavailable);
}

}  // namespace
}  // namespace brevlin
