#pragma once
// Protected storage whose every call answers within a time limit: a call that does not finish in
// time fails as unavailable (the system store may hang when no keyring service answers), and
// from then on every call fails at once, so a hanging store costs the start-up one time limit,
// not one per call. A store that was only slow (a busy start-up, a keyring waking up) answers
// the late call in the end, and from that answer on it is used again. The frame's stores go
// through it.

#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/seams/ProtectedStorage.h"

#include <QElapsedTimer>
#include <chrono>
#include <memory>

namespace brevlin {

class BoundedProtectedStorage final : public ProtectedStorage {
public:
    BoundedProtectedStorage(std::shared_ptr<ProtectedStorage> inner, std::chrono::milliseconds limit)
        : m_inner(std::move(inner)), m_limit(limit) {}

    QCoro::Task<StorageResult<std::optional<QString>>> read(QString key) override {
        if (*m_gaveUp) return failNow<std::optional<QString>>();
        return bound(m_inner->read(std::move(key)), m_limit);
    }
    QCoro::Task<StorageResult<Unit>> write(QString key, QString value) override {
        if (*m_gaveUp) return failNow<Unit>();
        return bound(m_inner->write(std::move(key), std::move(value)), m_limit);
    }
    QCoro::Task<StorageResult<Unit>> remove(QString key) override {
        if (*m_gaveUp) return failNow<Unit>();
        return bound(m_inner->remove(std::move(key)), m_limit);
    }

private:
    template <typename T>
    static QCoro::Task<StorageResult<T>> failNow() {
        co_return StorageResult<T>::failure(timedOut());
    }
    static ProtectedStorageError timedOut() {
        ProtectedStorageError error;
        error.message = QStringLiteral("Protected storage did not answer in time");
        error.kind = ProtectedStorageErrorKind::unavailable;
        return error;
    }
    template <typename T>
    QCoro::Task<StorageResult<T>> bound(QCoro::Task<StorageResult<T>> call, std::chrono::milliseconds limit) {
        auto gaveUp = m_gaveUp;
        if (*gaveUp) co_return StorageResult<T>::failure(timedOut());
        auto answer = co_await withTimeout(answered(std::move(call), gaveUp), limit);
        if (!answer) {
            *gaveUp = true;
            co_return StorageResult<T>::failure(timedOut());
        }
        co_return std::move(*answer);
    }
    template <typename T>
    static QCoro::Task<StorageResult<T>> answered(QCoro::Task<StorageResult<T>> call, std::shared_ptr<bool> gaveUp) {
        QElapsedTimer waited;
        waited.start();
        auto result = co_await call;
        if (*gaveUp)
            logError(QStringLiteral("Protected storage answered after %1 ms, past its time limit; it is used again").arg(waited.elapsed()),
                     QStringLiteral("ProtectedStorage"));
        *gaveUp = false;
        co_return result;
    }
    std::shared_ptr<ProtectedStorage> m_inner;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<bool> m_gaveUp = std::make_shared<bool>(false);
};

}  // namespace brevlin
