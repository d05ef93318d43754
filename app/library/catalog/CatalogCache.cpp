#include "app/library/catalog/CatalogCache.h"

#include "app/core/Parallel.h"
#include "app/records/CachedRecordDecoder.h"

#include <atomic>
#include <functional>

#include <QRegularExpression>

namespace brevlin {

QString categoryListKind(CategoryType type) { return QStringLiteral("cat_") + toName(type); }
QString categoryScope(const QString &accountKey, CategoryType type) { return accountKey + '_' + toName(type); }

CatalogCache::CatalogCache(std::shared_ptr<BoxStorageService> service, std::shared_ptr<const AppLogger> logger,
                           std::shared_ptr<Clock> clock)
    : m_service(std::move(service)),
      m_logger(std::move(logger)),
      m_clock(std::move(clock)),
      m_movies(QStringLiteral("CachedMovie"), m_service, m_boxes),
      m_series(QStringLiteral("CachedSeries"), m_service, m_boxes),
      m_liveStreams(QStringLiteral("CachedLiveStream"), m_service, m_boxes),
      m_categories(QStringLiteral("CachedMediaCategory"), m_service, m_boxes),
      m_guide(QStringLiteral("CachedEpgData"), m_service, m_boxes),
      m_signatures(QStringLiteral("ListSignature"), m_service, m_boxes) {}

namespace {
const QStringList kItemPrefixes = {"cachedmovie", "cachedseries", "cachedlivestream", "cachedmediacategory",
                                   "cachedepgdata"};

bool startsWithPrefix(const QString &name, const QStringList &prefixes) {
    for (const auto &p : prefixes)
        if (name.size() > p.size() && name.startsWith(p) && name[p.size()] == '_') return true;
    return false;
}
}  // namespace

bool CatalogCache::isCatalogueBoxName(const QString &lowerName) {
    static const QStringList all = kItemPrefixes + QStringList{"listsignature"};
    return lowerName == QLatin1String("cachedepgdata") || startsWithPrefix(lowerName, all);
}

bool CatalogCache::isLegacyCatalogueBoxName(const QString &lowerName) {
    static const QRegularExpression current(QStringLiteral(
        "^(cachedmovie|cachedseries|cachedlivestream|cachedmediacategory|cachedepgdata)_(h-)?[0-9a-f]{40}(_(movie|series|live))?$"));
    if (lowerName == QLatin1String("cachedepgdata")) return true;
    return startsWithPrefix(lowerName, kItemPrefixes) && !current.match(lowerName).hasMatch();
}

QCoro::Task<void> CatalogCache::cleanupOnce() {
    if (!m_cleanup.isValid()) {
        auto sweep = [](std::shared_ptr<BoxStorageService> service) -> QCoro::Task<int> {
            co_return co_await service->sweepLegacyBoxes(&CatalogCache::isLegacyCatalogueBoxName);
        };
        m_cleanup = SharedTask<int>(sweep(m_service));
    }
    const SharedTask<int> pending = m_cleanup;
    int swept = -1;
    try {
        swept = co_await pending.get();
    } catch (...) {
    }
    // No box folder yet: the next operation sweeps again.
    if (swept == -1 && m_cleanup.isValid() && m_cleanup.isDone()) m_cleanup = {};
}

namespace {

// Entries per piece of a parallel decode: worth a task of the pool, and small enough that the
// pool's threads share a list evenly.
constexpr size_t kEntriesPerPiece = 512;

// Each thread keeps its decoder, and so its parser's buffers, from list to list.
CachedRecordDecoder &threadDecoder() {
    thread_local CachedRecordDecoder decoder;
    return decoder;
}

// The texts of a box's entries, each with the block it lies in (null for one of its own), which
// the decoded records may slice.
struct EntryTexts {
    std::vector<std::string_view> texts;
    std::vector<SharedBlock *> blocks;
    size_t size() const { return texts.size(); }
};

// Decodes texts[begin, end) straight into the same slots of `items`, raw memory where each is
// made as a default item first; an unreadable entry is marked in `unreadable`, its slot dropped
// later. Returns how many were.
template <typename Item, typename Decode>
qsizetype decodeInto(const EntryTexts &entries, size_t begin, size_t end, Decode decode, Item *items,
                     std::vector<uint8_t> &unreadable) {
    CachedRecordDecoder &decoder = threadDecoder();
    qsizetype skipped = 0;
    for (size_t i = begin; i < end; ++i) {
        new (items + i) Item();
        bool read = false;
        try {
            read = std::invoke(decode, decoder, entries.texts[i], entries.blocks[i], items[i]);
        } catch (...) {
        }
        if (!read) {
            unreadable[i] = 1;
            ++skipped;
        }
    }
    decoder.finishSlicing();  // the entries' holders may let go once the piece is done
    return skipped;
}

// The items of the texts in their order and the count of unreadable ones. On a worker, the list
// is cut into pieces that threads decode side by side, the worker among them, each
// straight into its slots of the one list: no piece is gathered afterwards on a single thread,
// and no slot is made beforehand on one (a default item for each of 100,000 slots costs a
// tenth of the decoding, on fresh memory).
template <typename Item, typename Decode>
std::pair<QList<Item>, qsizetype> decodeAll(const EntryTexts &texts, Decode decode, bool onWorker) {
    QArrayDataPointer<Item> storage(QTypedArrayData<Item>::allocate(qsizetype(texts.size())));
    std::vector<uint8_t> unreadable(texts.size());
    Item *first = storage.data();
    std::atomic<qsizetype> skipped{0};
    const size_t perPiece = onWorker ? kEntriesPerPiece : std::max<size_t>(texts.size(), 1);
    const qsizetype pieces = qsizetype((texts.size() + perPiece - 1) / perPiece);
    auto piece = [&](qsizetype k) {
        const size_t begin = size_t(k) * perPiece;
        skipped += decodeInto(texts, begin, std::min(begin + perPiece, texts.size()), decode, first, unreadable);
    };
    forEachPiece(pieces, pieces > 1 ? pieceThreads() : 1, piece);
    storage.size = qsizetype(texts.size());  // every slot is made once the pieces are done
    QList<Item> items(std::move(storage));
    if (skipped > 0) {
        qsizetype kept = 0;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (!unreadable[size_t(i)]) {
                if (kept != i) first[kept] = std::move(first[i]);
                ++kept;
            }
        items.resize(kept);
    }
    return {std::move(items), skipped.load()};
}

// A plain function, so the capture is made outside the coroutine frame. The views stay with the
// caller, which outlives the work and drops them on its own thread.
template <typename Item, typename Decode>
QCoro::Task<std::pair<QList<Item>, qsizetype>> decodeInWorker(EntryTexts texts, Decode decode) {
    return runInWorker([texts = std::move(texts), decode] { return decodeAll<Item>(texts, decode, true); });
}

}  // namespace

template <typename Item, typename Decode>
QCoro::Task<QList<Item>> CatalogCache::readList(CatalogStore &store, QString scope, QString label, Decode decode) {
    try {
        co_await cleanupOnce();
        const tarn::EntryViews views = co_await store.storeEntryViews(scope);
        EntryTexts texts;
        texts.texts.reserve(views.size());
        texts.blocks.reserve(views.size());
        for (size_t i = 0; i < views.size(); ++i)
            if (views.isText(i)) {
                texts.texts.push_back(views.text(i));
                texts.blocks.push_back(views.block(i));
            }
        const qsizetype total = qsizetype(texts.size());
        std::pair<QList<Item>, qsizetype> result;
        if (total >= kWorkerThreshold) {
            result = co_await decodeInWorker<Item>(std::move(texts), decode);
        } else {
            result = decodeAll<Item>(texts, decode, false);
        }
        if (result.second > 0)
            m_logger->logError(QStringLiteral("Skipped %1 unreadable cached %2 of %3").arg(result.second).arg(label).arg(total), kTag);
        co_return std::move(result.first);
    } catch (const std::exception &e) {
        m_logger->logError(QStringLiteral("❌ Error getting all cached %1: %2").arg(label, QString::fromUtf8(e.what())), kTag);
    } catch (...) {
        m_logger->logError(QStringLiteral("❌ Error getting all cached %1: unknown error").arg(label), kTag);
    }
    co_return QList<Item>();
}

QCoro::Task<QList<Movie>> CatalogCache::cachedMovies(QString accountKey) {
    return readList<Movie>(m_movies, accountKey, QStringLiteral("movies"),
                           &CachedRecordDecoder::movieInto);
}

QCoro::Task<QList<Series>> CatalogCache::cachedSeries(QString accountKey) {
    return readList<Series>(m_series, accountKey, QStringLiteral("series"),
                            &CachedRecordDecoder::seriesInto);
}

QCoro::Task<QList<LiveStream>> CatalogCache::cachedLiveStreams(QString accountKey) {
    return readList<LiveStream>(m_liveStreams, accountKey, QStringLiteral("live streams"),
                                &CachedRecordDecoder::liveStreamInto);
}

QCoro::Task<QList<MediaCategory>> CatalogCache::cachedCategories(QString accountKey, CategoryType type) {
    return readList<MediaCategory>(m_categories, categoryScope(accountKey, type), toName(type) + QStringLiteral(" categories"),
                                   &CachedRecordDecoder::categoryInto);
}

QCoro::Task<void> CatalogCache::clearAccount(QString accountKey) {
    try {
        co_await cleanupOnce();
        auto inOrder = [](CatalogStore &store, QStringList scopes) -> QCoro::Task<void> {
            for (const auto &s : scopes) co_await store.clearStoreBox(s);
        };
        QStringList categoryScopes, signatureScopes;
        for (const char *kind : {"movie", "series", "live"}) signatureScopes.append(accountKey + '_' + QLatin1String(kind));
        for (CategoryType t : {CategoryType::movie, CategoryType::series, CategoryType::live}) {
            categoryScopes.append(categoryScope(accountKey, t));
            signatureScopes.append(accountKey + '_' + categoryListKind(t));
        }
        std::vector<QCoro::Task<void>> all;
        all.push_back(inOrder(m_movies, {accountKey}));
        all.push_back(inOrder(m_series, {accountKey}));
        all.push_back(inOrder(m_liveStreams, {accountKey}));
        all.push_back(inOrder(m_guide, {accountKey}));
        all.push_back(inOrder(m_categories, categoryScopes));
        all.push_back(inOrder(m_signatures, signatureScopes));
        // Every task runs to its end before a failure is reported, so none outlives the clear.
        std::exception_ptr first;
        for (auto &t : all) {
            try {
                co_await t;
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
    } catch (const std::exception &e) {
        m_logger->logError(QStringLiteral("❌ Error clearing cache: ") + QString::fromUtf8(e.what()), kTag);
    } catch (...) {
        m_logger->logError(QStringLiteral("❌ Error clearing cache: unknown error"), kTag);
    }
}

}  // namespace brevlin
