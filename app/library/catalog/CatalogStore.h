#pragma once
// One kind of catalogue record kept in one encrypted box per scope (an account key, or an
// account key and a list kind): the box "<record name>_<safe scope>". Every store of the cache
// shares one map of open boxes, so a box is opened once per process and reused.
//
// Without the box key the storage service hands out a memory-only fallback box. Such a box is
// used for the call but never kept (the next call tries the real box again), and every write
// into it says so: its outcome is `memoryOnly`, so nothing is passed off as saved that will be
// gone at the next start. UI thread only.

#include "app/boxstore/storage/BoxStorageService.h"
#include "app/library/catalog/ItemDiff.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace brevlin {

enum class StoreWrite { saved, memoryOnly };

struct StoreBox {
    BoxPtr box;
    bool memoryOnly = false;
    StoreWrite outcome() const { return memoryOnly ? StoreWrite::memoryOnly : StoreWrite::saved; }
};

class CatalogStore {
public:
    CatalogStore(QString recordName, std::shared_ptr<BoxStorageService> service, std::shared_ptr<OpenBoxes> boxes);

    const QString &recordName() const { return m_recordName; }
    QString boxName(const QString &scope) const;

    // The observer sees the entries of a box file that this call opens (tarn::OpeningObserver).
    QCoro::Task<StoreBox> openStoreBox(QString scope, std::shared_ptr<tarn::OpeningObserver> observer = nullptr);
    // In the box's key order.
    QCoro::Task<QStringList> storeKeys(QString scope);
    // The text values as their UTF-8 bytes, in key order; other values are left out.
    QCoro::Task<std::vector<QByteArray>> storeValues(QString scope);
    // Keys and texts as views of the box's own bytes, for reading without a copy.
    QCoro::Task<tarn::EntryViews> storeEntryViews(QString scope);
    QCoro::Task<std::optional<QString>> readStoreEntry(QString scope, QString key);
    QCoro::Task<QMap<QString, QString>> readAllStoreEntries(QString scope);
    // One batch; nothing when there are no entries.
    QCoro::Task<StoreWrite> putStoreEntries(QString scope, KeyedTexts entries);
    QCoro::Task<StoreWrite> deleteStoreEntries(QString scope, QStringList keys);
    QCoro::Task<StoreWrite> clearStoreBox(QString scope);

private:
    const QString m_recordName;
    const std::shared_ptr<BoxStorageService> m_service;
    const std::shared_ptr<OpenBoxes> m_boxes;
};

}  // namespace brevlin
