#include "app/library/catalog/CatalogCache.h"

#include "app/core/Background.h"
#include "app/core/Json.h"
#include "app/core/LargeBlock.h"
#include "app/core/Parallel.h"
#include "app/library/catalog/CatalogOrder.h"
#include "app/records/CachedRecordDecoder.h"
#include "app/records/CachedRecords.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <functional>
#include <vector>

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
      m_signatures(QStringLiteral("ListSignature"), m_service, m_boxes),
      m_orders(QStringLiteral("CatalogOrder"), m_service, m_boxes) {}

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
    static const QStringList all = kItemPrefixes + QStringList{"listsignature", "catalogorder"};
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

// The texts of a box's entries, each with its entry, whose block (null for an entry of its own)
// the decoded records may slice.
struct EntryTexts {
    std::vector<std::string_view> texts;
    std::vector<const tarn::StoredEntry *> entries;
    size_t size() const { return texts.size(); }
};

// Decodes one text into `slot`, raw memory where a default item is made first; false, with a
// default item there, for an unreadable entry.
template <typename Item, typename Decode>
bool decodeOne(Decode decode, CachedRecordDecoder &decoder, std::string_view text, SharedBlock *block, Item *slot) {
    new (slot) Item();
    try {
        return std::invoke(decode, decoder, text, block, *slot);
    } catch (...) {
        return false;
    }
}

