/*
 * Keeps the values in a map; each operation first asks failure() and touches the map only when no
 * failure is set.
 */
#include "app/core/seams/ProtectedStorage.h"

namespace brevlin {

// The error is built from m_failure at each call, so failWith takes effect from the next operation
// and failWith(std::nullopt) ends it, with the values stored earlier still there.
std::optional<ProtectedStorageError> MemoryProtectedStorage::failure() const {
    if (!m_failure) return std::nullopt;
    return ProtectedStorageError{{QStringLiteral("Protected storage is unavailable")}, *m_failure};
}

QCoro::Task<StorageResult<std::optional<QString>>> MemoryProtectedStorage::read(QString key) {
    // Counted before the failure check, so readCount() includes reads that fail.
    ++m_reads;
    if (auto f = failure()) co_return StorageResult<std::optional<QString>>::failure(*f);
    auto it = m_values.find(key);
    // A missing key is a success without a value, while a stored empty string comes back as a
    // value.
    co_return StorageResult<std::optional<QString>>::success(it == m_values.end() ? std::nullopt
                                                                                   : std::optional<QString>(it->second));
}

QCoro::Task<StorageResult<Unit>> MemoryProtectedStorage::write(QString key, QString value) {
    if (auto f = failure()) co_return StorageResult<Unit>::failure(*f);
    m_values[key] = value;
    co_return StorageResult<Unit>::success(Unit{});
}

QCoro::Task<StorageResult<Unit>> MemoryProtectedStorage::remove(QString key) {
    if (auto f = failure()) co_return StorageResult<Unit>::failure(*f);
    m_values.erase(key);
    co_return StorageResult<Unit>::success(Unit{});
}

}  // namespace brevlin
