/*
 * Keeps channel guides as JSON text in the catalogue and judges whether a stored guide is still
 * usable. Writing goes through encodeCachedEpgData, reading through decodeCachedEpgData, which
 * tolerates missing or oddly typed fields. The first read for an account also removes its old and
 * unreadable entries. Reading does not test freshness: isCachedGuideFresh is a separate question
 * for the caller.
 */
#include "app/library/epg/GuideCache.h"

#include "app/core/Json.h"
#include "app/core/UseCase.h"

#include <cmath>

namespace brevlin {

namespace {

Json millisOrNull(const std::optional<DateTime> &t) { return t ? Json(t->millisSinceEpoch()) : Json(nullptr); }
Json textOrNull(const std::optional<QString> &s) { return s ? Json(toStd(*s)) : Json(nullptr); }

// A missing field and an explicit null both give nullptr, so the readers below treat them alike.
const Json *field(const Json &object, const char *key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A value that is not a string becomes its JSON text: 42 reads as "42" and true as "true".
std::optional<QString> lenientText(const Json *v) {
    if (!v) return std::nullopt;
    return v->is_string() ? fromStd(v->get<std::string>()) : fromStd(v->dump());
}

// A number or numeric text, a fraction cut off; anything else, or a time out of range, is none.
std::optional<DateTime> lenientTime(const Json *v) {
    if (!v) return std::nullopt;
    std::optional<int64_t> ms;
    if (v->is_number()) {
        const double d = std::trunc(v->get<double>());
        // The bound protects the multiplication by 1000 below: 9.0e15 ms becomes 9.0e18 µs, just
        // under the int64 limit of about 9.22e18. A fraction is dropped, so 1700000000000.7 reads
        // as 1700000000000.
        if (std::isfinite(d) && std::fabs(d) < 9.0e15) ms = v->is_number_integer() ? v->get<int64_t>() : int64_t(d);
    } else if (v->is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v->get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d) && std::fabs(d) < 9.0e15) ms = int64_t(std::trunc(d));
    }
    if (!ms) return std::nullopt;
    return DateTime::fromMicrosChecked(*ms * 1000, false);
}

}  // namespace

// Absent titles, descriptions and times are written as null, which decoding turns back into none.
// Times are stored in whole milliseconds, so finer parts are lost.
QString encodeCachedEpgData(const CachedEpgData &entry) {
    Json programs = Json::array();
    for (const EpgProgram &p : entry.epgData.programs)
        programs.push_back(Json{{"title", textOrNull(p.title)},
                                {"description", textOrNull(p.description)},
                                {"startTime", millisOrNull(p.startTime)},
                                {"endTime", millisOrNull(p.endTime)}});
    const Json data{{"channelId", toStd(entry.epgData.channelId)},
                    {"channelName", toStd(entry.epgData.channelName)},
                    {"hasEpgData", entry.epgData.hasEpgData},
                    {"programs", std::move(programs)}};
    return QString::fromUtf8(toJsonBytes(Json{{"epgData", data}, {"cachedAt", entry.cachedAt.millisSinceEpoch()}}));
}

// Gives none only when the text is not a JSON object. Anything less broken is filled with
// defaults, and an entry without a readable cachedAt counts as written at the given time.
std::optional<CachedEpgData> decodeCachedEpgData(const QString &text, const DateTime &now) {
    const auto root = parseJson(text.toUtf8());
    if (!root || !root->is_object()) return std::nullopt;
    CachedEpgData out;
    out.cachedAt = lenientTime(field(*root, "cachedAt")).value_or(now.toLocal());
    const Json *data = field(*root, "epgData");
    // Such an entry decodes as a guide without programmes.
    if (!data || !data->is_object()) return out;
    out.epgData.channelId = lenientText(field(*data, "channelId")).value_or(QString());
    out.epgData.channelName = lenientText(field(*data, "channelName")).value_or(QString());
    const Json *has = field(*data, "hasEpgData");
    out.epgData.hasEpgData = has && has->is_boolean() && has->get<bool>();
    if (const Json *programs = field(*data, "programs"); programs && programs->is_array()) {
        for (const Json &p : *programs) {
            // One malformed element costs only itself; the other programmes are kept.
            if (!p.is_object()) continue;
            out.epgData.programs.append(EpgProgram{lenientText(field(p, "title")), lenientText(field(p, "description")),
                                                   lenientTime(field(p, "startTime")), lenientTime(field(p, "endTime"))});
        }
    }
    return out;
}

