#pragma once
// PreferenceStore<T>: typed values of one kind in a protected box named after the record
// ("RecentSearches", "PlayerSettings", "TrackChoice", "AnalyticsProfile", "ThemePrefs"). Most
// keep one value under the default key, the box name followed by "-11ffbf9b510648da".
//
// The box is opened at first use and kept in the map that all preference stores share; a
// fallback box (the box key is unavailable) is never kept, so every later call asks the storage
// service again and moves to the encrypted box as soon as the key can be read. Values are kept
// as BoxValueCodec says. Errors of opening, reading (a stored value that does not decode) and
// writing propagate as exceptions; callers turn them into their own failures. A missing value is
// none, not an error. UI thread only.

#include "app/boxstore/storage/BoxStorageService.h"
#include "app/boxstore/storage/BoxValueCodec.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace brevlin {

template <typename T>
class PreferenceStore {
public:
    static inline const QString kDefaultKeySuffix = QStringLiteral("-11ffbf9b510648da");

    // `locator` gives the JSON-map factory of a record type; it must outlive the store.
    PreferenceStore(QString boxName, std::shared_ptr<BoxStorageService> service, ServiceLocator &locator)
        : m_boxName(std::move(boxName)), m_service(std::move(service)), m_locator(locator) {}

    const QString &boxName() const { return m_boxName; }
    QString defaultKey() const { return m_boxName + kDefaultKeySuffix; }

    QCoro::Task<std::optional<T>> read(QString key) {
        BoxPtr box = co_await openBox();
        auto stored = box->get(tarn::TarnKey(key));
        if (!stored) co_return std::nullopt;
        co_return BoxValueCodec<T>::decode(*stored, m_locator);
    }
    // One frame under the key.
    QCoro::Task<void> write(QString key, T value) {
        BoxPtr box = co_await openBox();
        co_await box->put(tarn::TarnKey(key), BoxValueCodec<T>::encode(value));
    }
    QCoro::Task<std::optional<T>> load() { return read(defaultKey()); }
    QCoro::Task<void> save(T value) { return write(defaultKey(), std::move(value)); }

private:
    QCoro::Task<BoxPtr> openBox() {
        auto &boxes = m_service->preferenceBoxes();
        if (BoxPtr open = boxes.openOne(m_boxName)) co_return open;
        BoxPtr box = co_await m_service->openProtectedBox(m_boxName);
        if (!m_service->isFallbackBox(box)) boxes.keep(m_boxName, box);
        co_return box;
    }

    const QString m_boxName;
    const std::shared_ptr<BoxStorageService> m_service;
    ServiceLocator &m_locator;
};

}  // namespace brevlin
