#pragma once
// What one list write has to do: compare a fresh list with the keys in its item box and the
// stored list signature (key to fingerprint), and give the records to write (new and changed
// items only, encoded), their fingerprints, the keys to delete from both boxes, and the order of
// the fresh list's keys.

#include "app/boxstore/engine/Box.h"
#include "app/library/catalog/CatalogOrder.h"
#include "app/core/Parallel.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace brevlin {

// Key to text, the text as the UTF-8 a box stores: an encoder's bytes go to the box as they are.
using KeyedTexts = std::vector<std::pair<QString, QByteArray>>;

struct ItemDiff {
    KeyedTexts toWrite;      // key to encoded cached record, in the fresh list's order
    KeyedTexts signatures;   // key to fingerprint of every written item
    QSet<QString> changedKeys;  // written keys that the item box already held
    QStringList removedKeys;    // item box keys, in box order, the fresh list lacks
    QStringList removedSignatureKeys;
    qsizetype total = 0;        // distinct keys of the fresh list
    QByteArray order;           // those keys in the fresh list's order, encoded (CatalogOrder.h); empty
                                // when that is the stored order (diffItemViews' `storedOrder`)
};

// `boxKeys` in the box's order; `signature` is the stored signature (a QMap is in the box's key
// order for text keys). A repeated key keeps its first position and its last item.
template <typename Item, typename KeyFn, typename PrintFn, typename EncodeFn>
ItemDiff diffItems(const QList<Item> &fresh, KeyFn key, PrintFn fingerprint, EncodeFn encode,
                   const QMap<QString, QString> &signature, const QStringList &boxKeys) {
    std::vector<std::pair<QString, const Item *>> byKey;
    QHash<QString, qsizetype> position;
    byKey.reserve(size_t(fresh.size()));
    position.reserve(fresh.size());
    for (const Item &item : fresh) {
        QString k = key(item);
        auto it = position.constFind(k);
        if (it != position.constEnd()) {
            byKey[size_t(*it)].second = &item;
        } else {
            position.insert(k, qsizetype(byKey.size()));
            byKey.emplace_back(std::move(k), &item);
        }
    }
    const QSet<QString> inBox(boxKeys.begin(), boxKeys.end());

    ItemDiff diff;
    diff.total = qsizetype(byKey.size());
    std::vector<std::string> utf8;
    for (const auto &entry : byKey) utf8.push_back(entry.first.toStdString());
    diff.order = encodeOrder(std::vector<std::string_view>(utf8.begin(), utf8.end()));
    for (const auto &[k, item] : byKey) {
        QString print = fingerprint(*item);
        const bool present = inBox.contains(k);
        if (present) {
            auto stored = signature.constFind(k);
            if (stored != signature.constEnd() && *stored == print) continue;
            diff.changedKeys.insert(k);
        }
        diff.toWrite.emplace_back(k, encode(*item));
        diff.signatures.emplace_back(k, print.toUtf8());
    }
    for (const QString &k : boxKeys)
        if (!position.contains(k)) diff.removedKeys.append(k);
    for (auto it = signature.keyBegin(); it != signature.keyEnd(); ++it)
        if (!position.contains(*it)) diff.removedSignatureKeys.append(*it);
    return diff;
}


namespace detail {

// The positions of distinct keys, by open addressing over an array the caller keeps; the table
// holds indices only, so building it copies no key.
class KeyPositions {
public:
    explicit KeyPositions(size_t expected) {
        size_t capacity = 16;
        while (capacity < expected * 2) capacity *= 2;
        m_slots.assign(capacity, -1);
    }
    // The index stored under the key, or -1; `keyAt` gives the key of a stored index.
    template <typename KeyAt>
    qsizetype find(std::string_view key, KeyAt keyAt) const {
        for (size_t s = slotOf(key);; s = (s + 1) & (m_slots.size() - 1)) {
            const qsizetype i = m_slots[s];
            if (i < 0 || keyAt(i) == key) return i;
        }
    }
    // Stores `index` under the key unless the key is there; gives the index the key holds.
    template <typename KeyAt>
    qsizetype insert(std::string_view key, qsizetype index, KeyAt keyAt) {
        for (size_t s = slotOf(key);; s = (s + 1) & (m_slots.size() - 1)) {
            const qsizetype i = m_slots[s];
            if (i < 0) {
                m_slots[s] = index;
                return index;
            }
            if (keyAt(i) == key) return i;
        }
    }

