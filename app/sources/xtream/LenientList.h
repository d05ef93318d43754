#pragma once
// List answers read item by item: the objects of readObjectList at "$", each read by an item
// reader at "$[i]" (i counting the objects kept), with the same records, warnings (texts, paths
// and order) and failures as reading the whole decoded body with readObjectList.
//
// A large root array is cut into slices that are decoded and read on several threads. A cut is
// made where "}" "," "{" follow each other (blanks allowed between them), at the first such place
// at or after equal offsets (preferring one where the "{" opens with the first item's first key,
// as every item of a catalogue list does and nested values rarely do), and each slice is decoded
// alone as "[" + its bytes + "]". The cuts are only trusted when every slice decodes: a cut inside
// a text leaves that slice with an unclosed text, a cut inside a nested value leaves its brackets
// unbalanced, and the first slice starts at the true start of the array, so by induction every
// slice starts at a true item when all of them decode. A slice that simdjson refuses is decoded
// with its strings mended (SourceJson.h), which keeps its structure, so the induction holds and a
// raw tab in one name costs only its slice a second decode. When a slice does not decode even so,
// the body is read whole (and its whole decoded form is then held at once).
//
// Memory: each thread holds the decoded form of one slice at a time; every slice's records are
// kept in a list of its own until all are read, then each slice moves its records into its slots
// of the result and frees its list, so a parse holds the body, the records, one record array more
// for a moment, and a working set bounded by the threads' slices.
//
// Threads: slices run on the calling thread and on up to `threads - 1` helpers of one pool kept
// for list parsing. The caller never waits for a helper to start (a helper that comes late finds
// no slice left), so a pool that cannot start threads only makes the parse serial.

#include "app/core/LargeBlock.h"
#include "app/core/Parallel.h"
#include "app/sources/xtream/LenientJson.h"

#include <atomic>
#include <exception>
#include <functional>
#include <new>
#include <type_traits>
#include <vector>

