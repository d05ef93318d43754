/*
 * Checks SupabaseClient's live row streams over the fake's realtime socket. A stream joins a
 * channel, waits until its change feed runs, reads the matching rows, and then delivers a full new
 * list when they change. Most tests watch through one client and write through a second one signed
 * in as the same user. Results arrive in callbacks while spinUntil waits, so a test waits for a
 * condition instead of reading state right after a call. The last test leaves the client's streams
 * aside and speaks the socket's protocol by hand to pin what the fake sends.
 */
#include "tests/platform/backend/BackendFixture.h"

namespace brevlin::test {
namespace {

// A bare Phoenix client of the platform's realtime socket, in either protocol version.
class RawSocket {
public:
    // A received message in one form for both versions. joinRef stays null in version 1.
    struct Frame {
        Json joinRef, ref;
        QString topic, event;
        Json payload;
    };
    RawSocket(const FakeBackend &fake, bool arrays) : m_arrays(arrays) {
        QUrl url = fake.url();
        url.setScheme(QStringLiteral("ws"));
        url.setPath(QStringLiteral("/realtime/v1/websocket"));
        url.setQuery(QStringLiteral("apikey=%1&vsn=%2").arg(fake.anonKey(), arrays ? QStringLiteral("2.0.0") : QStringLiteral("1.0.0")));
        // Connected before open(), so that no frame is missed. A message not in the shape of the
        // chosen version is dropped, so an answer in the wrong format shows up as a timeout in
        // next().
        QObject::connect(&m_ws, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const Json m = parseJson(text.toUtf8()).value_or(Json());
            if (m_arrays && m.is_array() && m.size() == 5)
                m_frames.push_back({m[0], m[1], fromStd(m[2].get<std::string>()), fromStd(m[3].get<std::string>()), m[4]});
            else if (!m_arrays && m.is_object())
                m_frames.push_back({Json(), m.value("ref", Json()), jsonString(m, "topic"), jsonString(m, "event"), m.value("payload", Json())});
        });
        // Only starts the connection; wait for connected() before the first send().
        m_ws.open(url);
    }
    bool connected() { return spinUntil([&] { return m_ws.state() == QAbstractSocket::ConnectedState; }); }
    // A null joinRef or ref goes out as JSON null, as in the heartbeat, which belongs to no
    // channel.
    void send(const char *joinRef, const char *ref, const QString &topic, const char *event, Json payload) {
        const Json j = joinRef ? Json(joinRef) : Json(), r = ref ? Json(ref) : Json();
        // Version 2 is an array read by position, version 1 an object with the same five values by
        // name.
        const Json m = m_arrays ? Json::array({j, r, toStd(topic), event, std::move(payload)})
                                : Json{{"join_ref", j}, {"ref", r}, {"topic", toStd(topic)}, {"event", event}, {"payload", std::move(payload)}};
        m_ws.sendTextMessage(QString::fromUtf8(toJsonBytes(m)));
    }
    // The next frame of the topic and event after the last one taken.
    std::optional<Frame> next(const QString &topic, const char *event) {
        // Frames that do not match are passed over for good, so a test has to ask for frames in
        // the order they arrive: after taking the third, it can no longer get the second. The
        // result is empty if none comes within 5 seconds.
        std::optional<Frame> found;
        spinUntil([&] {
            for (; m_cursor < m_frames.size(); ++m_cursor)
                if (m_frames[m_cursor].topic == topic && m_frames[m_cursor].event == QLatin1String(event)) {
                    // Steps past the match here, because the return skips the loop's own increment
                    // and the next call would find the same frame again.
                    found = m_frames[m_cursor++];
                    return true;
                }
            return false;
        }, std::chrono::seconds(5));
        return found;
    }

private:
    bool m_arrays;
    QWebSocket m_ws;
    std::vector<Frame> m_frames;
    // Index of the first frame that next() has not looked at yet; it does not move back.
    size_t m_cursor = 0;
};

// Both clients are signed in as Ann, so her rows can change from outside the client that watches
// them. The stream's deliveries gather in lists and its failures in errors.
class RealtimeTest : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        watcher = makeClient(std::make_shared<MemoryProtectedStorage>());
        writer = makeClient(std::make_shared<MemoryProtectedStorage>());
        // The watcher's session is kept because tests look for its access token among those the
        // fake received, and use it to join by hand.
        annSession = signIn(*watcher, kAnnEmail, kAnnPassword);
        signIn(*writer, kAnnEmail, kAnnPassword);
    }
    void watchAccount(const QString &account) {
        // The list holds the rows whose account_id equals the account, each told apart by its id.
        sub = watcher->streamRows(RowStreamSpec{QStringLiteral("favorites"), {QStringLiteral("id")}, QStringLiteral("account_id"), account},
                                  [this](const BackendResult<Json> &r) {
                                      if (r) lists.push_back(r.value());
                                      else errors.push_back(r.failure());
                                  });
    }
    void addFavorite(SupabaseClient &c, const char *account, const char *stream) {
        // The row names no user_id, so its owner follows from the client that inserts it. The
        // assertion below leaves only this helper when it fails; the calling test goes on.
        const auto r = runTask(c.query(TableQuery::from(QStringLiteral("favorites"))
                                           .insert(Json{{"account_id", account}, {"stream_id", stream}, {"stream_type", "live"}})));
        ASSERT_TRUE(r.isSuccess()) << r.failure().describe().toStdString();
    }
    static QStringList streams(const Json &rows) {
        QStringList out;
        for (const auto &r : rows) out << jsonString(r, "stream_id");
        return out;
    }
    // Waits for at least n lists, so more may have arrived by the time it returns.
    bool waitForLists(size_t n) { return spinUntil([&] { return lists.size() >= n; }, std::chrono::seconds(5)); }

    std::unique_ptr<SupabaseClient> watcher, writer;
    BackendSession annSession;
    Subscription sub;
    std::vector<Json> lists;
    std::vector<BackendError> errors;
};

