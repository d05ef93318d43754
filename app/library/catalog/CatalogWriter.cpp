/*
 * Brings an account's cached lists in line with a freshly synced catalogue by writing only the
 * differences. runCacheWriteInBackground chains the syncs of one account, runWrite starts one
 * write for each list that is present, and writeCatalogList does the work for every kind of item.
 * That function compares the items with views of the stored entries and signatures, merges changed
 * movies and series with their stored details, and then stores items, signatures, removals and
 * order in that sequence. Errors end in the reports and the log, so one failing list does not stop
 * the others.
 */
#include "app/library/catalog/CatalogWriter.h"

#include "app/core/Background.h"
#include "app/core/Json.h"
#include "app/library/catalog/CatalogOrder.h"
#include "app/library/catalog/Fingerprints.h"
#include "app/records/CachedRecords.h"

#include <algorithm>

namespace brevlin {

// What sets one list apart from another in writeCatalogList. The store is a plain pointer obtained
// from the cache and not owned here, so the cache has to stay alive while the spec is in use. A
// null patch means that changed entries are replaced whole.
struct CatalogWriter::ListSpec {
    QString label;
    QString accountKey;
    QString kind;  // of the list's signature and order
    CatalogStore *itemStore;
    QString itemScope;
    QByteArray (*patch)(const QString &, const QByteArray &);
};

namespace {

// Valid JSON that is not an object, such as an array or a number, counts as unreadable too, so the
// patch functions may look up members without a further check.
std::optional<Json> objectOf(const QByteArray &utf8) {
    auto j = parseJson(utf8);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

QString writeErrorText(std::exception_ptr error) {
    try {
        // Rethrowing is the way to reach the message inside an exception_ptr. The pointer must
        // hold an exception, so this is called from catch blocks with the current one.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Entries go to a box in key order, so a box written whole opens without sorting its file.
void sortByKey(ItemDiff &diff) {
    auto byKey = [](const auto &a, const auto &b) { return a.first < b.first; };
    std::sort(diff.toWrite.begin(), diff.toWrite.end(), byKey);
    std::sort(diff.signatures.begin(), diff.signatures.end(), byKey);
}

// A plain function, so the copies are made outside the coroutine frame. The views stay with the
// caller, which outlives the work and drops them on its own thread.
template <typename Item, typename Key, typename Print, typename Encode>
QCoro::Task<ItemDiff> diffInWorker(QList<Item> items, Key key, Print print, Encode encode, const tarn::EntryViews *signature,
                                   const tarn::EntryViews *box, std::optional<uint64_t> storedOrder) {
    // Items and functions are owned by the closure, while signature and box are bare pointers into
    // the caller's coroutine frame. The caller has to await the task to its end before those views
    // go away.
    return runInBackground([items = std::move(items), key, print, encode, signature, box, storedOrder] {
        ItemDiff diff = diffItemViews(items, key, print, encode, *signature, *box, true, storedOrder);
        sortByKey(diff);
        return diff;
    });
}

}  // namespace

// Starts from the fresh record and puts into it the stored movie with its list fields overwritten.
// For example, a stored movie with name "A" and a plot, met by a fresh one with name "B" and no
// plot, becomes name "B" with the old plot. Fields outside the movie object come from the fresh
// record.
QByteArray CatalogWriter::patchMovieEntry(const QString &stored, const QByteArray &fresh) {
    try {
        auto s = objectOf(stored.toUtf8()), f = objectOf(fresh);
        if (!s || !f || !(*s)["movie"].is_object() || !(*f)["movie"].is_object()) return fresh;
        Json movie = (*s)["movie"];
        const Json &freshMovie = (*f)["movie"];
        // A list field that the fresh movie lacks is set to null and not skipped, so that no
        // outdated value survives. A detail field that should follow the source on every sync has
        // to be named here.
        for (const char *k : {"name", "added", "categoryId", "rating", "icon", "cover", "containerExtension"})
            movie[k] = freshMovie.contains(k) ? freshMovie[k] : Json(nullptr);
        Json out = *f;
        out["movie"] = std::move(movie);
        return toJsonBytes(out);
    } catch (...) {
        return fresh;
    }
}

// Merges like patchMovieEntry, with two differences: the stored episodes are dropped when the
// series' added value has changed, and the stored cachedAt is kept.
QByteArray CatalogWriter::patchSeriesEntry(const QString &stored, const QByteArray &fresh) {
    try {
        auto s = objectOf(stored.toUtf8()), f = objectOf(fresh);
        if (!s || !f || !(*s)["series"].is_object() || !(*f)["series"].is_object()) return fresh;
        Json series = (*s)["series"];
        const Json &freshSeries = (*f)["series"];
        const Json freshAdded = freshSeries.contains("added") ? freshSeries["added"] : Json(nullptr);
        // Has to be worked out before the loop below overwrites added. Stored 100 and fresh 100
        // keep the episodes; stored 100 and fresh 200, or a stored value that is missing or not a
        // number, clear them.
        const bool addedMoved = !series.contains("added") || !series["added"].is_number() || series["added"] != freshAdded;
        for (const char *k : {"name", "added", "categoryId", "rating", "icon", "cover"})
            series[k] = freshSeries.contains(k) ? freshSeries[k] : Json(nullptr);
        if (addedMoved) series["seasonEpisodes"] = Json::object();
        Json out = *f;
        // The entry keeps its earlier time although it is rewritten now. Without a stored time,
        // the one in the fresh record stands.
        if (s->contains("cachedAt") && !(*s)["cachedAt"].is_null()) out["cachedAt"] = (*s)["cachedAt"];
        out["series"] = std::move(series);
        return toJsonBytes(out);
    } catch (...) {
        return fresh;
    }
}

template <typename Item, typename Key, typename Print, typename Encode>
QCoro::Task<ListWriteReport> CatalogWriter::writeCatalogList(ListSpec spec, QList<Item> items, Key key, Print print,
                                                             Encode encode) {
    ListWriteReport report{spec.label};
    // A reference of its own keeps the cache, and the store that spec points to, alive across the
    // suspensions below.
    auto cache = m_cache;
    try {
        co_await cache->cleanupOnce();
        // This view and the signature view must stay in this frame until the diff is finished,
        // since the worker reads them through pointers.
        const tarn::EntryViews box = co_await spec.itemStore->storeEntryViews(spec.itemScope);
        const QString signatureScope = spec.accountKey + '_' + spec.kind;
        const tarn::EntryViews signature = co_await cache->signatures().storeEntryViews(signatureScope);
        const StoredOrder stored(co_await cache->storedOrder(spec.accountKey, spec.kind));
        // An order that is not valid is passed on as absent, so the diff has no digest to compare
        // with.
        const std::optional<uint64_t> storedOrder = stored.valid() ? std::optional(stored.digest()) : std::nullopt;
        ItemDiff diff;
        // Long lists are compared off the calling thread. A list of exactly the threshold size
        // already goes to the worker; both branches leave the diff sorted by key.
        if (items.size() >= CatalogCache::kWorkerThreshold) {
            diff = co_await diffInWorker(items, key, print, encode, &signature, &box, storedOrder);
        } else {
            diff = diffItemViews(items, key, print, encode, signature, box, false, storedOrder);
            sortByKey(diff);
        }
        // Has to run before the put below, which replaces the stored entries it reads. New items
        // are skipped, as they have no stored details to keep, and a changed item whose stored
        // text cannot be found is written fresh.
        if (spec.patch) {
            for (auto &[k, text] : diff.toWrite) {
                if (!diff.changedKeys.contains(k)) continue;
                if (auto stored = co_await spec.itemStore->readStoreEntry(spec.itemScope, k)) text = spec.patch(*stored, text);
            }
        }
        // Counted now because toWrite is moved away below. A report marked as failed can therefore
        // carry counts for entries that never reached the box.
        report.written = qsizetype(diff.toWrite.size());
        report.removed = diff.removedKeys.size();
        // The signatures of removed items go together with those the diff lists separately for
        // removal.
        QStringList signatureRemovals = diff.removedKeys + diff.removedSignatureKeys;
        // One after another, each once the one before is on disk, so that no signature is stored
        // for items whose write failed (awaited in one braced list, each began before the last ended).
        const StoreWrite itemsOut = co_await spec.itemStore->putStoreEntries(spec.itemScope, std::move(diff.toWrite));
        const StoreWrite printsOut = co_await cache->signatures().putStoreEntries(signatureScope, std::move(diff.signatures));
        // Removals follow both writes: if a write throws, control jumps to the catch block and the
        // old items stay in the box.
        const StoreWrite removedOut = co_await spec.itemStore->deleteStoreEntries(spec.itemScope, diff.removedKeys);
        const StoreWrite removedPrintsOut =
            co_await cache->signatures().deleteStoreEntries(signatureScope, std::move(signatureRemovals));
        // Last: a write cut short leaves the previous order, which the items not in it follow.
        const StoreWrite orderOut =
            diff.order.isEmpty() ? removedPrintsOut : co_await cache->writeOrder(spec.accountKey, spec.kind, std::move(diff.order));
        // A single memory-only outcome marks the whole list. When no order was written, orderOut
        // repeats the outcome of the signature removals and changes nothing.
        for (StoreWrite o : {itemsOut, printsOut, removedOut, removedPrintsOut, orderOut}) report.memoryOnly |= o == StoreWrite::memoryOnly;
        if (report.memoryOnly)
            cache->logger().logError(QStringLiteral("Cached %1 kept in memory only: storage is unavailable").arg(spec.label),
                                     CatalogCache::kTag);
    } catch (...) {
        // The exception ends here and becomes part of the report, so runWrite can go on collecting
        // the other lists.
        report.failed = true;
        cache->logger().logError(QStringLiteral("❌ Error syncing %1: %2").arg(spec.label, writeErrorText(std::current_exception())),
                                 CatalogCache::kTag);
    }
    co_return report;
}

QCoro::Task<ListWriteReport> CatalogWriter::writeMovies(QString accountKey, QList<Movie> movies) {
    // Read once, so all entries of this write carry the same time. The encoder captures by value
    // because it may run in the worker.
    const DateTime at = m_cache->clock().now();
    auto encode = [accountKey, at](const Movie &m) { return toJsonBytes(toJson(CachedMovie{m, accountKey, at})); };
    return writeCatalogList(ListSpec{"movies", accountKey, "movie", &m_cache->movies(), accountKey, &patchMovieEntry},
                            std::move(movies), [](const Movie &m) { return m.streamId.utf8(); }, movieFingerprint, encode);
}

QCoro::Task<ListWriteReport> CatalogWriter::writeSeries(QString accountKey, QList<Series> series) {
    const DateTime at = m_cache->clock().now();
    auto encode = [accountKey, at](const Series &s) { return toJsonBytes(toJson(CachedSeries{s, accountKey, at})); };
    return writeCatalogList(ListSpec{"series", accountKey, "series", &m_cache->series(), accountKey, &patchSeriesEntry},
                            std::move(series), [](const Series &s) { return s.seriesId.utf8(); }, seriesFingerprint, encode);
}

QCoro::Task<ListWriteReport> CatalogWriter::writeLiveStreams(QString accountKey, QList<LiveStream> streams) {
    const DateTime at = m_cache->clock().now();
    auto encode = [accountKey, at](const LiveStream &s) { return toJsonBytes(toJson(CachedLiveStream{s, accountKey, at})); };
    // A stream without an id is keyed by its name, so renaming it makes it a new entry and the old
    // one a removed one. There are no stored details to keep, hence no patch.
    return writeCatalogList(ListSpec{"live streams", accountKey, "live", &m_cache->liveStreams(), accountKey, nullptr},
                            std::move(streams), [](const LiveStream &s) { return s.streamId ? s.streamId->utf8() : s.name.utf8(); },
                            liveStreamFingerprint, encode);
}

QCoro::Task<ListWriteReport> CatalogWriter::writeCategories(QString accountKey, CategoryType type,
                                                            QList<MediaCategory> categories) {
    const DateTime at = m_cache->clock().now();
    auto encode = [accountKey, at, type](const MediaCategory &c) {
        return toJsonBytes(toJson(CachedMediaCategory{c, accountKey, at, type}));
    };
    // The three category types share one store and are kept apart by scope; the signatures and the
    // order are kept apart by the list kind.
    return writeCatalogList(ListSpec{toName(type) + " categories", accountKey, categoryListKind(type), &m_cache->categories(),
                                     categoryScope(accountKey, type), nullptr},
                            std::move(categories), [](const MediaCategory &c) { return c.id.utf8(); }, categoryFingerprint, encode);
}

QCoro::Task<QList<ListWriteReport>> CatalogWriter::runWrite(QString accountKey, CatalogLists lists,
                                                            SharedTask<QList<ListWriteReport>> previous) {
    // An invalid handle means there is nothing to wait for. An error of the earlier write is
    // dropped here, as it must not keep this sync from being stored.
    if (previous.isValid()) {
        try {
            co_await previous.get();
        } catch (...) {
        }
    }
    QList<ListWriteReport> reports;
    try {
        // A QCoro task starts running when it is created, so the lists are written side by side,
        // taking turns at their suspensions. An absent list adds no task and no report: with only
        // movies and live categories present, two reports come back.
        std::vector<QCoro::Task<ListWriteReport>> writes;
        if (lists.movies) writes.push_back(writeMovies(accountKey, std::move(*lists.movies)));
        if (lists.series) writes.push_back(writeSeries(accountKey, std::move(*lists.series)));
        if (lists.liveStreams) writes.push_back(writeLiveStreams(accountKey, std::move(*lists.liveStreams)));
        if (lists.movieCategories) writes.push_back(writeCategories(accountKey, CategoryType::movie, std::move(*lists.movieCategories)));
        if (lists.seriesCategories)
            writes.push_back(writeCategories(accountKey, CategoryType::series, std::move(*lists.seriesCategories)));
        if (lists.liveCategories) writes.push_back(writeCategories(accountKey, CategoryType::live, std::move(*lists.liveCategories)));
        // Awaited in the order of creation, so the reports keep that order whichever write ends
        // first.
        for (auto &w : writes) reports.append(co_await w);
    } catch (...) {
        m_cache->logger().logError(QStringLiteral("Background cache operation failed: ") + writeErrorText(std::current_exception()));
    }
    co_return reports;
}

SharedTask<QList<ListWriteReport>> CatalogWriter::runCacheWriteInBackground(QString accountKey, CatalogLists lists) {
    // Creates an empty handle on an account's first write. The reference stays valid while other
    // accounts are added, because std::map does not move its elements. The map has no lock, so
    // calls belong on one thread.
    auto &last = m_lastWrite[accountKey];
    // Only an unfinished write is waited for. Three syncs started in quick succession form a
    // chain: the second waits for the first and the third for the second.
    SharedTask<QList<ListWriteReport>> previous = last.isDone() ? SharedTask<QList<ListWriteReport>>() : last;
    // runWrite uses this writer again after its suspensions, so the writer has to exist until the
    // chain has ended.
    last = SharedTask<QList<ListWriteReport>>(runWrite(accountKey, std::move(lists), std::move(previous)));
    return last;
}

}  // namespace brevlin
