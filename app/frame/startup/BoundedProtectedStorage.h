#pragma once
// Protected storage whose every call answers within a time limit: a call that does not finish in
// time fails as unavailable (the system store may hang when no keyring service answers). The
// frame's stores read through it, so protected storage can never hold the first screen back.

#include "app/frame/Async.h"
#include "platform/storage/ProtectedStorage.h"

#include <chrono>
#include <memory>

namespace brevlin {

class BoundedProtectedStorage final : public ProtectedStorage {
public:
    BoundedProtectedStorage(std::shared_ptr<ProtectedStorage> inner, std::chrono::milliseconds limit)
        : m_inner(std::move(inner)), m_limit(limit) {}

    QCoro::Task<StorageResult<std::optional<QString>>> read(QString key) override {
        return bound(m_inner->read(std::move(key)), m_limit);
    }
    QCoro::Task<StorageResult<Unit>> write(QString key, QString value) override {
        return bound(m_inner->write(std::move(key), std::move(value)), m_limit);
    }
    QCoro::Task<StorageResult<Unit>> remove(QString key) override { return bound(m_inner->remove(std::move(key)), m_limit); }

private:
    template <typename T>
    static QCoro::Task<StorageResult<T>> bound(QCoro::Task<StorageResult<T>> call, std::chrono::milliseconds limit) {
        auto answer = co_await withTimeout(std::move(call), limit);
        if (!answer) {
            ProtectedStorageError error;
            error.message = QStringLiteral("Protected storage did not answer in time");
            error.kind = ProtectedStorageErrorKind::unavailable;
            co_return StorageResult<T>::failure(error);
        }
        co_return std::move(*answer);
    }
    std::shared_ptr<ProtectedStorage> m_inner;
    std::chrono::milliseconds m_limit;
};

}  // namespace brevlin
