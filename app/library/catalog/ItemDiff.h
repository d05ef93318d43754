#pragma once
// What one list write has to do: compare a fresh list with the keys in its item box and the
// stored list signature (key to fingerprint), and give the records to write (new and changed
// items only, encoded), their fingerprints, and the keys to delete from both boxes.

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace brevlin {

using KeyedTexts = std::vector<std::pair<QString, QString>>;

struct ItemDiff {
    KeyedTexts toWrite;      // key to encoded cached record, in the fresh list's order
    KeyedTexts signatures;   // key to fingerprint of every written item
    QSet<QString> changedKeys;  // written keys that the item box already held
    QStringList removedKeys;    // item box keys, in box order, the fresh list lacks
    QStringList removedSignatureKeys;
    qsizetype total = 0;        // distinct keys of the fresh list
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
    for (const auto &[k, item] : byKey) {
        QString print = fingerprint(*item);
        const bool present = inBox.contains(k);
        if (present) {
            auto stored = signature.constFind(k);
            if (stored != signature.constEnd() && *stored == print) continue;
            diff.changedKeys.insert(k);
        }
        diff.toWrite.emplace_back(k, encode(*item));
        diff.signatures.emplace_back(k, std::move(print));
    }
    for (const QString &k : boxKeys)
        if (!position.contains(k)) diff.removedKeys.append(k);
    for (auto it = signature.keyBegin(); it != signature.keyEnd(); ++it)
        if (!position.contains(*it)) diff.removedSignatureKeys.append(*it);
    return diff;
}

}  // namespace brevlin