    // Stores `index` in place of what the key holds. REQUIRES: the key is there.
    template <typename KeyAt>
    void replace(std::string_view key, qsizetype index, KeyAt keyAt) {
        for (size_t s = slotOf(key);; s = (s + 1) & (m_slots.size() - 1)) {
            if (keyAt(m_slots[s]) == key) {
                m_slots[s] = index;
                return;
            }
        }
    }

private:
    size_t slotOf(std::string_view key) const { return std::hash<std::string_view>{}(key) & (m_slots.size() - 1); }
    std::vector<qsizetype> m_slots;
};

constexpr size_t kPrintsPerPiece = 2048;

inline QString textOf(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

}  // namespace detail

// The same diff over the item box and the signature box as they are held (views of their keys
// and texts), for the catalogue write: `keyUtf8` gives an item's key as UTF-8, keys compare as
// the UTF-8 the boxes hold (the same as comparing their texts), and nothing is copied but the
// keys and texts of the entries to write or delete. A signature entry whose value is no text
// counts as missing, as in the signature map of the other form.
// On a worker (`onWorker`), the fingerprints are made by several threads side by side.
// `storedOrder` is the digest of the stored order (CatalogOrder.h), none when there is none.
template <typename Item, typename KeyFn, typename PrintFn, typename EncodeFn>
ItemDiff diffItemViews(const QList<Item> &fresh, KeyFn keyUtf8, PrintFn fingerprint, EncodeFn encode,
                       const tarn::EntryViews &signature, const tarn::EntryViews &box, bool onWorker = false,
                       std::optional<uint64_t> storedOrder = std::nullopt) {
    std::vector<std::pair<std::string_view, const Item *>> byKey;
    byKey.reserve(size_t(fresh.size()));
    detail::KeyPositions position(size_t(fresh.size()));
    auto freshKey = [&](qsizetype i) { return byKey[size_t(i)].first; };
    for (const Item &item : fresh) {
        const QByteArrayView k = keyUtf8(item);
        const std::string_view key(k.data(), size_t(k.size()));
        const qsizetype at = position.insert(key, qsizetype(byKey.size()), freshKey);
        if (at < qsizetype(byKey.size())) byKey[size_t(at)].second = &item;
        else byKey.emplace_back(key, &item);
    }

    ItemDiff diff;
    diff.total = qsizetype(byKey.size());
    std::vector<std::string_view> keys;
    keys.reserve(byKey.size());
    for (const auto &entry : byKey) keys.push_back(entry.first);
    if (storedOrder != orderDigest(keys)) diff.order = encodeOrder(keys);
    std::vector<bool> inBox(byKey.size(), false);
    for (size_t b = 0; b < box.size(); ++b) {
        const qsizetype at = position.find(box.key(b), freshKey);
        if (at >= 0) inBox[size_t(at)] = true;
        else diff.removedKeys.append(detail::textOf(box.key(b)));
    }
    detail::KeyPositions stored(signature.size());
    auto signatureKey = [&](qsizetype i) { return signature.key(size_t(i)); };
    for (size_t s = 0; s < signature.size(); ++s) {
        if (!signature.isText(s)) continue;
        // An int key and a text key of the same digits are one key of the map: the later wins.
        if (stored.insert(signature.key(s), qsizetype(s), signatureKey) != qsizetype(s)) {
            stored.replace(signature.key(s), qsizetype(s), signatureKey);
            continue;
        }
        if (position.find(signature.key(s), freshKey) < 0) diff.removedSignatureKeys.append(detail::textOf(signature.key(s)));
    }

    std::vector<QString> prints(byKey.size());
    auto printRange = [&](size_t begin) {
        for (size_t i = begin; i < std::min(begin + detail::kPrintsPerPiece, byKey.size()); ++i) prints[i] = fingerprint(*byKey[i].second);
    };
    const qsizetype pieces = qsizetype((byKey.size() + detail::kPrintsPerPiece - 1) / detail::kPrintsPerPiece);
    forEachPiece(pieces, onWorker ? pieceThreads() : 1, [&](qsizetype k) { printRange(size_t(k) * detail::kPrintsPerPiece); });

    for (size_t i = 0; i < byKey.size(); ++i) {
        const auto &[key, item] = byKey[i];
        QString print = std::move(prints[i]);
        if (inBox[i]) {
            const qsizetype s = stored.find(key, signatureKey);
            if (s >= 0) {
                const std::string_view text = signature.text(size_t(s));
                // Fingerprints are ASCII: equal texts have equal bytes, unit for unit.
                bool same = qsizetype(text.size()) == print.size();
                for (qsizetype u = 0; same && u < print.size(); ++u) same = char16_t(uint8_t(text[size_t(u)])) == print[u].unicode();
                if (same) continue;
            }
        }
        QString k = detail::textOf(key);
        if (inBox[i]) diff.changedKeys.insert(k);
        diff.toWrite.emplace_back(k, encode(*item));
        diff.signatures.emplace_back(std::move(k), print.toUtf8());
    }
    return diff;
}

}  // namespace brevlin
