/*
 * Carries the runtime configuration from the backend call to the caller and into a stored copy,
 * and back out of that copy. The data source turns time-outs, failed answers and replies of the
 * wrong shape into exceptions, which the repository catches and answers with a plain failure. The
 * cache holds the raw reply, not the parsed envelope, so reading it back goes through the same
 * parsing as a fresh reply. The time of the fetch has its own key and is written after the reply.
 */
#include "app/frame/config/RemoteConfigRepository.h"

#include "app/core/AppVersion.h"

namespace brevlin {

// Storage keys: renaming one leaves values already saved under the old name unread.
const QString RemoteConfigStore::kCachedEnvelope = QStringLiteral("remote_config_cached_envelope");
const QString RemoteConfigStore::kCachedEnvelopeFetchedAt = QStringLiteral("remote_config_cached_envelope_fetched_at");
const QString RemoteConfigStore::kAnnouncementSeen = QStringLiteral("remote_config_announcement_seen");
const QString RemoteConfigStore::kUpdateSkippedBuild = QStringLiteral("remote_config_update_skipped_build");

// Decided at compile time; a target without _WIN32, which 64-bit Windows builds define too,
// reports "linux".
QString operatingSystemName() {
#ifdef _WIN32
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QCoro::Task<AppConfigDataSource::Reply> AppConfigDataSource::requestRuntimeConfig() {
    Json params = Json::object();
    params["p_platform"] = toStd(operatingSystemName());
    // The key is sent in both cases, with null when the build number is unknown.
    if (appVersion().build) params["p_build"] = *appVersion().build;
    else params["p_build"] = nullptr;
    params["p_version"] = toStd(appVersion().version);
    const QString procedure = QString::fromLatin1("get_app_runtime_config");
    // Copies live in the coroutine frame, so nothing after the wait touches this object's members.
    auto backend = m_backend;
    auto clock = m_clock;
    const auto timeout = m_timeout;
    // Bounded here as well, so a backend client that ignores the limit cannot hold the caller.
    const auto answer = co_await withTimeout(backend->callProcedure(procedure, params, timeout), timeout);
    // Two layers: an empty answer means the limit passed, a failure inside it means the call
    // itself ended badly.
    if (!answer) throw std::runtime_error("get_app_runtime_config timed out");
    if (answer->isFailure()) throw std::runtime_error(answer->failure().message.toStdString());
    const Json &raw = answer->value();
    if (!raw.is_object()) throw RemoteConfigShapeError();
    co_return Reply{RemoteConfigEnvelope::fromJson(raw, clock->now()), raw};
}

Subscription AppConfigDataSource::watchConfigTables(std::function<void()> onChange) {
    // Shared pointers let the cancel function below keep both watches alive after this method
    // returns.
    auto config = std::make_shared<Subscription>(m_backend->watchTable(QStringLiteral("app_config"), {QStringLiteral("key")}, onChange));
    auto releases = std::make_shared<Subscription>(
        m_backend->watchTable(QStringLiteral("app_releases"), {QStringLiteral("platform")}, onChange));
    return Subscription([config, releases] {
        config->cancel();
        releases->cancel();
    });
}

QCoro::Task<std::optional<QString>> RemoteConfigStore::read(QString key) {
    const auto stored = co_await m_storage->read(std::move(key));
    if (stored.isFailure()) co_return std::nullopt;
    co_return stored.value();
}

QCoro::Task<bool> RemoteConfigStore::write(QString key, QString value) {
    const auto written = co_await m_storage->write(std::move(key), std::move(value));
    co_return written.isSuccess();
}

QCoro::Task<Result<RemoteConfigEnvelope>> RemoteConfigRepository::fetchRemoteConfig() {
    // Stays empty when the request throws, which selects the failure result below.
    std::optional<AppConfigDataSource::Reply> reply;
    try {
        reply.emplace(co_await m_source->requestRuntimeConfig());
    } catch (...) {
        m_logger->logError(QStringLiteral("Remote config request failed: ") + errorText(std::current_exception()),
                           QStringLiteral("RemoteConfigRepository"));
    }
    if (!reply) co_return resultFailure(QStringLiteral("Failed to load remote config"));
    // The raw reply is copied into the task's own parameter, so the write does not depend on
    // `reply` once this method returns.
    cacheEnvelope(reply->raw);  // not awaited; a failed write is retried by the next fetch
    co_return resultSuccess(std::move(reply->envelope));
}

QCoro::Task<void> RemoteConfigRepository::cacheEnvelope(Json raw) {
    auto store = m_store;
    // Taken before the first wait, so a slow write does not shift the stamp.
    const QString now = m_clock->now().toUtc().toIso();
    // Awaited into a local: GCC 12 never frees a task awaited straight in an if condition.
    const auto written = co_await store->write(RemoteConfigStore::kCachedEnvelope, QString::fromUtf8(toJsonBytes(raw)));
    // If the reply could not be written, the older reply keeps its matching older time.
    if (written) co_await store->write(RemoteConfigStore::kCachedEnvelopeFetchedAt, now);
}

QCoro::Task<std::optional<RemoteConfigEnvelope>> RemoteConfigRepository::readCachedEnvelope() {
    try {
        auto store = m_store;
        auto clock = m_clock;
        const auto text = co_await store->read(RemoteConfigStore::kCachedEnvelope);
        if (!text || text->isEmpty()) co_return std::nullopt;
        const auto json = parseJson(text->toUtf8());
        if (!json || !json->is_object()) co_return std::nullopt;
        const auto fetchedText = co_await store->read(RemoteConfigStore::kCachedEnvelopeFetchedAt);
        const auto fetchedAt = fetchedText ? DateTime::parseIso(*fetchedText) : std::nullopt;
        // Parsing stamps the envelope with the current time; a readable stored time then replaces
        // it. A reply stored at 10:00 and read at 14:00 reports 10:00, or 14:00 if its stored time
        // is missing.
        RemoteConfigEnvelope envelope = RemoteConfigEnvelope::fromJson(*json, clock->now());
        if (fetchedAt) envelope.fetchedAt = fetchedAt;
        co_return envelope;
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace brevlin
