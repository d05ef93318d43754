#pragma once
// The signed-in user's collections in the backend tables "favorites", "watch_later",
// "continue_watching" and "category_visibility": one row per user, IPTV account and item.
//
// Every operation first takes the signed-in user (none: CollectionSignInRequired, before anything
// is sent), then issues one request. Errors are thrown, not returned: a refused or failed request
// throws CollectionRequestError, a row that does not parse CollectionRowError; the repositories
// above turn them into failures. Nothing is retried or cached here.
//
// Ids from IPTV panels (stream and category ids) reach the backend only as encoded filter values
// (TableQuery), so an id such as "1,2)&x=" selects exactly that id. Rows of another owner are
// never handed up: a read drops them, a write whose answer names another owner throws.
//
// UI thread only.

#include "app/collections/CollectionRows.h"
#include "app/core/AppLogger.h"
#include "app/core/Clock.h"
#include "platform/backend/BackendClient.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace brevlin {

class CollectionSignInRequired : public std::runtime_error {
public:
    CollectionSignInRequired() : std::runtime_error("Collection access requires a signed-in user") {}
};

class CollectionRequestError : public std::runtime_error {
public:
    explicit CollectionRequestError(const BackendError &error)
        : std::runtime_error(error.describe().toStdString()), m_error(error) {}
    const BackendError &error() const { return m_error; }

private:
    BackendError m_error;
};

// The process's backend client, or none before it is set up.
using BackendClientGetter = std::function<std::shared_ptr<BackendClient>()>;

inline const QString kStreamConflictKey = QStringLiteral("user_id,account_id,stream_type,stream_id");
inline const QString kCategoryConflictKey = QStringLiteral("user_id,account_id,content_type,category_id");

// The base of the cloud sources: the client and the signed-in user.
class CloudTableSource {
public:
    CloudTableSource(BackendClientGetter client, std::shared_ptr<const AppLogger> logger);

protected:
    struct Session {
        std::shared_ptr<BackendClient> client;
        QString userId;
    };
    // REQUIRES nothing; throws CollectionSignInRequired without a signed-in user.
    Session currentUserIdOrThrow() const;
    // Runs the query; throws CollectionRequestError on failure.
    static QCoro::Task<Json> run(std::shared_ptr<BackendClient> client, TableQuery query);
    // The rows of the answer that belong to the user (others are logged and dropped).
    std::vector<Json> ownRows(const Json &answer, const QString &userId, const QString &table) const;
    // Throws unless the written row belongs to the user.
    static void requireOwnRow(const Json &row, const QString &userId);
    // Writes the row, replacing the one it conflicts with on `conflictKey`, and answers the row
    // stored, checked to be the user's.
    static QCoro::Task<Json> upsertOwnRow(Session s, QString table, Json row, QString conflictKey);

    BackendClientGetter m_client;
    std::shared_ptr<const AppLogger> m_logger;
};

// "favorites" or "watch_later".
template <typename Tag>
class CloudCollectionSource : public CloudTableSource {
public:
    using Row = StreamCollectionEntry<Tag>;

    CloudCollectionSource(BackendClientGetter client, std::shared_ptr<const AppLogger> logger, QString table);
    const QString &table() const { return m_table; }

    QCoro::Task<Row> add(QString accountId, QString streamId, StreamType streamType);
    // Without a type, matches the stream under any type.
    QCoro::Task<bool> contains(QString accountId, QString streamId, std::optional<StreamType> streamType);
    // Newest created first.
    QCoro::Task<std::vector<Row>> load(QString accountId);
    QCoro::Task<void> remove(QString accountId, QString streamId, StreamType streamType);

private:
    QString m_table;
};

class FavoritesCloudSource final : public CloudCollectionSource<FavoriteTag> {
public:
    FavoritesCloudSource(BackendClientGetter client, std::shared_ptr<const AppLogger> logger)
        : CloudCollectionSource(std::move(client), std::move(logger), QStringLiteral("favorites")) {}
};

class WatchLaterCloudSource final : public CloudCollectionSource<WatchLaterTag> {
public:
    WatchLaterCloudSource(BackendClientGetter client, std::shared_ptr<const AppLogger> logger)
        : CloudCollectionSource(std::move(client), std::move(logger), QStringLiteral("watch_later")) {}
};

class ContinueWatchingCloudSource final : public CloudTableSource {
public:
    static inline const QString kTable = QStringLiteral("continue_watching");
    static constexpr int kLoadLimit = 200;

    ContinueWatchingCloudSource(BackendClientGetter client, std::shared_ptr<const AppLogger> logger,
                                std::shared_ptr<Clock> clock = systemClock());

    // Absent optional values are sent as null, so they overwrite what the row held.
    QCoro::Task<ContinueWatchingRow> upsert(QString accountId, QString streamId, StreamType streamType,
                                            std::optional<QString> seriesId, int64_t duration,
                                            std::optional<int64_t> totalDuration);
    // The 200 most recently updated, newest first.
    QCoro::Task<std::vector<ContinueWatchingRow>> load(QString accountId);
    // An empty id list sends nothing and asks nothing of the session.
    QCoro::Task<void> remove(QString accountId, QStringList streamIds, StreamType streamType);

private:
    std::shared_ptr<Clock> m_clock;
};

class CategoryVisibilityCloudSource final : public CloudTableSource {
public:
    static inline const QString kTable = QStringLiteral("category_visibility");

    CategoryVisibilityCloudSource(BackendClientGetter client, std::shared_ptr<const AppLogger> logger,
                                  std::shared_ptr<Clock> clock = systemClock());

    QCoro::Task<CategoryVisibilityRow> upsert(QString accountId, QString categoryId, StreamType contentType, bool visible);
    // In the backend's order.
    QCoro::Task<std::vector<CategoryVisibilityRow>> load(QString accountId);

private:
    std::shared_ptr<Clock> m_clock;
};

}  // namespace brevlin