// The items 0 to n - 1, made by make(i, slot, decoder) straight into the slots of the one list,
// which says whether item i is readable; an unreadable one is dropped afterwards, and counted.
// Item i goes to slot slotOf[i] when there are slots (a stored order), else to slot i. On
// a worker the list is cut into pieces that threads make side by side, the worker among them: no
// piece is gathered afterwards on a single thread, and no slot is made beforehand on one (a
// default item for each of 100,000 slots costs a tenth of the decoding, on fresh memory).
template <typename Item, typename Make>
std::pair<QList<Item>, qsizetype> makeAll(size_t n, const Make &make, bool onWorker, const std::vector<uint32_t> &slotOf) {
    QArrayDataPointer<Item> storage(QTypedArrayData<Item>::allocate(qsizetype(n)));
    std::vector<uint8_t> unreadable(n);
    Item *first = storage.data();
    // Filled at once in a fresh process: a fault per 2 MB of records instead of per 4 KB.
    adviseHugePages(first, n * sizeof(Item));
    std::atomic<qsizetype> skipped{0};
    const size_t perPiece = onWorker ? kEntriesPerPiece : std::max<size_t>(n, 1);
    const qsizetype pieces = qsizetype((n + perPiece - 1) / perPiece);
    auto piece = [&](qsizetype k) {
        CachedRecordDecoder &decoder = threadDecoder();
        const size_t begin = size_t(k) * perPiece, end = std::min(begin + perPiece, n);
        qsizetype missed = 0;
        for (size_t i = begin; i < end; ++i) {
            const size_t slot = slotOf.empty() ? i : slotOf[i];
            if (!make(i, first + slot, decoder)) {
                unreadable[slot] = 1;
                ++missed;
            }
        }
        decoder.finishSlicing();  // the entries' holders may let go once the piece is done
        skipped += missed;
    };
    forEachPiece(pieces, pieces > 1 ? pieceThreads() : 1, piece);
    storage.size = qsizetype(n);  // every slot is made once the pieces are done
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

// The texts of a box's entries in key order, each with its entry.
EntryTexts textsOf(const tarn::EntryViews &views) {
    EntryTexts texts;
    texts.texts.reserve(views.size());
    texts.entries.reserve(views.size());
    for (size_t i = 0; i < views.size(); ++i)
        if (views.isText(i)) {
            texts.texts.push_back(views.text(i));
            texts.entries.push_back(&views.entry(i));
        }
    return texts;
}

// Raw memory for the items of the chunks of one opening, from large blocks held until the
// opening's decode is done: the items are filled once and then moved into their list, and in a
// fresh process a chunk's own allocation would take a fault per 4 KB of them.
class ChunkArena {
public:
    ChunkArena() = default;
    ChunkArena(const ChunkArena &) = delete;
    ChunkArena &operator=(const ChunkArena &) = delete;
    ~ChunkArena() {
        for (const auto &[block, bytes] : m_blocks) freeLargeBlock(block, bytes);
    }
    void *take(size_t bytes, size_t align) {
        std::lock_guard lock(m_mutex);
        auto at = (m_next + align - 1) & ~uintptr_t(align - 1);
        if (!m_next || at + bytes > m_end) {
            const size_t size = std::max(bytes + align, kBlockBytes);
            void *block = allocateLargeBlock(size);
            m_blocks.emplace_back(block, size);
            m_next = reinterpret_cast<uintptr_t>(block);
            m_end = m_next + size;
            at = (m_next + align - 1) & ~uintptr_t(align - 1);
        }
        m_next = at + bytes;
        return reinterpret_cast<void *>(at);
    }

private:
    static constexpr size_t kBlockBytes = size_t(8) << 20;
    std::mutex m_mutex;
    std::vector<std::pair<void *, size_t>> m_blocks;
    uintptr_t m_next = 0, m_end = 0;
};

// The items of a box's entries, decoded by the threads that open the box, a chunk of frames at a
// time as each is checked (tarn::OpeningObserver): in file order, while the decrypted bytes are
// still in the cache. The opening thread then moves them into place in the list's stored order
// (key order without one), before the box is handed over, when that order is known by then (it
// is read beside the opening, from a box of its own); otherwise, and for a box that was open
// already, inListOrder places them from the box's views once it is.
template <typename Item, typename Decode>
class OpeningDecode final : public tarn::OpeningObserver {
public:
    explicit OpeningDecode(Decode decode) : m_decode(decode) {}

    // On the reading thread, once; the order stays as it is from then on.
    void setOrder(StoredOrder order) {
        std::lock_guard lock(m_orderMutex);
        m_order = std::move(order);
        m_orderKnown = true;
    }

    void made(size_t, tarn::StoredEntry *const *entries, size_t count) noexcept override {
        try {
            auto chunk = std::make_unique<Chunk>(entries, count, m_arena);
            CachedRecordDecoder &decoder = threadDecoder();
            for (size_t k = 0; k < count; ++k) {
                const std::string_view text = entries[k]->textValue();
                if (!text.data()) continue;
                chunk->state[k] = decodeOne(m_decode, decoder, text, entries[k]->block(), chunk->slot(k)) ? kRead : kUnreadable;
            }
            decoder.finishSlicing();
            std::lock_guard lock(m_mutex);
            m_chunks.push_back(std::move(chunk));
        } catch (...) {
            // What is not here is decoded from the box's views.
        }
    }

    void opened(tarn::EntryViews views) noexcept override {
        {
            std::lock_guard lock(m_orderMutex);
            if (!m_orderKnown) return;  // placed from the views, once the order is in
        }
        try {
            const EntryTexts texts = textsOf(views);
            m_placed = inListOrder(texts, texts.size() >= size_t(CatalogCache::kWorkerThreshold));
            m_total = qsizetype(texts.size());
        } catch (...) {
            m_placed.reset();  // read from the views then
        }
    }
    // The list that the opening made, and the count of text entries it had; none when the box
    // was not opened by this read.
    std::optional<std::pair<QList<Item>, qsizetype>> takePlaced(qsizetype &total) {
        total = m_total;
        return std::exchange(m_placed, std::nullopt);
    }

    // The list of `texts` (a box's text entries in key order), in the stored order: items decoded
    // during the opening are moved into place, matched to their entries by address; any other
    // entry (the box was open already, or written since) is decoded here. The entries are walked
    // in key order, the file's order of a list written whole, and each is made in its slot.
    std::pair<QList<Item>, qsizetype> inListOrder(const EntryTexts &texts, bool onWorker) {
        std::sort(m_chunks.begin(), m_chunks.end(), [](const auto &a, const auto &b) { return a->offsets[0] < b->offsets[0]; });
        std::vector<int64_t> firstOffsets;
        firstOffsets.reserve(m_chunks.size());
        for (const auto &c : m_chunks) firstOffsets.push_back(c->offsets[0]);
        // Where this thread found its previous slot: the next entry in key order is most often
        // the next frame of the file. Checked at every use, so a stale one only costs a search.
        thread_local size_t hintChunk = 0, hintAt = 0;
        auto find = [&](const tarn::StoredEntry *entry) -> std::pair<Chunk *, size_t> {
            if (hintChunk < m_chunks.size()) {
                Chunk &c = *m_chunks[hintChunk];
                if (hintAt < c.count && c.entries[hintAt] == entry) return {&c, hintAt++};
                if (hintAt == c.count && hintChunk + 1 < m_chunks.size() && m_chunks[hintChunk + 1]->entries[0] == entry) {
                    hintAt = 1;
                    return {m_chunks[++hintChunk].get(), 0};
                }
            }
            const int64_t offset = entry->offset();
            auto in = std::upper_bound(firstOffsets.begin(), firstOffsets.end(), offset);
            if (in == firstOffsets.begin()) return {nullptr, 0};
            const size_t c = size_t(in - firstOffsets.begin()) - 1;
            Chunk &chunk = *m_chunks[c];
            const int64_t *at = std::lower_bound(chunk.offsets.get(), chunk.offsets.get() + chunk.count, offset);
            const size_t k = size_t(at - chunk.offsets.get());
            if (k == chunk.count || chunk.entries[k] != entry) return {nullptr, 0};
            hintChunk = c;
            hintAt = k + 1;
            return {&chunk, k};
        };
        auto make = [&](size_t i, Item *slot, CachedRecordDecoder &decoder) {
            const auto [chunk, k] = find(texts.entries[i]);
            if (chunk && chunk->state[k] != kNone) {
                new (slot) Item(std::move(*chunk->slot(k)));
                return chunk->state[k] == kRead;
            }
            return decodeOne(m_decode, decoder, texts.texts[i], texts.entries[i]->block(), slot);
        };
        hintChunk = hintAt = 0;
        const auto keyAt = [&](qsizetype i) {
            const tarn::KeyView k = texts.entries[size_t(i)]->keyView();
            return std::string_view(k.utf8, k.size);
        };
        auto out = makeAll<Item>(texts.size(), make, onWorker, m_order.places(texts.size(), keyAt));
        // What is left (moved-from items, and those of frames that later ones replaced) goes on
        // the same threads.
        forEachPiece(qsizetype(m_chunks.size()), onWorker && m_chunks.size() > 1 ? pieceThreads() : 1,
                     [this](qsizetype c) { m_chunks[size_t(c)].reset(); });
        m_chunks.clear();
        return out;
    }

private:
    static constexpr uint8_t kNone = 0, kRead = 1, kUnreadable = 2;
    // The items of one chunk of frames, made in raw memory where the frame's entry is a text.
    // Holds the entries' blocks, so that no entry it names is freed and its address taken again.
    struct Chunk {
        Chunk(tarn::StoredEntry *const *made, size_t n, ChunkArena &arena)
            : count(n),
              entries(new const tarn::StoredEntry *[n]),
              offsets(new int64_t[n]),
              state(new uint8_t[n]()),
              items(static_cast<Item *>(arena.take(sizeof(Item) * n, alignof(Item)))) {
            for (size_t k = 0; k < n; ++k) {
                entries[k] = made[k];
                offsets[k] = made[k]->offset();
                SharedBlock *block = made[k]->block();
                if (block && (blocks.empty() || blocks.back() != block)) {
                    retainBlock(block);
                    blocks.push_back(block);
                }
            }
        }
        ~Chunk() {
            for (size_t k = 0; k < count; ++k)
                if (state[k] != kNone) items[k].~Item();
            for (SharedBlock *b : blocks) releaseBlock(b);
        }
        Chunk(const Chunk &) = delete;
        Chunk &operator=(const Chunk &) = delete;
        Item *slot(size_t k) { return items + k; }

        const size_t count;
        const std::unique_ptr<const tarn::StoredEntry *[]> entries;
        const std::unique_ptr<int64_t[]> offsets;
        const std::unique_ptr<uint8_t[]> state;
        Item *const items;
        std::vector<SharedBlock *> blocks;
    };

    const Decode m_decode;
    std::mutex m_orderMutex;
    bool m_orderKnown = false;  // guarded by m_orderMutex
    StoredOrder m_order;        // written once, under m_orderMutex, before m_orderKnown
    std::mutex m_mutex;
    ChunkArena m_arena;  // outlives the chunks
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::optional<std::pair<QList<Item>, qsizetype>> m_placed;
    qsizetype m_total = 0;
};

// A plain function, so the capture is made outside the coroutine frame. The views stay with the
// caller, which outlives the work and drops them on its own thread.
template <typename Item, typename Decode>
QCoro::Task<std::pair<QList<Item>, qsizetype>> placeInWorker(EntryTexts texts, std::shared_ptr<OpeningDecode<Item, Decode>> opened) {
    return runInBackground([texts = std::move(texts), opened] { return opened->inListOrder(texts, true); });
}

}  // namespace