GuideCache::GuideCache(std::shared_ptr<GuideCatalog> catalog, std::shared_ptr<const AppLogger> logger, std::shared_ptr<Clock> clock)
    : m_catalog(std::move(catalog)), m_logger(std::move(logger)), m_clock(std::move(clock)) {}

// An empty guide is judged by its age, one with programmes only by when they end, however old the
// entry is. With ends at 20:00 and 18:00 it is fresh up to and including 20:00. Programmes without
// a single end time are not fresh.
bool GuideCache::isCachedGuideFresh(const CachedEpgData &entry) const {
    const DateTime now = m_clock->now();
    const QList<EpgProgram> &programs = entry.epgData.programs;
    if (programs.isEmpty()) return entry.cachedAt.microsTo(now) < kEmptyFreshSeconds * DateTime::kMicrosPerSecond;
    // The latest end, not the last in list order: panels do not always list in start order.
    std::optional<DateTime> latestEnd;
    for (const EpgProgram &p : programs)
        if (p.endTime && (!latestEnd || p.endTime->isAfter(*latestEnd))) latestEnd = p.endTime;
    return latestEnd && !latestEnd->isBefore(now);
}

QCoro::Task<void> GuideCache::pruneGuideCacheOnce(QString accountKey) {
    if (m_pruned.contains(accountKey)) co_return;
    // Marked before the first wait, so a second read arriving meanwhile does not prune again. The
    // mark also stays if the pruning fails, so it is not repeated for this account by this object.
    m_pruned.insert(accountKey);
    auto catalog = m_catalog;
    const DateTime now = m_clock->now();
    const DateTime cutoff = now.addSeconds(-kPruneAfterSeconds);
    auto read = catalog->readAllGuideEntries(accountKey);
    const QMap<QString, QString> entries = co_await std::move(read);
    QStringList doomed;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // All entries are measured against one moment, taken before the read. Text that does not
        // decode is deleted along with the entries past the cutoff.
        const auto entry = decodeCachedEpgData(it.value(), now);
        if (!entry || entry->cachedAt.isBefore(cutoff)) doomed << it.key();
    }
    if (doomed.isEmpty()) co_return;
    auto remove = catalog->deleteGuideEntries(accountKey, doomed);
    co_await std::move(remove);
}

// Pruning comes before the lookup, so an entry past the cutoff is already gone on the account's
// first read. No catalogue, no entry, unreadable text and an error all give none; only the error
// is logged.
QCoro::Task<std::optional<CachedEpgData>> GuideCache::readCachedGuide(QString accountKey, QString channelKey) {
    auto catalog = m_catalog;
    auto logger = m_logger;
    if (!catalog) co_return std::nullopt;
    try {
        auto cleanup = catalog->cleanupOnce();
        co_await std::move(cleanup);
        auto prune = pruneGuideCacheOnce(accountKey);
        co_await std::move(prune);
        auto read = catalog->readGuideEntry(accountKey, channelKey);
        const std::optional<QString> text = co_await std::move(read);
        if (!text) co_return std::nullopt;
        co_return decodeCachedEpgData(*text, m_clock->now());
    } catch (...) {
        logger->logError(QStringLiteral("❌ Error getting cached EPG data: ") + errorText(std::current_exception()), kTag);
    }
    co_return std::nullopt;
}

// Without a catalogue the guide is silently not stored, and a failed write is logged without
// reaching the caller.
QCoro::Task<void> GuideCache::cacheChannelGuide(QString accountKey, EpgData data) {
    auto catalog = m_catalog;
    auto logger = m_logger;
    if (!catalog) co_return;
    try {
        auto cleanup = catalog->cleanupOnce();
        co_await std::move(cleanup);
        // Copied out first, because the next line moves the data into the entry.
        const QString key = data.channelId;
        const QString json = encodeCachedEpgData(CachedEpgData{std::move(data), m_clock->now()});
        auto write = catalog->writeGuideEntry(accountKey, key, json);
        co_await std::move(write);
    } catch (...) {
        logger->logError(QStringLiteral("❌ Error caching EPG data: ") + errorText(std::current_exception()), kTag);
    }
}

}  // namespace brevlin
