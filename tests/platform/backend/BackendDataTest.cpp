/*
 * Runs SupabaseClient and hand-written HTTP requests against a fake backend and checks both ends
 * of the wire: what the client makes of each reply, and that the fake treats row ownership,
 * filters, unknown names and errors with the expected statuses and codes. Rows are mostly seeded
 * straight into the fake, then read or changed through a signed-in client or through raw(), which
 * sends a target as written. Each test gets a new fixture, so rows, procedures and sessions do not
 * carry over. The last test builds queries without sending them and pins their encoded form.
 */
#include "tests/platform/backend/BackendFixture.h"

namespace brevlin::test {
namespace {

// Signs in two users on separate clients, so that a test can act on one user's rows as the other.
class DataTest : public BackendFixture {
protected:
    void SetUp() override {
        // Has to come first: the base SetUp registers the two users that the sign-ins below need.
        BackendFixture::SetUp();
        // A store for each client keeps the two sessions apart; given none, makeClient falls back
        // to the one store the fixture shares.
        annClient = makeClient(std::make_shared<MemoryProtectedStorage>());
        bobClient = makeClient(std::make_shared<MemoryProtectedStorage>());
        signIn(*annClient, kAnnEmail, kAnnPassword);
        signIn(*bobClient, kBobEmail, kBobPassword);
    }
    // Blocks until the query's task ends. The query is taken by value, so a test can keep a base
    // query and derive several from it.
    BackendResult<Json> run(SupabaseClient &c, TableQuery q) { return runTask(c.query(std::move(q))); }
    // Writes into the fake directly, so the owner is whoever the caller names and no sign-in is
    // involved.
    Json favorite(const QString &owner, const QString &id, const QString &stream = QStringLiteral("1")) {
        return fake.seedRow(QStringLiteral("favorites"), Json{{"id", toStd(id)},
                                                              {"user_id", toStd(owner)},
                                                              {"account_id", "acc"},
                                                              {"stream_id", toStd(stream)},
                                                              {"stream_type", "movie"}});
    }
    // Keeps the order of the rows, so comparing the result with a list checks order as well as
    // membership.
    static QStringList ids(const Json &rows) {
        QStringList out;
        for (const auto &r : rows) out << jsonString(r, "id");
        return out;
    }
    std::unique_ptr<SupabaseClient> annClient, bobClient;
};

TEST_F(DataTest, RowsBelongToTheirUserWhateverTheFilterSays) {
    favorite(ann, QStringLiteral("f1"));
    const auto fav = TableQuery::from(QStringLiteral("favorites"));

    const auto mine = run(*annClient, fav.select().eq(QStringLiteral("user_id"), ann));
    ASSERT_TRUE(mine.isSuccess());
    EXPECT_EQ(ids(mine.value()), QStringList{QStringLiteral("f1")});

    // Row security hides rows instead of failing the request, so asking for Ann's rows by her id
    // gives Bob an empty list and no error.
    const auto peek = run(*bobClient, fav.select().eq(QStringLiteral("user_id"), ann));
    ASSERT_TRUE(peek.isSuccess());
    EXPECT_TRUE(peek.value().empty());

    // The trailing select() asks for the deleted rows back. Without it the success alone would not
    // show that nothing matched.
    const auto removed = run(*bobClient, fav.remove().eq(QStringLiteral("id"), QStringLiteral("f1")).select());
    ASSERT_TRUE(removed.isSuccess());
    EXPECT_TRUE(removed.value().empty());
    const auto changed = run(*bobClient, fav.update(Json{{"stream_id", "9"}}).eq(QStringLiteral("id"), QStringLiteral("f1")));
    EXPECT_TRUE(changed.isSuccess());
    // Read from the fake itself, not through a client, to show that the stored row survived both
    // the delete and the update.
    EXPECT_EQ(fake.rows(QStringLiteral("favorites")).size(), 1u);
    EXPECT_EQ(fake.rows(QStringLiteral("favorites"))[0]["stream_id"], "1");

    // An insert has no existing row to hide, so naming another user as the owner fails outright,
    // with PostgreSQL's code for insufficient privilege.
    const auto forged = run(*bobClient, fav.insert(Json{{"user_id", toStd(ann)}, {"account_id", "acc"}, {"stream_id", "2"}}));
    ASSERT_TRUE(forged.isFailure());
    EXPECT_EQ(forged.failure().code, QStringLiteral("42501"));
    EXPECT_EQ(forged.failure().status, 403);

    // This client never signs in. Its read still succeeds, but no row belongs to it.
    auto anonymous = makeClient(std::make_shared<MemoryProtectedStorage>());
    const auto anon = run(*anonymous, fav.select());
    ASSERT_TRUE(anon.isSuccess());
    EXPECT_TRUE(anon.value().empty());
}

// The ids contain characters that mean something in the query language, and some ids are parts of
// others, so wrong escaping shows up as a wrong match: a,b left unquoted in a list would select a
// and b instead.
TEST_F(DataTest, FilterValuesCannotWidenOrNarrowTheRowsTouched) {
    const QStringList tricky = {QStringLiteral("a,b"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x\"y"),
                                QStringLiteral("(c)"), QStringLiteral("c"), QStringLiteral("d\\\",e)"),
                                QStringLiteral("a&id=eq.b"), QStringLiteral("in.(a,b)")};
    for (const auto &id : tricky) favorite(ann, id);
    const auto fav = TableQuery::from(QStringLiteral("favorites"));

    // Sent unescaped, a&id=eq.b would split into the two filters id=eq.a and id=eq.b, which no row
    // can satisfy together.
    for (const auto &id : tricky) {
        SCOPED_TRACE(id.toStdString());
        const auto one = run(*annClient, fav.select().eq(QStringLiteral("id"), id));
        ASSERT_TRUE(one.isSuccess()) << one.failure().describe().toStdString();
        EXPECT_EQ(ids(one.value()), QStringList{id});
    }
    // The query asks for no order, so the rows are expected as they were seeded, which is also the
    // order of this list.
    const auto listed = run(*annClient, fav.select().in(QStringLiteral("id"), {QStringLiteral("a,b"), QStringLiteral("x\"y"),
                                                                                QStringLiteral("d\\\",e)")}));
    ASSERT_TRUE(listed.isSuccess()) << listed.failure().describe().toStdString();
    EXPECT_EQ(ids(listed.value()), (QStringList{QStringLiteral("a,b"), QStringLiteral("x\"y"), QStringLiteral("d\\\",e)")}));

    // One delete by eq and one by in must each remove a single row, leaving 9 - 2 = 7. The rows a
    // and c are checked by name because they would be the ones to go if a,b were split or the
    // parentheses of (c) were taken as syntax.
    ASSERT_TRUE(run(*annClient, fav.remove().eq(QStringLiteral("id"), QStringLiteral("a,b"))).isSuccess());
    ASSERT_TRUE(run(*annClient, fav.remove().in(QStringLiteral("id"), {QStringLiteral("(c)")})).isSuccess());
    EXPECT_EQ(ids(fake.rows(QStringLiteral("favorites"))).size(), tricky.size() - 2);
    EXPECT_TRUE(ids(fake.rows(QStringLiteral("favorites"))).contains(QStringLiteral("a")));
    EXPECT_TRUE(ids(fake.rows(QStringLiteral("favorites"))).contains(QStringLiteral("c")));
}

// The query strings are written by hand, so the fake's parser is tested without the client's
// encoder, whose mistakes could otherwise cancel out the parser's.
TEST_F(DataTest, QueryStringsAreReadAsPostgrestReadsThem) {
    for (const char *key : {"a b", "a+b", "x\"y", "z", "a,b", "c", "\"a\"b", "(c", "d\"e"})
        fake.seedRow(QStringLiteral("app_config"), Json{{"key", key}});
    struct Case {
        const char *query;
        QStringList keys;  // none: refused as malformed
    };
    // In a query string + stands for a space and %2B for a plus, so eq.a+b finds "a b" and
    // eq.a%2Bb finds "a+b". In a list, double quotes (%22) protect a comma, and a backslash (%5C)
    // within them escapes a quote: %22d%5C%22e%22 is read as d"e. A quote inside a bare value, as
    // in x%22y, is plain text. The two refused lists have one closing parenthesis too many and no
    // parentheses at all.
    const std::vector<Case> cases = {
        {"key=eq.a+b", {"a b"}},
        {"key=eq.a%2Bb", {"a+b"}},
        {"key=in.(x%22y,z)", {"x\"y", "z"}},
        {"key=in.(%22a,b%22,c)", {"a,b", "c"}},
        {"key=in.(%22a%22b)", {"\"a\"b"}},  // a quote not followed by "," or ")" is text
        {"key=in.((c)", {"(c"}},
        {"key=in.(%22d%5C%22e%22)", {"d\"e"}},
        {"key=in.(c))", {}},
        {"key=in.c,z", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        const auto r = raw("GET", QStringLiteral("/rest/v1/app_config?select=key&") + QString::fromLatin1(c.query));
        // An empty key list stands for a refusal, so this table cannot describe a valid query that
        // matches nothing.
        if (c.keys.isEmpty()) {
            EXPECT_EQ(r.status, 400);
            EXPECT_EQ(jsonString(*parseJson(r.body), "code"), QStringLiteral("PGRST100"));
            continue;
        }
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        QStringList keys;
        // An unreadable body becomes an empty array and then fails the comparison, since the cases
        // that get here expect at least one key.
        for (const auto &row : parseJson(r.body).value_or(Json::array())) keys << jsonString(row, "key");
        EXPECT_EQ(keys, c.keys);
    }
}

// A misspelt table or column fails as it fails against the real service, whose tables are the
// backend's migrations.
TEST_F(DataTest, UnknownTablesAndColumnsAnswerAsTheRealService) {
    // One good row, so that the end of the test can show the refused writes neither added nor
    // changed anything.
    favorite(ann, QStringLiteral("f1"));
    // The requests go out as Ann, so a refusal can be put down to the misspelt name and not to a
    // missing sign-in.
    const QString token = annClient->currentSession()->accessToken;
    struct Case {
        const char *method;
        const char *target;
        Json body;
        int status;
        const char *code;
    };
    // The code depends on where the wrong name stands. An unknown table gives PGRST205, an unknown
    // column in the query string (select, filter, order or on_conflict) gives PostgreSQL's 42703,
    // and an unknown key in a written body gives PGRST204. The on_conflict case says account where
    // the column is account_id.
    const std::vector<Case> cases = {
        {"GET", "/rest/v1/favourites?select=*", Json(), 404, "PGRST205"},
        {"GET", "/rest/v1/favorites?select=id,titel", Json(), 400, "42703"},
        {"GET", "/rest/v1/favorites?select=id&streamid=eq.1", Json(), 400, "42703"},
        {"GET", "/rest/v1/favorites?select=id&order=createdat.desc", Json(), 400, "42703"},
        {"POST", "/rest/v1/favorites?on_conflict=user_id,account,stream_type,stream_id", Json{{"account_id", "a"}}, 400, "42703"},
        {"POST", "/rest/v1/favorites", Json{{"account_id", "a"}, {"stream_id", "2"}, {"stream_type", "movie"}, {"title", "x"}},
         400, "PGRST204"},
        {"PATCH", "/rest/v1/favorites?id=eq.f1", Json{{"streamid", "9"}}, 400, "PGRST204"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        // The GET cases hold a null Json, for which raw() sends no body.
        const auto r = raw(c.method, QString::fromLatin1(c.target), token, c.body);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_EQ(jsonString(parseJson(r.body).value_or(Json::object()), "code"), QString::fromLatin1(c.code));
    }
    EXPECT_EQ(fake.rows(QStringLiteral("favorites")).size(), 1u) << "nothing written";
    EXPECT_EQ(fake.rows(QStringLiteral("favorites"))[0]["stream_id"], "1");
    // The same table answers when the names are right, so the failures above do come from the
    // spelling.
    const auto known = run(*annClient, TableQuery::from(QStringLiteral("favorites")).select(QStringLiteral("id,stream_id")));
    ASSERT_TRUE(known.isSuccess()) << known.failure().describe().toStdString();
    EXPECT_EQ(ids(known.value()), QStringList{QStringLiteral("f1")});
}

// A row answers with its table's own columns: the times and the id only where the table has them.
TEST_F(DataTest, RowsAnswerOnlyTheirTablesColumns) {
    // A column in neither list goes unchecked.
    struct Case {
        const char *table;
        Json row;
        std::vector<const char *> present, absent;
    };
    const std::string owner = toStd(ann);
    // The rows leave out id and both times, so any of these in the answer was filled in by the
    // fake. favorites lacks updated_at, category_visibility lacks created_at, app_config lacks
    // both id and created_at, and continue_watching has all three.
    const Case cases[] = {
        {"favorites", Json{{"user_id", owner}, {"account_id", "a"}, {"stream_id", "1"}, {"stream_type", "movie"}},
         {"id", "created_at"}, {"updated_at"}},
        {"category_visibility", Json{{"user_id", owner}, {"account_id", "a"}}, {"id", "updated_at"}, {"created_at"}},
        {"app_config", Json{{"key", "k"}, {"value", 1}}, {"key", "updated_at"}, {"id", "created_at"}},
        {"continue_watching", Json{{"user_id", owner}, {"account_id", "a"}, {"stream_id", "1"}, {"stream_type", "movie"}},
         {"id", "created_at", "updated_at"}, {}},
    };
    const QString token = annClient->currentSession()->accessToken;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        fake.seedRow(QString::fromLatin1(c.table), c.row);
        const auto r = raw("GET", QStringLiteral("/rest/v1/%1?select=*").arg(QString::fromLatin1(c.table)), token);
        const Json rows = parseJson(r.body).value_or(Json());
        // Stops the test before rows[0] is used on anything but an array of one. One row is right
        // because each case has a table of its own.
        ASSERT_TRUE(rows.is_array() && rows.size() == 1) << r.body.toStdString();
        for (const char *column : c.present) EXPECT_TRUE(rows[0].contains(column)) << column;
        for (const char *column : c.absent) EXPECT_FALSE(rows[0].contains(column)) << column;
    }
}

TEST_F(DataTest, SelectHonoursColumnsOrderLimitNullsAndSingle) {
    const QString table = QStringLiteral("support_tickets");
    // t2 has no updated_at and t4 has a deleted_at, so the sorting of nulls and the isNull filter
    // each have a row that shows them at work.
    fake.seedRow(table, Json{{"id", "t1"}, {"user_id", toStd(ann)}, {"updated_at", "2024-01-02"}, {"deleted_at", nullptr}});
    fake.seedRow(table, Json{{"id", "t2"}, {"user_id", toStd(ann)}, {"updated_at", nullptr}, {"deleted_at", nullptr}});
    fake.seedRow(table, Json{{"id", "t3"}, {"user_id", toStd(ann)}, {"updated_at", "2024-01-03"}, {"deleted_at", nullptr}});
    fake.seedRow(table, Json{{"id", "t4"}, {"user_id", toStd(ann)}, {"updated_at", "2024-01-04"}, {"deleted_at", "2024-02-01"}});
    // q is const, so each use below builds a new query from it, and the order() of one does not
    // reach the next.
    const auto q = TableQuery::from(table).select().isNull(QStringLiteral("deleted_at"));

    // Newest first gives t3 (3 January), t1 (2 January), then t2 with its null. PostgreSQL by
    // default puts nulls first in a descending sort, so the request has to ask for them last.
    const auto ordered = run(*annClient, q.order(QStringLiteral("updated_at"), SortDirection::descending));
    ASSERT_TRUE(ordered.isSuccess());
    EXPECT_EQ(ids(ordered.value()), (QStringList{QStringLiteral("t3"), QStringLiteral("t1"), QStringLiteral("t2")}));

    // Comparing the whole JSON also shows that the columns not selected are left out.
    const auto limited = run(*annClient, TableQuery::from(table).select(QStringLiteral("id")).order(QStringLiteral("id")).limit(2));
    ASSERT_TRUE(limited.isSuccess());
    EXPECT_EQ(limited.value(), Json::parse(R"([{"id":"t1"},{"id":"t2"}])"));

    const auto single = run(*annClient, q.eq(QStringLiteral("id"), QStringLiteral("t1")).single());
    ASSERT_TRUE(single.isSuccess());
    EXPECT_TRUE(single.value().is_object());
    EXPECT_EQ(jsonString(single.value(), "id"), QStringLiteral("t1"));

    // t4 exists, but its deleted_at is set, so the filter in q leaves no row. single() then makes
    // that a failure instead of an empty result.
    const auto none = run(*annClient, q.eq(QStringLiteral("id"), QStringLiteral("t4")).single());
    ASSERT_TRUE(none.isFailure());
    EXPECT_EQ(none.failure().status, 406);
    EXPECT_EQ(none.failure().code, QStringLiteral("PGRST116"));
}

TEST_F(DataTest, UpsertMergesOnTheConflictColumnsAndReturnsTheStoredRow) {
    const QString conflict = QStringLiteral("user_id,account_id,stream_type,stream_id");
    const auto cw = TableQuery::from(QStringLiteral("continue_watching"));
    // The calls differ only in total_duration and agree in the four conflict columns, so the
    // second has to update the row of the first. The row sent has no id; select().single() brings
    // back the stored one, where it can be read.
    const auto save = [&](Json totalDuration) {
        Json row{{"user_id", toStd(ann)}, {"account_id", "acc"}, {"stream_id", "42"}, {"stream_type", "movie"},
                 {"duration", 10}, {"total_duration", totalDuration}};
        return run(*annClient, cw.upsert(row, conflict).select().single());
    };
    const auto first = save(Json(5400));
    ASSERT_TRUE(first.isSuccess()) << first.failure().describe().toStdString();
    // An explicit null has to replace 5400. A merge that skipped nulls would keep the old value.
    const auto second = save(Json(nullptr));
    ASSERT_TRUE(second.isSuccess());
    EXPECT_EQ(jsonString(first.value(), "id"), jsonString(second.value(), "id"));
    EXPECT_TRUE(second.value()["total_duration"].is_null());
    EXPECT_EQ(fake.rows(QStringLiteral("continue_watching")).size(), 1u);
    // The last request so far is the second save, and this preference is what turns its POST into
    // a merge.
    EXPECT_TRUE(fake.requests().back().header("Prefer").contains("resolution=merge-duplicates"));

    // An update that matches no row is still a success. Without select() its value is null, not an
    // empty list.
    const auto minimal = run(*annClient, TableQuery::from(QStringLiteral("support_tickets"))
                                              .update(Json{{"deleted_at", "2024-01-01T00:00:00Z"}})
                                              .eq(QStringLiteral("id"), QStringLiteral("none")));
    ASSERT_TRUE(minimal.isSuccess());
    EXPECT_TRUE(minimal.value().is_null());
}

TEST_F(DataTest, RemoteProceduresAnswerJsonAndKeepErrorCodes) {
    // Sends back the arguments and the caller's id, so one call shows both that the body arrives
    // and that the session identifies Ann.
    fake.setRpc(QStringLiteral("echo"), [](const FakeCall &c) { return FakeReply::ok(Json{{"args", c.body}, {"user", toStd(c.userId.value_or(""))}}); });
    const auto echoed = runTask(annClient->rpc(QStringLiteral("echo"), Json{{"p_code", "ABCD-2345"}}));
    ASSERT_TRUE(echoed.isSuccess());
    EXPECT_EQ(echoed.value()["args"]["p_code"], "ABCD-2345");
    EXPECT_EQ(echoed.value()["user"], toStd(ann));

    fake.setRpc(QStringLiteral("refuse"), [](const FakeCall &) {
        return FakeReply::error(403, QStringLiteral("one open ticket at a time"), QStringLiteral("42501"));
    });
    // The procedure's own code and message have to come through, so that a caller can tell one
    // refusal from another.
    const auto refused = runTask(annClient->rpc(QStringLiteral("refuse")));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failure().code, QStringLiteral("42501"));
    EXPECT_EQ(refused.failure().message, QStringLiteral("one open ticket at a time"));

    const auto missing = runTask(annClient->rpc(QStringLiteral("no_such_procedure")));
    ASSERT_TRUE(missing.isFailure());
    EXPECT_EQ(missing.failure().status, 404);
    EXPECT_EQ(missing.failure().code, QStringLiteral("PGRST202"));

    // The reply is held back for 1000 ms and the call allows 100 ms, so the timeout given to rpc
    // ends it, long before the fixture's 5 seconds. Running out of time counts as a network
    // failure.
    fake.delayNext(1000, QStringLiteral("/rest/v1/rpc/echo"));
    const auto late = runTask(annClient->rpc(QStringLiteral("echo"), Json::object(), std::chrono::milliseconds(100)));
    ASSERT_TRUE(late.isFailure());
    EXPECT_EQ(late.failure().kind, BackendErrorKind::network);

    // Answers with a JSON string of the requested length. At kMaxResponseBytes characters the two
    // quotes around it already take the body over the limit, while the call with 1000 shows that
    // the procedure itself works.
    fake.setRpc(QStringLiteral("flood"), [](const FakeCall &c) {
        return FakeReply::ok(Json(std::string(size_t(c.body.value("size", 0)), 'x')));
    });
    const auto small = runTask(annClient->rpc(QStringLiteral("flood"), Json{{"size", 1000}}));
    ASSERT_TRUE(small.isSuccess());
    const auto flood = runTask(annClient->rpc(QStringLiteral("flood"), Json{{"size", SupabaseClient::kMaxResponseBytes}}));
    ASSERT_TRUE(flood.isFailure());
    EXPECT_EQ(flood.failure().kind, BackendErrorKind::network);

    // The test installs no handler for this name; the fake answers it by itself. The bare JSON
    // string has to arrive as a value.
    const auto text = runTask(annClient->rpc(QStringLiteral("tv_login_approve"), Json{{"p_user_code", "ABCD-2345"}}));
    ASSERT_TRUE(text.isSuccess());
    EXPECT_EQ(text.value(), Json("not_found"));
}

TEST_F(DataTest, FunctionsReportTheStatusOfAFailedCall) {
    // The code in the request picks the outcome: ok gives a proof, busy gives 429, anything else
    // 403.
    fake.setFunction(QStringLiteral("step"), [](const FakeCall &c) {
        if (jsonString(c.body, "code") == "ok") return FakeReply::ok(Json{{"proof", "p"}});
        return FakeReply::error(jsonString(c.body, "code") == "busy" ? 429 : 403, QStringLiteral("no"));
    });
    struct Case {
        const char *code;
        bool drop;
        int status;
    };
    // The last case sends the same code as the first, but its connection is dropped, so there is
    // no HTTP status to report and 0 stands in for it.
    for (const Case c : {Case{"ok", false, 200}, Case{"wrong", false, 403}, Case{"busy", false, 429}, Case{"ok", true, 0}}) {
        SCOPED_TRACE(c.code);
        if (c.drop) fake.dropNext(QStringLiteral("/functions/v1/"));
        const auto r = runTask(annClient->invokeFunction(QStringLiteral("step"), Json{{"code", c.code}}));
        if (c.status == 200) {
            ASSERT_TRUE(r.isSuccess());
            EXPECT_EQ(r.value()["proof"], "p");
            continue;
        }
        ASSERT_TRUE(r.isFailure());
        EXPECT_EQ(r.failure().status, c.status);
        // An error status means the backend answered, which is an api failure; no answer is a
        // network failure.
        EXPECT_EQ(r.failure().kind, c.status == 0 ? BackendErrorKind::network : BackendErrorKind::api);
    }
}

// raw() always adds the apikey header, so this request is made by hand. For HttpClient a 401 is a
// completed exchange, hence isSuccess().
TEST_F(DataTest, ARequestWithoutTheAnonymousKeyIsRefused) {
    HttpClient http;
    const auto r = runTask(http.get(QUrl(fake.url().toString() + QStringLiteral("/rest/v1/favorites"))));
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value().status, 401);
}

// Needs no fixture, because the query is read back without being sent.
TEST(TableQueryWire, BuildsPostgrestRequests) {
    const auto q = TableQuery::from(QStringLiteral("favorites"))
                       .upsert(Json{{"user_id", "u"}}, QStringLiteral("user_id,stream_id"))
                       .select()
                       .single();
    EXPECT_EQ(q.httpMethod(), "POST");
    EXPECT_EQ(q.path(), QStringLiteral("/rest/v1/favorites"));
    EXPECT_EQ(q.encodedQuery(), QStringLiteral("select=%2A&on_conflict=user_id%2Cstream_id"));
    const auto h = q.headers();
    // single() becomes this Accept type, while upsert and select share one Prefer header: the
    // merge comes from the first, the returned row from the second.
    EXPECT_TRUE(h.contains(std::pair<QByteArray, QByteArray>("Accept", "application/vnd.pgrst.object+json")));
    EXPECT_TRUE(h.contains(std::pair<QByteArray, QByteArray>("Prefer", "resolution=merge-duplicates,return=representation")));

    // Decoded, this is in.("a,b","c\"d"). Values are quoted first, with a backslash before an
    // inner quote, and the result is then percent-encoded.
    EXPECT_EQ(TableQuery::encodeIn({QStringLiteral("a,b"), QStringLiteral("c\"d")}),
              QStringLiteral("in.%28%22a%2Cb%22%2C%22c%5C%22d%22%29"));
    EXPECT_EQ(TableQuery::from(QStringLiteral("t")).select().order(QStringLiteral("created_at"), SortDirection::descending).encodedQuery(),
              QStringLiteral("select=%2A&order=created_at.desc.nullslast"));
    // A delete without select() sends its filter and no select parameter.
    EXPECT_EQ(TableQuery::from(QStringLiteral("t")).remove().eq(QStringLiteral("id"), QStringLiteral("x")).encodedQuery(),
              QStringLiteral("id=eq.x"));
}

}  // namespace
}  // namespace brevlin::test