template <typename Item, typename Decode>
QCoro::Task<QList<Item>> CatalogCache::readList(CatalogStore &store, QString accountKey, QString scope, QString kind, QString label,
                                                Decode decode) {
    try {
        co_await cleanupOnce();
        // The order's box and the items' box open side by side.
        auto opening = std::make_shared<OpeningDecode<Item, Decode>>(decode);
        auto order = storedOrder(accountKey, kind);
        auto open = store.openStoreBox(scope, opening);
        QByteArray stored = co_await order;
        opening->setOrder(StoredOrder(std::move(stored)));
        const StoreBox opened = co_await open;
        qsizetype total = 0;
        std::optional<std::pair<QList<Item>, qsizetype>> placed = opening->takePlaced(total);
        std::pair<QList<Item>, qsizetype> result;
        if (placed) {
            result = std::move(*placed);
        } else {
            const tarn::EntryViews views = opened.box->entryViews();
            EntryTexts texts = textsOf(views);
            total = qsizetype(texts.size());
            if (total >= kWorkerThreshold) {
                result = co_await placeInWorker<Item>(std::move(texts), opening);
            } else {
                result = opening->inListOrder(texts, false);
            }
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
    return readList<Movie>(m_movies, accountKey, accountKey, QStringLiteral("movie"), QStringLiteral("movies"),
                           &CachedRecordDecoder::movieInto);
}

QCoro::Task<QList<Series>> CatalogCache::cachedSeries(QString accountKey) {
    return readList<Series>(m_series, accountKey, accountKey, QStringLiteral("series"), QStringLiteral("series"),
                            &CachedRecordDecoder::seriesInto);
}

QCoro::Task<QList<LiveStream>> CatalogCache::cachedLiveStreams(QString accountKey) {
    return readList<LiveStream>(m_liveStreams, accountKey, accountKey, QStringLiteral("live"), QStringLiteral("live streams"),
                                &CachedRecordDecoder::liveStreamInto);
}

QCoro::Task<QList<MediaCategory>> CatalogCache::cachedCategories(QString accountKey, CategoryType type) {
    return readList<MediaCategory>(m_categories, accountKey, categoryScope(accountKey, type), categoryListKind(type),
                                   toName(type) + QStringLiteral(" categories"),
                                   &CachedRecordDecoder::categoryInto);
}

QCoro::Task<std::optional<LiveStream>> CatalogCache::cachedLiveStream(QString accountKey, QString key) {
    try {
        co_await cleanupOnce();
        const std::optional<QString> text = co_await m_liveStreams.readStoreEntry(accountKey, key);
        if (!text) co_return std::nullopt;
        const auto json = parseJson(text->toUtf8());
        if (!json || !json->is_object()) co_return std::nullopt;
        auto entry = cachedLiveStreamFromJson(*json, m_clock->now());
        if (entry) co_return std::move(entry->liveStream);
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QByteArray> CatalogCache::storedOrder(QString accountKey, QString kind) {
    try {
        const StoreBox opened = co_await m_orders.openStoreBox(accountKey);
        const auto value = opened.box->get(tarn::TarnKey(kind));
        if (value && value->kind() == tarn::TarnValueKind::bytes) co_return value->bytes();
    } catch (const std::exception &e) {
        m_logger->logError(QStringLiteral("❌ Error getting the cached order of %1: %2").arg(kind, QString::fromUtf8(e.what())), kTag);
    } catch (...) {
        m_logger->logError(QStringLiteral("❌ Error getting the cached order of %1: unknown error").arg(kind), kTag);
    }
    co_return QByteArray();
}

QCoro::Task<StoreWrite> CatalogCache::writeOrder(QString accountKey, QString kind, QByteArray order) {
    co_await cleanupOnce();
    const StoreBox opened = co_await m_orders.openStoreBox(accountKey);
    co_await opened.box->put(tarn::TarnKey(kind), tarn::TarnValue(std::move(order)));
    // A few live entries of up to megabytes each: the engine's rule, which counts frames, would
    // let dozens of replaced orders pile up in the file that every start reads whole.
    if (opened.box->deletedCount() > opened.box->length()) co_await opened.box->compact();
    co_return opened.outcome();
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
        all.push_back(inOrder(m_orders, {accountKey}));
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
