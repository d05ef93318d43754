#include "tests/platform/backend/BackendFixture.h"

namespace brevlin::test {
namespace {

class RealtimeTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        watcher = makeClient(std::make_shared<MemoryProtectedStorage>());
        writer = makeClient(std::make_shared<MemoryProtectedStorage>());
        annSession = signIn(*watcher, kAnnEmail, kAnnPassword);
        signIn(*writer, kAnnEmail, kAnnPassword);
    }
    void watchAccount(const QString &account) {
        sub = watcher->streamRows(RowStreamSpec{QStringLiteral("favorites"), {QStringLiteral("id")}, QStringLiteral("account_id"), account},
                                  [this](const BackendResult<Json> &r) {
                                      if (r) lists.push_back(r.value());
                                      else errors.push_back(r.failure());
                                  });
    }
    void addFavorite(SupabaseClient &c, const char *account, const char *stream) {
        const auto r = runTask(c.query(TableQuery::from(QStringLiteral("favorites"))
                                           .insert(Json{{"account_id", account}, {"stream_id", stream}, {"stream_type", "live"}})));
        ASSERT_TRUE(r.isSuccess()) << r.failure().describe().toStdString();
    }
    static QStringList streams(const Json &rows) {
        QStringList out;
        for (const auto &r : rows) out << jsonString(r, "stream_id");
        return out;
    }
    bool waitForLists(size_t n) { return spinUntil([&] { return lists.size() >= n; }, std::chrono::seconds(5)); }

    std::unique_ptr<SupabaseClient> watcher, writer;
    BackendSession annSession;
    Subscription sub;
    std::vector<Json> lists;
    std::vector<BackendError> errors;
};

TEST_F(RealtimeTest, DeliversTheMatchingRowsAtStartAndAfterEveryChange) {
    fake.seedRow(QStringLiteral("favorites"), Json{{"user_id", toStd(ann)}, {"account_id", "acc"}, {"stream_id", "1"}});
    fake.seedRow(QStringLiteral("favorites"), Json{{"user_id", toStd(ann)}, {"account_id", "other"}, {"stream_id", "2"}});
    fake.seedRow(QStringLiteral("favorites"), Json{{"user_id", toStd(bob)}, {"account_id", "acc"}, {"stream_id", "3"}});
    watchAccount(QStringLiteral("acc"));
    ASSERT_TRUE(waitForLists(1));
    EXPECT_EQ(streams(lists.back()), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(fake.realtimeTokens().contains(annSession.accessToken));

    addFavorite(*writer, "acc", "4");
    ASSERT_TRUE(waitForLists(2));
    EXPECT_EQ(streams(lists.back()), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));

    // Rows of another account or another user never arrive.
    auto bobClient = makeClient(std::make_shared<MemoryProtectedStorage>());
    signIn(*bobClient, kBobEmail, kBobPassword);
    addFavorite(*bobClient, "acc", "5");
    addFavorite(*writer, "other", "6");
    const QString id4 = jsonString(lists.back()[1], "id");
    ASSERT_TRUE(runTask(writer->query(TableQuery::from(QStringLiteral("favorites")).remove().eq(QStringLiteral("id"), id4))).isSuccess());
    // A later change of the watched rows comes over the same socket after anything sent for the
    // changes above, so the lists up to it are all there will be for them.
    addFavorite(*writer, "acc", "10");
    ASSERT_TRUE(spinUntil([&] { return !lists.empty() && streams(lists.back()).contains(QStringLiteral("10")); },
                          std::chrono::seconds(5)));
    std::vector<QStringList> seen;
    for (const Json &list : lists) seen.push_back(streams(list));
    EXPECT_EQ(seen, (std::vector<QStringList>{{"1"}, {"1", "4"}, {"1"}, {"1", "10"}}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(RealtimeTest, RecoversAfterADroppedSocketAndResubscribes) {
    watchAccount(QStringLiteral("acc"));
    ASSERT_TRUE(waitForLists(1));
    EXPECT_TRUE(lists.back().empty());
    const int joins = fake.joinCount();

    fake.dropRealtime();
    addFavorite(*writer, "acc", "7");  // made while the socket is down
    ASSERT_TRUE(spinUntil([&] { return fake.joinCount() > joins; }, std::chrono::seconds(5)));
    ASSERT_TRUE(spinUntil([&] { return !lists.back().empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(streams(lists.back()), QStringList{QStringLiteral("7")});

    addFavorite(*writer, "acc", "8");
    ASSERT_TRUE(spinUntil([&] { return lists.back().size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(fake.realtimeConnectionCount(), 1);
}

TEST_F(RealtimeTest, AnUnansweredHeartbeatCountsAsADeadConnection) {
    watchAccount(QStringLiteral("acc"));
    ASSERT_TRUE(waitForLists(1));
    const int joins = fake.joinCount();
    fake.setHeartbeatReplies(false);
    ASSERT_TRUE(spinUntil([&] { return fake.joinCount() > joins; }, std::chrono::seconds(5)));
    fake.setHeartbeatReplies(true);
    addFavorite(*writer, "acc", "9");
    ASSERT_TRUE(spinUntil([&] { return !lists.back().empty(); }, std::chrono::seconds(5)));
}

TEST_F(RealtimeTest, ChannelsFollowTheAccessTokenAndEndWithTheSubscription) {
    watchAccount(QStringLiteral("acc"));
    ASSERT_TRUE(waitForLists(1));
    const auto refreshed = runTask(watcher->refreshSession());
    ASSERT_TRUE(refreshed.isSuccess());
    ASSERT_TRUE(spinUntil([&] { return fake.realtimeTokens().contains(refreshed.value().accessToken); }));

    // A join with an expired token is refused and reported; the stream tries again.
    fake.expireAccessToken(refreshed.value().accessToken);
    fake.dropRealtime();
    ASSERT_TRUE(spinUntil([&] { return !errors.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(errors.back().message, QStringLiteral("Token has expired"));

    sub.cancel();
    ASSERT_TRUE(spinUntil([&] { return fake.realtimeConnectionCount() == 0; }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace brevlin::test
