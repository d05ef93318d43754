#pragma once
// Protected storage whose reads never answer in any useful time, like a keyring service that
// does not respond; writes and removals succeed at once.

#include "app/core/seams/ProtectedStorage.h"

#include <QCoro/QCoroTimer>
#include <chrono>

namespace brevlin::test {

class SilentProtectedStorage final : public ProtectedStorage {
public:
    QCoro::Task<StorageResult<std::optional<QString>>> read(QString) override {
        co_await QCoro::sleepFor(std::chrono::seconds(30));
        co_return StorageResult<std::optional<QString>>::success(std::nullopt);
    }
    QCoro::Task<StorageResult<Unit>> write(QString, QString) override { co_return StorageResult<Unit>::success(Unit{}); }
    QCoro::Task<StorageResult<Unit>> remove(QString) override { co_return StorageResult<Unit>::success(Unit{}); }
};

}  // namespace brevlin::test
