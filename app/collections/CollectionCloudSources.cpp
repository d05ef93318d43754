/*
 * Reads and writes the signed-in user's collection rows in the backend's tables. An operation
 * first takes a session, the client together with the user's id, then builds a query that is
 * filtered by that id or carries it in the row, and runs it. Rows that come back are checked for
 * their owner before they are parsed. Failures travel as exceptions, with separate types for a
 * missing sign-in, a failed request and an unusable answer. Saves are upserts, so repeating one
 * for the same conflict key updates the stored row instead of adding another.
 */
#include "app/collections/CollectionCloudSources.h"

namespace brevlin {

namespace {

// Used for the filters only. The rows to be written spell the same column names as literals, so a
// renamed column must be changed in both places.
const QString kUserId = QStringLiteral("user_id");
const QString kAccountId = QStringLiteral("account_id");
const QString kStreamId = QStringLiteral("stream_id");
const QString kStreamType = QStringLiteral("stream_type");

// A missing value is sent as an explicit null, not left out, so that an upsert can clear a value
// stored earlier.
Json nullable(const std::optional<QString> &v) { return v ? Json(toStd(*v)) : Json(nullptr); }
Json nullable(const std::optional<int64_t> &v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

CloudTableSource::CloudTableSource(BackendClientGetter client, std::shared_ptr<const AppLogger> logger)
    : m_client(std::move(client)), m_logger(std::move(logger)) {}

// A missing getter, a null client, no user and an empty user id all end in the same exception. The
// session keeps the client that named the user, so the request goes out through that one even if
// the getter would by then return another.
CloudTableSource::Session CloudTableSource::currentUserIdOrThrow() const {
    auto client = m_client ? m_client() : nullptr;
    const auto user = client ? client->currentUser() : std::nullopt;
    if (!user || user->id.isEmpty()) throw CollectionSignInRequired();
    return {std::move(client), user->id};
}

// Client and query are taken by value, so the coroutine holds them for as long as the request
// runs. This is also where a failed result turns into an exception; callers only handle the answer
// itself.
QCoro::Task<Json> CloudTableSource::run(std::shared_ptr<BackendClient> client, TableQuery query) {
    auto answer = co_await client->query(query);
    if (!answer) throw CollectionRequestError(answer.failure());
    co_return std::move(answer).value();
}

std::vector<Json> CloudTableSource::ownRows(const Json &answer, const QString &userId, const QString &table) const {
    if (!answer.is_array()) throw CollectionRowError("The answer is not a list of rows");
    std::vector<Json> rows;
    int foreign = 0;
    for (const Json &row : answer) {
        // Only objects with a different owner are dropped here; an element that is not an object
        // goes on to the row parser. Of ten rows with two foreign ones, eight are returned in
        // their original order.
        if (row.is_object() && jsonOptString(row, "user_id") != userId) {
            ++foreign;
            continue;
        }
        rows.push_back(row);
    }
    // One log entry gives the total, however many rows were dropped.
    if (foreign > 0)
        m_logger->logError(QStringLiteral("Dropped %1 rows of another user from %2").arg(foreign).arg(table),
                           QStringLiteral("CloudTableSource"));
    return rows;
}

// Stricter than ownRows: with a single row there is nothing left to return once it is refused, so
// a foreign row or a non-object throws.
void CloudTableSource::requireOwnRow(const Json &row, const QString &userId) {
    if (!row.is_object() || jsonOptString(row, "user_id") != userId)
        throw CollectionRowError("The stored row belongs to another user");
}

// Asks for the stored row back, so the caller parses what the backend holds, which can include
// columns it did not send.
QCoro::Task<Json> CloudTableSource::upsertOwnRow(Session s, QString table, Json row, QString conflictKey) {
    const TableQuery query = TableQuery::from(table).upsert(row, conflictKey).select().single();
    Json stored = co_await run(s.client, query);
    requireOwnRow(stored, s.userId);
    co_return stored;
}

// ---- favourites and watch later ----------------------------------------------------------------

template <typename Tag>
CloudCollectionSource<Tag>::CloudCollectionSource(BackendClientGetter client, std::shared_ptr<const AppLogger> logger,
                                                  QString table)
    : CloudTableSource(std::move(client), std::move(logger)), m_table(std::move(table)) {}

template <typename Tag>
QCoro::Task<StreamCollectionEntry<Tag>> CloudCollectionSource<Tag>::add(QString accountId, QString streamId,
                                                                      StreamType streamType) {
    // Inside a coroutine, so a missing sign-in reaches the caller where the task is awaited, not
    // at the call.
    const Session s = currentUserIdOrThrow();
    const Json row{{"user_id", toStd(s.userId)},
                   {"account_id", toStd(accountId)},
                   {"stream_id", toStd(streamId)},
                   {"stream_type", toStd(toName(streamType))}};
    co_return parseStreamRow<Tag>(co_await upsertOwnRow(s, m_table, row, kStreamConflictKey));
}

template <typename Tag>
QCoro::Task<bool> CloudCollectionSource<Tag>::contains(QString accountId, QString streamId,
                                                       std::optional<StreamType> streamType) {
    const Session s = currentUserIdOrThrow();
    // Only existence matters, so one column of at most one row is requested.
    TableQuery query = TableQuery::from(m_table)
                           .select(kStreamId)
                           .eq(kUserId, s.userId)
                           .eq(kAccountId, accountId)
                           .eq(kStreamId, streamId);
    // Without a type, a match under any type counts: if id 42 is saved as a movie only, asking for
    // 42 alone gives true and asking for 42 as live gives false.
    if (streamType) query = query.eq(kStreamType, toName(*streamType));
    query = query.limit(1);
    const Json rows = co_await run(s.client, query);
    co_return rows.is_array() && !rows.empty();
}

template <typename Tag>
QCoro::Task<std::vector<StreamCollectionEntry<Tag>>> CloudCollectionSource<Tag>::load(QString accountId) {
    const Session s = currentUserIdOrThrow();
    const TableQuery query = TableQuery::from(m_table)
                                 .select()
                                 .eq(kUserId, s.userId)
                                 .eq(kAccountId, accountId)
                                 .order(QStringLiteral("created_at"), SortDirection::descending);
    const Json answer = co_await run(s.client, query);
    std::vector<Row> rows;
    // The query already filters by user; the answer is checked again so that a row of someone else
    // never reaches the collection. The newest-first order is kept.
    for (const Json &row : ownRows(answer, s.userId, m_table)) rows.push_back(parseStreamRow<Tag>(row));
    co_return rows;
}

template <typename Tag>
QCoro::Task<void> CloudCollectionSource<Tag>::remove(QString accountId, QString streamId, StreamType streamType) {
    const Session s = currentUserIdOrThrow();
    // The type belongs to the filter because the same id may be saved under another type, and that
    // row must stay.
    const TableQuery query = TableQuery::from(m_table)
                                 .remove()
                                 .eq(kUserId, s.userId)
                                 .eq(kAccountId, accountId)
                                 .eq(kStreamId, streamId)
                                 .eq(kStreamType, toName(streamType));
    // The answer is not looked at: a delete that matches no row passes as long as the backend
    // reports no failure.
    co_await run(s.client, query);
}

// The member templates are defined in this source file, so other files can link only against the
// tags instantiated here. A further tag needs its own line.
template class CloudCollectionSource<FavoriteTag>;
template class CloudCollectionSource<WatchLaterTag>;

// ---- continue watching -------------------------------------------------------------------------

ContinueWatchingCloudSource::ContinueWatchingCloudSource(BackendClientGetter client, std::shared_ptr<const AppLogger> logger,
                                                         std::shared_ptr<Clock> clock)
    : CloudTableSource(std::move(client), std::move(logger)), m_clock(std::move(clock)) {}

QCoro::Task<ContinueWatchingRow> ContinueWatchingCloudSource::upsert(QString accountId, QString streamId, StreamType streamType,
                                                                     std::optional<QString> seriesId, int64_t duration,
                                                                     std::optional<int64_t> totalDuration) {
    const Session s = currentUserIdOrThrow();
    // Each save writes a fresh updated_at in UTC, and load() sorts by that column, so saving
    // progress moves the item to the front.
    const Json row{{"user_id", toStd(s.userId)},
                   {"account_id", toStd(accountId)},
                   {"stream_id", toStd(streamId)},
                   {"stream_type", toStd(toName(streamType))},
                   {"series_id", nullable(seriesId)},
                   {"duration", duration},
                   {"total_duration", nullable(totalDuration)},
                   {"updated_at", toStd(m_clock->now().toUtc().toIso())}};
    co_return parseContinueWatchingRow(co_await upsertOwnRow(s, kTable, row, kStreamConflictKey));
}

QCoro::Task<std::vector<ContinueWatchingRow>> ContinueWatchingCloudSource::load(QString accountId) {
    const Session s = currentUserIdOrThrow();
    // Sorting comes before the limit, so the rows kept are the most recently updated ones.
    const TableQuery query = TableQuery::from(kTable)
                                 .select()
                                 .eq(kUserId, s.userId)
                                 .eq(kAccountId, accountId)
                                 .order(QStringLiteral("updated_at"), SortDirection::descending)
                                 .limit(kLoadLimit);
    const Json answer = co_await run(s.client, query);
    std::vector<ContinueWatchingRow> rows;
    for (const Json &row : ownRows(answer, s.userId, kTable)) rows.push_back(parseContinueWatchingRow(row));
    co_return rows;
}

QCoro::Task<void> ContinueWatchingCloudSource::remove(QString accountId, QStringList streamIds, StreamType streamType) {
    // Returns before the sign-in check, so an empty list succeeds even when nobody is signed in,
    // and no request is sent.
    if (streamIds.isEmpty()) co_return;
    const Session s = currentUserIdOrThrow();
    // One request removes all the given ids of one type: {a, b} as movies deletes both rows, while
    // a row for a under another type stays.
    const TableQuery query = TableQuery::from(kTable)
                                 .remove()
                                 .eq(kUserId, s.userId)
                                 .eq(kAccountId, accountId)
                                 .in(kStreamId, streamIds)
                                 .eq(kStreamType, toName(streamType));
    co_await run(s.client, query);
}

// ---- category visibility -------------------------------------------------------------------------

CategoryVisibilityCloudSource::CategoryVisibilityCloudSource(BackendClientGetter client,
                                                             std::shared_ptr<const AppLogger> logger,
                                                             std::shared_ptr<Clock> clock)
    : CloudTableSource(std::move(client), std::move(logger)), m_clock(std::move(clock)) {}

QCoro::Task<CategoryVisibilityRow> CategoryVisibilityCloudSource::upsert(QString accountId, QString categoryId,
                                                                         StreamType contentType, bool visible) {
    const Session s = currentUserIdOrThrow();
    // Showing a category again stores true in its row instead of deleting the row, so load()
    // returns visible entries as well as hidden ones.
    const Json row{{"user_id", toStd(s.userId)},
                   {"account_id", toStd(accountId)},
                   {"content_type", toStd(toName(contentType))},
                   {"category_id", toStd(categoryId)},
                   {"is_visible", visible},
                   {"updated_at", toStd(m_clock->now().toUtc().toIso())}};
    co_return parseCategoryVisibilityRow(co_await upsertOwnRow(s, kTable, row, kCategoryConflictKey));
}

QCoro::Task<std::vector<CategoryVisibilityRow>> CategoryVisibilityCloudSource::load(QString accountId) {
    const Session s = currentUserIdOrThrow();
    // No order is requested: the visibility controller gathers the entries into a set, where their
    // sequence has no meaning.
    const TableQuery query = TableQuery::from(kTable).select().eq(kUserId, s.userId).eq(kAccountId, accountId);
    const Json answer = co_await run(s.client, query);
    std::vector<CategoryVisibilityRow> rows;
    for (const Json &row : ownRows(answer, s.userId, kTable)) rows.push_back(parseCategoryVisibilityRow(row));
    co_return rows;
}

}  // namespace brevlin
