/*
 * Reads and writes the encrypted box that belongs to a scope. Each operation first goes through
 * openStoreBox, which takes the box from the shared map of open boxes or has the storage service
 * open it, and then works on that box alone. Writes end in the StoreBox's outcome, which carries
 * the memory-only flag from the opening to the caller. Arguments are taken by value because the
 * coroutines may suspend while they still need them.
 */
#include "app/library/catalog/CatalogStore.h"

#include "app/boxstore/storage/BoxNames.h"
#include "app/core/Utf8.h"

namespace brevlin {

CatalogStore::CatalogStore(QString recordName, std::shared_ptr<BoxStorageService> service,
                           std::shared_ptr<OpenBoxes> boxes)
    : m_recordName(std::move(recordName)), m_service(std::move(service)), m_boxes(std::move(boxes)) {}

QString CatalogStore::boxName(const QString &scope) const { return scopedBoxName(m_recordName, scope); }

QCoro::Task<StoreBox> CatalogStore::openStoreBox(QString scope, std::shared_ptr<tarn::OpeningObserver> observer) {
    const QString name = boxName(scope);
    // A box that is already open is returned without calling the service, so the observer sees
    // nothing in that case.
    if (BoxPtr open = m_boxes->openOne(name)) co_return StoreBox{open, false};
    BoxPtr box = co_await m_service->openProtectedBox(name, std::move(observer));
    // Returns before keep: a fallback box in the map would be found by the next call and reported
    // there as not memory-only.
    if (m_service->isFallbackBox(box)) co_return StoreBox{box, true};
    m_boxes->keep(name, box);
    co_return StoreBox{box, false};
}

QCoro::Task<QStringList> CatalogStore::storeKeys(QString scope) {
    auto opened = co_await openStoreBox(scope);
    QStringList keys;
    const auto all = opened.box->keys();
    keys.reserve(qsizetype(all.size()));
    for (const auto &k : all) keys.append(k.toString());
    co_return keys;
}

QCoro::Task<std::vector<QByteArray>> CatalogStore::storeValues(QString scope) {
    auto opened = co_await openStoreBox(scope);
    std::vector<QByteArray> out;
    const auto values = opened.box->values();
    out.reserve(values.size());
    // Skipping the other kinds can make the result shorter than the list from storeKeys, so the
    // two must not be paired by index.
    for (const auto &v : values)
        if (v.kind() == tarn::TarnValueKind::text) out.push_back(v.textUtf8());
    co_return out;
}

QCoro::Task<tarn::EntryViews> CatalogStore::storeEntryViews(QString scope) {
    auto opened = co_await openStoreBox(scope);
    co_return opened.box->entryViews();
}

QCoro::Task<std::optional<QString>> CatalogStore::readStoreEntry(QString scope, QString key) {
    auto opened = co_await openStoreBox(scope);
    auto v = opened.box->get(tarn::TarnKey(key));
    // A missing key and a value that is not text give the same answer, nullopt.
    if (!v || v->kind() != tarn::TarnValueKind::text) co_return std::nullopt;
    co_return v->toText();
}

QCoro::Task<QMap<QString, QString>> CatalogStore::readAllStoreEntries(QString scope) {
    auto opened = co_await openStoreBox(scope);
    QMap<QString, QString> out;
    // Keys and values come in the same key order: one pass, each appended at the end.
    const auto keys = opened.box->keys();
    const auto values = opened.box->values();
    // The end position is a hint that spares the search while keys arrive in ascending order; it
    // does not affect what is stored. The loop stops at the shorter of the two lists.
    for (size_t i = 0; i < keys.size() && i < values.size(); ++i)
        if (values[i].kind() == tarn::TarnValueKind::text) out.insert(out.constEnd(), keys[i].toString(), values[i].toText());
    co_return out;
}

QCoro::Task<StoreWrite> CatalogStore::putStoreEntries(QString scope, KeyedTexts entries) {
    auto opened = co_await openStoreBox(scope);
    // Comes after the opening, so even an empty batch reports whether the scope's box is
    // memory-only.
    if (entries.empty()) co_return opened.outcome();
    tarn::BoxEntries batch;
    batch.reserve(entries.size());
    for (auto &[k, v] : entries) {
        // The box refuses to read back malformed UTF-8: such a text is stored mended, as U+FFFD.
        const bool valid = isValidUtf8(v.constData(), v.size());
        // Valid bytes are moved in without a conversion. Otherwise the detour through QString
        // replaces what cannot be decoded: a lone byte FF is stored as EF BF BD.
        batch.emplace_back(tarn::TarnKey(std::move(k)), valid ? tarn::TarnValue::fromUtf8(std::move(v)) : tarn::TarnValue(QString::fromUtf8(v)));
    }
    co_await opened.box->putAll(std::move(batch));
    co_return opened.outcome();
}

QCoro::Task<StoreWrite> CatalogStore::deleteStoreEntries(QString scope, QStringList keys) {
    auto opened = co_await openStoreBox(scope);
    std::vector<tarn::TarnKey> batch;
    batch.reserve(size_t(keys.size()));
    for (auto &k : keys) batch.emplace_back(std::move(k));
    // With no keys the box is left alone, and the outcome still comes from the box that was
    // opened.
    if (!batch.empty()) co_await opened.box->deleteAll(std::move(batch));
    co_return opened.outcome();
}

QCoro::Task<StoreWrite> CatalogStore::clearStoreBox(QString scope) {
    auto opened = co_await openStoreBox(scope);
    co_await opened.box->clear();
    co_return opened.outcome();
}

}  // namespace brevlin
