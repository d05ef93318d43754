#pragma once
// Protected storage: a small asynchronous key/value store for secrets (the box key, sessions,
// identities), kept by the operating system (Secret Service here, the credential store on
// Windows). A read tells three outcomes apart: a value, a real "not found" (success with none),
// and a failure (the store is unavailable, or another error). Only a real "not found" counts as
// absent; callers must never treat a failure as absence. UI thread only.

#include "app/core/Result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <map>
#include <optional>

namespace brevlin {

enum class ProtectedStorageErrorKind { unavailable, other };

struct ProtectedStorageError : Failure {
    ProtectedStorageErrorKind kind = ProtectedStorageErrorKind::other;
    bool operator==(const ProtectedStorageError &) const = default;
};

template <typename T>
using StorageResult = Result<T, ProtectedStorageError>;

class ProtectedStorage {
public:
    virtual ~ProtectedStorage() = default;
    virtual QCoro::Task<StorageResult<std::optional<QString>>> read(QString key) = 0;
    virtual QCoro::Task<StorageResult<Unit>> write(QString key, QString value) = 0;
    // Removing a key that is not there succeeds.
    virtual QCoro::Task<StorageResult<Unit>> remove(QString key) = 0;
};

// Keeps values in memory for the run: the store of tests, and the program's stand-in while the
// real store is unavailable. `failWith` makes every call fail (tests of unavailable storage).
class MemoryProtectedStorage final : public ProtectedStorage {
public:
    QCoro::Task<StorageResult<std::optional<QString>>> read(QString key) override;
    QCoro::Task<StorageResult<Unit>> write(QString key, QString value) override;
    QCoro::Task<StorageResult<Unit>> remove(QString key) override;

    void failWith(std::optional<ProtectedStorageErrorKind> kind) { m_failure = kind; }
    const std::map<QString, QString> &values() const { return m_values; }
    int readCount() const { return m_reads; }

private:
    std::optional<ProtectedStorageError> failure() const;
    std::map<QString, QString> m_values;
    std::optional<ProtectedStorageErrorKind> m_failure;
    int m_reads = 0;
};

}  // namespace brevlin