TEST_F(RealtimeTest, DeliversTheMatchingRowsAtStartAndAfterEveryChange) {
    // Only the first row has both the right owner and the right account. The second misses on the
    // account, the third on the owner, so the first list has to be {1}.
    fake.seedRow(QStringLiteral("favorites"), Json{{"user_id", toStd(ann)}, {"account_id", "acc"}, {"stream_id", "1"}});
    fake.seedRow(QStringLiteral("favorites"), Json{{"user_id", toStd(ann)}, {"account_id", "other"}, {"stream_id", "2"}});
    fake.seedRow(QStringLiteral("favorites"), Json{{"user_id", toStd(bob)}, {"account_id", "acc"}, {"stream_id", "3"}});
    watchAccount(QStringLiteral("acc"));
    ASSERT_TRUE(waitForLists(1));
    EXPECT_EQ(streams(lists.back()), QStringList{QStringLiteral("1")});
    // The channel was joined with the watcher's own token, so the backend can judge the changes by
    // what Ann may see.
    EXPECT_TRUE(fake.realtimeTokens().contains(annSession.accessToken));

    addFavorite(*writer, "acc", "4");
    ASSERT_TRUE(waitForLists(2));
    EXPECT_EQ(streams(lists.back()), (QStringList{QStringLiteral("1"), QStringLiteral("4")}));

    // Rows of another account or another user never arrive.
    auto bobClient = makeClient(std::make_shared<MemoryProtectedStorage>());
    signIn(*bobClient, kBobEmail, kBobPassword);
    addFavorite(*bobClient, "acc", "5");
    addFavorite(*writer, "other", "6");
    // The fake chose the id, so it is taken from the delivered row: entry 1 of the list {1, 4} is
    // stream 4.
    const QString id4 = jsonString(lists.back()[1], "id");
    ASSERT_TRUE(runTask(writer->query(TableQuery::from(QStringLiteral("favorites")).remove().eq(QStringLiteral("id"), id4))).isSuccess());
    // A later change of the watched rows comes over the same socket after anything sent for the
    // changes above, so the lists up to it are all there will be for them.
    addFavorite(*writer, "acc", "10");
    ASSERT_TRUE(spinUntil([&] { return !lists.empty() && streams(lists.back()).contains(QStringLiteral("10")); },
                          std::chrono::seconds(5)));
    // Comparing the whole history also catches an extra list caused by row 5 or 6. The steps are
    // the start, 4 added, 4 deleted and 10 added.
    std::vector<QStringList> seen;
    for (const Json &list : lists) seen.push_back(streams(list));
    EXPECT_EQ(seen, (std::vector<QStringList>{{"1"}, {"1", "4"}, {"1"}, {"1", "10"}}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(RealtimeTest, RecoversAfterADroppedSocketAndResubscribes) {
    watchAccount(QStringLiteral("acc"));
    ASSERT_TRUE(waitForLists(1));
    EXPECT_TRUE(lists.back().empty());
    // The baseline for the wait below: a higher count means that a new channel was joined after
    // the drop.
    const int joins = fake.joinCount();

    fake.dropRealtime();
    addFavorite(*writer, "acc", "7");  // made while the socket is down
    ASSERT_TRUE(spinUntil([&] { return fake.joinCount() > joins; }, std::chrono::seconds(5)));
    // A change made without a running feed is not sent later, so row 7 can only come from the rows
    // being read again after the rejoin.
    ASSERT_TRUE(spinUntil([&] { return !lists.back().empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(streams(lists.back()), QStringList{QStringLiteral("7")});

    // A further change shows that the new channel is live, and not just that the rows were read
    // once more.
    addFavorite(*writer, "acc", "8");
    ASSERT_TRUE(spinUntil([&] { return lists.back().size() == 2; }, std::chrono::seconds(5)));
    // More than one connection would mean that the client opened a new socket without giving up
    // the old one.
    EXPECT_EQ(fake.realtimeConnectionCount(), 1);
}

TEST_F(RealtimeTest, AnUnansweredHeartbeatCountsAsADeadConnection) {
    watchAccount(QStringLiteral("acc"));
    ASSERT_TRUE(waitForLists(1));
    const int joins = fake.joinCount();
    // Nothing closes the socket here, so the missing replies are the client's only sign of
    // trouble. The fixture's heartbeat of 300 ms lets it notice well within the 5 seconds.
    fake.setHeartbeatReplies(false);
    ASSERT_TRUE(spinUntil([&] { return fake.joinCount() > joins; }, std::chrono::seconds(5)));
    // Replies have to be back on before the next step, or the new connection would be given up as
    // well.
    fake.setHeartbeatReplies(true);
    addFavorite(*writer, "acc", "9");
    ASSERT_TRUE(spinUntil([&] { return !lists.back().empty(); }, std::chrono::seconds(5)));
}

TEST_F(RealtimeTest, ChannelsFollowTheAccessTokenAndEndWithTheSubscription) {
    watchAccount(QStringLiteral("acc"));
    ASSERT_TRUE(waitForLists(1));
    // The token changes while the channel is open, and the new one has to reach the backend
    // without a new subscription.
    const auto refreshed = runTask(watcher->refreshSession());
    ASSERT_TRUE(refreshed.isSuccess());
    ASSERT_TRUE(spinUntil([&] { return fake.realtimeTokens().contains(refreshed.value().accessToken); }));

    // A join with an expired token is refused and reported; the stream tries again.
    fake.expireAccessToken(refreshed.value().accessToken);
    // Forces a new join. The client's clock is moved by hand and has not advanced, so the client
    // still takes the token for valid and sends it again.
    fake.dropRealtime();
    ASSERT_TRUE(spinUntil([&] { return !errors.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(errors.back().message, QStringLiteral("Token has expired"));

    // Ending the only stream has to close the socket too, not leave an idle connection behind.
    sub.cancel();
    ASSERT_TRUE(spinUntil([&] { return fake.realtimeConnectionCount() == 0; }, std::chrono::seconds(5)));
}

TEST_F(RealtimeTest, AChangeFeedThatFailsToStartFailsTheStreamWhichRetries) {
    // With the table unpublished, its change feed cannot start.
    fake.setPublished(QStringLiteral("favorites"), false);
    watchAccount(QStringLiteral("acc"));
    // The second error is the proof of a retry; one alone could come from a stream that had given
    // up.
    ASSERT_TRUE(spinUntil([&] { return errors.size() >= 2; }, std::chrono::seconds(5)));
    EXPECT_TRUE(errors.front().message.startsWith(QStringLiteral("Unable to subscribe to changes")));
    // No rows are delivered while the feed is down, since nothing would keep such a list up to
    // date.
    EXPECT_TRUE(lists.empty());

    // watchAccount is not called again: the same subscription has to recover by itself.
    fake.setPublished(QStringLiteral("favorites"), true);
    ASSERT_TRUE(waitForLists(1));
    addFavorite(*writer, "acc", "4");
    ASSERT_TRUE(spinUntil([&] { return !lists.back().empty(); }, std::chrono::seconds(5)));
}

TEST_F(RealtimeTest, TheRowsAreReadOnceTheChangeFeedRunsSoEarlierChangesAreKept) {
    // Holds open the gap between the reply to the join and the start of the feed, which is
    // otherwise too short to aim at.
    fake.holdChangeFeeds(true);
    watchAccount(QStringLiteral("acc"));
    ASSERT_TRUE(spinUntil([&] { return fake.joinCount() == 1; }));
    spin(std::chrono::milliseconds(50));  // time for a read that a join reply alone would start
    addFavorite(*writer, "acc", "5");     // before the feed: never sent as a change
    // A read made on the join reply would have delivered an empty list by now, and row 5 would
    // then be lost, as no change message follows for it.
    EXPECT_TRUE(lists.empty());

    fake.holdChangeFeeds(false);
    // The first list already holds row 5, because the rows are read after the feed has started.
    ASSERT_TRUE(waitForLists(1));
    EXPECT_EQ(streams(lists.back()), QStringList{QStringLiteral("5")});
}

TEST_F(RealtimeTest, StreamsKeyedByAnotherColumnFollowDeletesAndKeyChangesByThePrimaryKey) {
    // Each pair is a table and the column its stream is keyed by. The filter is left empty, so the
    // stream covers the whole table.
    for (const auto &[table, key] : {std::pair{"app_config", "key"}, std::pair{"app_releases", "platform"}}) {
        SCOPED_TRACE(table);
        const QString t = QString::fromLatin1(table);
        fake.seedRow(t, Json{{key, "a"}});
        const Json b = fake.seedRow(t, Json{{key, "b"}});
        // Local to each pass, so the counts waited for start again at 1 with the second table.
        std::vector<QStringList> seen;
        auto stream = watcher->streamRows(RowStreamSpec{t, {QString::fromLatin1(key)}, {}, {}}, [&](const BackendResult<Json> &r) {
            QStringList keys;
            for (const auto &row : r.value()) keys << jsonString(row, key);
            seen.push_back(keys);
        });
        ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }, std::chrono::seconds(5)));
        EXPECT_EQ(seen.back(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

        // A delete is announced with nothing but the primary key, so the stream has to find the
        // row to drop by that.
        fake.deleteRows(t, [&](const Json &r) { return jsonString(r, key) == "a"; });
        ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }, std::chrono::seconds(5)));
        EXPECT_EQ(seen.back(), QStringList{QStringLiteral("b")});

        // Writes under b's id and changes its key column to c. The list has to become {c}; a
        // stream that matched rows by the key column would take c for a new row and show b as
        // well.
        fake.writeRow(t, Json{{"id", b["id"]}, {key, "c"}});
        ASSERT_TRUE(spinUntil([&] { return seen.size() == 3; }, std::chrono::seconds(5)));
        EXPECT_EQ(seen.back(), QStringList{QStringLiteral("c")});
    }
}

TEST_F(RealtimeTest, ADeleteOfARowTheStreamDoesNotHoldChangesNothing) {
    auto bobClient = makeClient(std::make_shared<MemoryProtectedStorage>());
    signIn(*bobClient, kBobEmail, kBobPassword);
    // The account is the watched one, so only the owner keeps this row out of Ann's list. Its
    // delete still reaches her channel, because deletes are sent past the filter and row security.
    fake.seedRow(QStringLiteral("favorites"), Json{{"id", "bob-row"}, {"user_id", toStd(bob)}, {"account_id", "acc"}});
    watchAccount(QStringLiteral("acc"));
    ASSERT_TRUE(waitForLists(1));

    ASSERT_TRUE(runTask(bobClient->query(TableQuery::from(QStringLiteral("favorites")).remove().eq(QStringLiteral("id"), QStringLiteral("bob-row"))))
                    .isSuccess());
    addFavorite(*writer, "acc", "6");  // sent after the delete, so its list comes second
    ASSERT_TRUE(waitForLists(2));
    EXPECT_EQ(streams(lists[1]), QStringList{QStringLiteral("6")});
    // A list caused by the delete would have come second and been empty.
    EXPECT_EQ(lists.size(), 2u);
}

// What any platform client sees on the socket: both protocol versions, the ids of the bindings
// that matched, and deletes sent past the filter and row security with only the primary key.
TEST_F(RealtimeTest, TheSocketSpeaksBothVersionsAndNamesTheMatchingBindings) {
    auto bobClient = makeClient(std::make_shared<MemoryProtectedStorage>());
    signIn(*bobClient, kBobEmail, kBobPassword);
    const QString topic = QStringLiteral("realtime:raw");
    for (const bool arrays : {false, true}) {
        SCOPED_TRACE(arrays ? "2.0.0" : "1.0.0");
        RawSocket socket(fake, arrays);
        ASSERT_TRUE(socket.connected());
        // A heartbeat goes to the phoenix topic, outside any channel; its reply is recognised by
        // the ref it repeats.
        socket.send(nullptr, "1", QStringLiteral("phoenix"), "heartbeat", Json::object());
        const auto beat = socket.next(QStringLiteral("phoenix"), "phx_reply");
        ASSERT_TRUE(beat);
        EXPECT_EQ(beat->ref, "1");

        // The bindings overlap: the first takes every event of account acc, the second only
        // inserts but of any account.
        const Json bindings = Json::parse(R"([{"event":"*","schema":"public","table":"favorites","filter":"account_id=eq.acc"},
                                              {"event":"INSERT","schema":"public","table":"favorites"}])");
        socket.send("2", "2", topic, "phx_join",
                    Json{{"config", {{"postgres_changes", bindings}}}, {"access_token", toStd(annSession.accessToken)}});
        const auto joined = socket.next(topic, "phx_reply");
        ASSERT_TRUE(joined);
        EXPECT_EQ(joined->payload["status"], "ok");
        // RawSocket fills in joinRef for version 2 only.
        if (arrays) {
            EXPECT_EQ(joined->joinRef, "2");
        }
        // The reply lists the bindings in the order they were requested, so index 0 is the
        // filtered one and index 1 the one for inserts. The ids are up to the fake, so they are
        // read here and not assumed.
        const Json all = joined->payload["response"]["postgres_changes"][0]["id"];
        const Json inserts = joined->payload["response"]["postgres_changes"][1]["id"];
        // The join reply accepts the channel; this later message says that the change feed runs.
        // Changes written before it might never be sent.
        const auto system = socket.next(topic, "system");
        ASSERT_TRUE(system);
        EXPECT_EQ(system->payload["extension"], "postgres_changes");
        EXPECT_EQ(system->payload["status"], "ok");

        addFavorite(*writer, "acc", "1");
        addFavorite(*writer, "other", "2");
        const std::string bobRow = arrays ? "bob-2" : "bob-1";
        // The channel carries Ann's token, so no insert is expected for Bob's row, only its
        // delete.
        fake.seedRow(QStringLiteral("favorites"), Json{{"id", bobRow}, {"user_id", toStd(bob)}, {"account_id", "other"}});
        ASSERT_TRUE(runTask(bobClient->query(TableQuery::from(QStringLiteral("favorites")).remove().eq(QStringLiteral("id"), fromStd(bobRow))))
                        .isSuccess());
        struct Expected {
            const char *type;
            Json ids;
        };
        // The insert into acc matches both bindings and the one into other just the second. The
        // delete names the first although the row's account is other, since the filter does not
        // apply to deletes. next() returns every frame of this event in turn, so an unexpected one
        // in between fails the comparison.
        for (const auto &e : {Expected{"INSERT", Json::array({all, inserts})}, Expected{"INSERT", Json::array({inserts})},
                              Expected{"DELETE", Json::array({all})}}) {
            const auto change = socket.next(topic, "postgres_changes");
            ASSERT_TRUE(change);
            EXPECT_EQ(change->payload["data"]["type"], e.type);
            EXPECT_EQ(change->payload["ids"], e.ids);
            if (arrays) {
                EXPECT_EQ(change->joinRef, "2");
            }
            if (std::string(e.type) == "DELETE") {
                // Comparing the whole object shows that the message has no other column of Bob's
                // row.
                EXPECT_EQ(change->payload["data"]["old_record"], (Json{{"id", bobRow}}));
            }
        }
    }
}

}  // namespace
}  // namespace brevlin::test
