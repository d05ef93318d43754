#pragma once
// The installation's identifier: a random version-4 UUID kept in protected storage under
// "brevlin_device_id". The device-access checks and play-on-TV send it with every call, so all
// callers share one read for the life of the process; a failed read is forgotten and the next
// call reads again.

#include "app/core/Async.h"
#include "app/core/Result.h"
#include "app/core/seams/ProtectedStorage.h"

#include <memory>

namespace brevlin {

class DeviceIdProvider {
public:
    static inline const QString kStorageKey = QStringLiteral("brevlin_device_id");

    explicit DeviceIdProvider(std::shared_ptr<ProtectedStorage> storage) : m_storage(std::move(storage)) {}
    virtual ~DeviceIdProvider() = default;

    virtual QCoro::Task<Result<QString>> getDeviceId();

protected:
    DeviceIdProvider() = default;

private:
    QCoro::Task<Result<QString>> readOrCreate();

    std::shared_ptr<ProtectedStorage> m_storage;
    SharedTask<Result<QString>> m_pending;
    int m_generation = 0;
};

}  // namespace brevlin
