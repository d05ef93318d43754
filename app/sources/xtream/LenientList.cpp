#include "app/sources/xtream/LenientList.h"

#include "app/core/Parallel.h"
#include "app/sources/json/SourceJson.h"

#include <cstring>
#include <memory>

namespace brevlin::detail {

namespace {

// Small slices keep each decoded form in the caches and the threads' working set a small part of
// the body.
constexpr qsizetype kMinSliceBytes = 32 * 1024;
constexpr qsizetype kMaxSliceBytes = 128 * 1024;
// Enough slices per thread that one slow slice does not leave the others idle at the end.
constexpr qsizetype kSlicesPerThread = 16;

inline bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

ListSlicing defaultListSlicing(qsizetype bodyBytes) {
    const int threads = pieceThreads();
    return {std::clamp(bodyBytes / (threads * kSlicesPerThread), kMinSliceBytes, kMaxSliceBytes), threads};
}

QList<ListSlice> planListSlices(std::string_view text, qsizetype sliceBytes) {
    const char *const data = text.data();
    size_t first = 0, last = text.size();
    while (first < last && isBlank(data[first])) ++first;
    while (last > first && isBlank(data[last - 1])) --last;
    if (last - first < 2 || data[first] != '[' || data[last - 1] != ']') return {};
    ++first;
    --last;  // the items lie in [first, last)
    const size_t step = size_t(std::max<qsizetype>(1, sliceBytes));
    auto skipBlanks = [&](size_t p) {
        while (p < last && isBlank(data[p])) ++p;
        return p;
    };
    // The first item's first key with its quotes, when it has a plain one.
    std::string_view firstKey;
    if (size_t p = skipBlanks(first); p < last && data[p] == '{') {
        p = skipBlanks(p + 1);
        if (p < last && data[p] == '"') {
            size_t q = p + 1;
            while (q < last && data[q] != '"' && data[q] != '\\') ++q;
            if (q < last && data[q] == '"') firstKey = std::string_view(data + p, q - p + 1);
        }
    }
    // The next "}" "," "{" in [from, to), with `key` after the "{" when it is given: the end of
    // one slice and the start of the next.
    auto boundary = [&](size_t from, size_t to, std::string_view key) -> std::optional<std::pair<size_t, size_t>> {
        to = std::min(to, last);
        while (from < to) {
            const void *brace = std::memchr(data + from, '}', to - from);
            if (!brace) return std::nullopt;
            const size_t close = size_t(static_cast<const char *>(brace) - data);
            from = close + 1;
            size_t p = skipBlanks(close + 1);
            if (p >= last || data[p] != ',') continue;
            p = skipBlanks(p + 1);
            if (p >= last || data[p] != '{') continue;
            if (!key.empty()) {
                const size_t k = skipBlanks(p + 1);
                if (last - k < key.size() || std::string_view(data + k, key.size()) != key) continue;
            }
            return std::pair{close + 1, p};
        }
        return std::nullopt;
    };
    QList<ListSlice> slices;
    size_t begin = first;
    while (last - begin > step) {
        std::optional<std::pair<size_t, size_t>> cut;
        if (!firstKey.empty()) cut = boundary(begin + step, begin + 2 * step, firstKey);
        if (!cut) cut = boundary(begin + step, last, {});
        if (!cut) break;
        slices.append({qsizetype(begin), qsizetype(cut->first)});
        begin = cut->second;
    }
    if (slices.isEmpty()) return {};
    slices.append({qsizetype(begin), qsizetype(last)});
    return slices;
}

SliceDecoder::SliceDecoder(qsizetype capacityBytes) {
    m_buffer.reserve(size_t(capacityBytes) + 2 + simdjson::SIMDJSON_PADDING);
    const auto error = m_parser.allocate(size_t(capacityBytes) + 2);
    (void)error;  // on failure each parse allocates what it needs, or reports it
}

std::optional<simdjson::dom::array> SliceDecoder::decode(std::string_view items) {
    m_buffer.clear();
    m_buffer.reserve(items.size() + 2 + simdjson::SIMDJSON_PADDING);
    m_buffer += '[';
    m_buffer += items;
    m_buffer += ']';
    simdjson::dom::element root;
    if (parseSourceJson(m_parser, m_buffer, true, root)) return std::nullopt;
    simdjson::dom::array array;
    if (root.get_array().get(array)) return std::nullopt;
    return array;
}

void runSliceWork(qsizetype count, int threads, qsizetype decoderCapacity,
                  const std::function<void(SliceDecoder &, qsizetype)> &work) {
    forEachPieceWith(count, threads, [&]() -> PieceWork {
        auto decoder = std::make_shared<SliceDecoder>(decoderCapacity);
        return [decoder, &work](qsizetype i) { work(*decoder, i); };
    });
}

void rebaseRootIndex(QList<ParseWarning> &warnings, qsizetype base) {
    if (base == 0) return;
    for (ParseWarning &w : warnings) {
        const QString &path = w.jsonPath;
        if (!path.startsWith(QLatin1String("$["))) continue;
        const qsizetype close = path.indexOf(']', 2);
        bool ok = false;
        const qsizetype local = close < 0 ? 0 : QStringView(path).mid(2, close - 2).toLongLong(&ok);
        if (!ok) continue;
        w.jsonPath = QLatin1String("$[") + QString::number(local + base) + path.mid(close);
    }
}

}  // namespace brevlin::detail