namespace brevlin {

namespace detail {

struct ListSlice {
    qsizetype begin = 0;  // first byte of the slice's items
    qsizetype end = 0;    // one past the last
};

struct ListSlicing {
    qsizetype sliceBytes = 0;
    int threads = 1;
};

// The slicing of a body of `bodyBytes` on this machine: a bounded number of threads, and slices
// small enough that the decoders' working set stays a small part of the body.
ListSlicing defaultListSlicing(qsizetype bodyBytes);

// The slices of a root array's items, cut at "}" "," "{" at or after every `sliceBytes` (within
// the next `sliceBytes` bytes, one followed by the first item's first key if there is one); empty
// when the text is no root array (between blanks) or gives fewer than two slices.
QList<ListSlice> planListSlices(std::string_view text, qsizetype sliceBytes);

// One thread's decoder, reused from slice to slice.
class SliceDecoder {
public:
    explicit SliceDecoder(qsizetype capacityBytes);
    // The bytes decoded as the items of an array (their strings mended when simdjson refuses
    // them); none when they are not exactly that. The array lives until the next call.
    std::optional<simdjson::dom::array> decode(std::string_view items);

private:
    simdjson::dom::parser m_parser;
    std::string m_buffer;
};

// Calls work(decoder, i) once for every i in [0, count), on the calling thread and on up to
// threads - 1 helpers, each with its own decoder; returns when every call has returned.
// REQUIRES: work does not throw.
void runSliceWork(qsizetype count, int threads, qsizetype decoderCapacity,
                  const std::function<void(SliceDecoder &, qsizetype)> &work);

// Warnings found in a slice name the slice's own index after "$["; this adds `base`, the number
// of values (or objects) that the slices before it held.
void rebaseRootIndex(QList<ParseWarning> &warnings, qsizetype base);

template <typename ItemReader>
using ListItem = std::invoke_result_t<ItemReader, const JsonFields &, ParseContext &, const JsonPath &>;

template <typename Item>
struct SliceOutcome {
    QList<Item> items;
    QList<ParseWarning> listWarnings;  // skipped values, at their index among the slice's values
    QList<ParseWarning> itemWarnings;  // at the item's index among the slice's objects
    qsizetype values = 0;
    std::exception_ptr error;  // what a reader threw; the slice's later items are not read
    bool finished = false;
};

template <typename Item, typename ItemReader>
void readSliceItems(simdjson::dom::array array, const ItemReader &itemReader, const ParseOptions &options, SliceOutcome<Item> &out) {
    const JsonPath root = JsonPath::root();
    ParseContext listCtx(options), ctx(options);
    out.items.reserve(qsizetype(array.size()));
    // Fresh memory, filled at once: in huge pages it costs a fault per 2 MB, not per 4 KB.
    adviseHugePages(out.items.data(), size_t(out.items.capacity()) * sizeof(Item));
    qsizetype kept = 0;
    for (JsonValue v : array) {
        const qsizetype index = out.values++;
        if (v.is_null()) continue;
        if (!v.is_object()) {
            listCtx.addWarning("invalid_map", root.index(index), "Expected an object/map value.", v);
            continue;
        }
        const JsonFields fields(v.get_object().value_unsafe());
        out.items.append(itemReader(fields, ctx, root.index(kept++)));
    }
    out.listWarnings = listCtx.takeWarnings();
    out.itemWarnings = ctx.takeWarnings();
}

// Gives `list` (empty) `total` items that `fill(k, storage)` move-constructs, for each piece k in
// [0, pieces), into the slots it owns of the list's storage, the pieces side by side.
// REQUIRES: the pieces together construct every slot exactly once; Item's move does not throw.
template <typename Item, typename Fill>
void moveIntoSlots(QList<Item> &list, qsizetype total, qsizetype pieces, int threads, const Fill &fill) {
    static_assert(std::is_nothrow_move_constructible_v<Item>);
    if (total == 0) return;
    QArrayDataPointer<Item> storage(QTypedArrayData<Item>::allocate(total));
    Item *const first = storage.data();
    adviseHugePages(first, size_t(total) * sizeof(Item));  // filled at once, as the slices' lists
    forEachPiece(pieces, threads, [&](qsizetype k) { fill(k, first); });
    storage.size = total;  // every slot is constructed now
    list = QList<Item>(std::move(storage));
}

// The sliced read of a list answer; none when the body is no root array of at least two slices
// or a slice does not decode (then only the whole-body read gives the right answer). A reader's
// exception is rethrown once every slice has decoded, the one of the earliest item first, as the
// whole-body read would. REQUIRES: itemReader may run on several threads at once (item readers
// are pure).
template <typename ItemReader>
auto parseListSlices(const QByteArray &body, ItemReader itemReader, ParseOptions options, ListSlicing slicing)
    -> std::optional<ParseResult<QList<ListItem<ItemReader>>>> {
    using Item = ListItem<ItemReader>;
    const std::string_view text(body.constData(), size_t(body.size()));
    const QList<ListSlice> slices = planListSlices(text, slicing.sliceBytes);
    const qsizetype count = slices.size();
    if (count == 0) return std::nullopt;
    qsizetype largest = 0;
    for (const ListSlice &s : slices) largest = std::max(largest, s.end - s.begin);

    std::vector<SliceOutcome<Item>> outcomes(static_cast<size_t>(count));
    std::atomic<bool> undecodable{false};
    std::atomic<qsizetype> firstError{count};  // slices after it only need to decode

    // Every slice is read into its own list first; no thread waits for another.
    runSliceWork(count, slicing.threads, largest, [&](SliceDecoder &decoder, qsizetype k) {
        SliceOutcome<Item> &out = outcomes[size_t(k)];
        if (undecodable.load(std::memory_order_relaxed)) return;
        const ListSlice &s = slices[k];
        auto array = decoder.decode(text.substr(size_t(s.begin), size_t(s.end - s.begin)));
        if (!array) {
            undecodable = true;
            return;
        }
        if (k > firstError.load()) return;
        try {
            readSliceItems(*array, itemReader, options, out);
        } catch (...) {
            out.error = std::current_exception();
            qsizetype seen = firstError.load();
            while (k < seen && !firstError.compare_exchange_weak(seen, k)) {}
        }
    });
    if (undecodable.load()) return std::nullopt;
    if (const qsizetype k = firstError.load(); k < count) std::rethrow_exception(outcomes[size_t(k)].error);

    // Then each slice moves its records into its own slots of the result, side by side: one
    // thread moving every record was most of the parse.
    std::vector<qsizetype> firstSlot(static_cast<size_t>(count) + 1, 0);
    for (qsizetype k = 0; k < count; ++k) firstSlot[size_t(k) + 1] = firstSlot[size_t(k)] + outcomes[size_t(k)].items.size();
    ParseResult<QList<Item>> result;
    moveIntoSlots(result.value, firstSlot.back(), count, slicing.threads, [&](qsizetype k, Item *storage) {
        QList<Item> items = std::move(outcomes[size_t(k)].items);
        Item *out = storage + firstSlot[size_t(k)];
        for (Item &item : items) new (out++) Item(std::move(item));
    });

    // Warnings in document order: those of the list (skipped values) first, then the items'.
    QList<ParseWarning> itemWarnings;
    qsizetype valuesBefore = 0;
    for (qsizetype k = 0; k < count; ++k) {
        SliceOutcome<Item> &out = outcomes[size_t(k)];
        rebaseRootIndex(out.listWarnings, valuesBefore);
        rebaseRootIndex(out.itemWarnings, firstSlot[size_t(k)]);
        valuesBefore += out.values;
        result.warnings += out.listWarnings;
        itemWarnings += out.itemWarnings;
    }
    result.warnings += itemWarnings;
    return result;
}

}  // namespace detail

// Bodies of options.backgroundThresholdBytes or more are read in slices on several threads;
// smaller ones, and bodies whose slices do not decode, are decoded whole.
template <typename ItemReader>
auto parseLenientList(QByteArray body, ItemReader itemReader, ParseOptions options = {})
    -> ParseResult<QList<detail::ListItem<ItemReader>>> {
    using Item = detail::ListItem<ItemReader>;
    if (body.size() >= options.backgroundThresholdBytes) {
        if (auto sliced = detail::parseListSlices(body, itemReader, options, detail::defaultListSlicing(body.size())))
            return std::move(*sliced);
    }
    return runLenientParse(
        std::move(body),
        [&](std::optional<JsonValue> v, ParseContext &ctx) {
            const JsonPath root = JsonPath::root();
            QList<Item> items;
            const auto objects = readObjectList(v, ctx, root);
            items.reserve(objects.size());
            for (qsizetype i = 0; i < objects.size(); ++i) items.append(itemReader(objects[i], ctx, root.index(i)));
            return items;
        },
        options);
}

}  // namespace brevlin
