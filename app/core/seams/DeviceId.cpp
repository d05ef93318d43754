/*
 * Reads the stored id or, when there is none, creates one and writes it before handing it out,
 * with overlapping callers waiting on one shared task.
 */
#include "app/core/seams/DeviceId.h"

#include <QUuid>

namespace brevlin {

QCoro::Task<Result<QString>> DeviceIdProvider::getDeviceId() {
    if (!m_pending.isValid()) {
        m_pending = SharedTask<Result<QString>>(readOrCreate());
        ++m_generation;
    }
    const auto pending = m_pending;
    // Suppose two callers wait on read 1 and it fails. The first clears m_pending, and a new call
    // may start read 2 before the second resumes; that one then finds 1 != 2 and leaves the newer
    // read in place.
    const int generation = m_generation;
    auto id = co_await pending.get();
    // Forget the failed read unless a newer one already took its place.
    if (!id.isSuccess() && generation == m_generation) m_pending = {};
    co_return id;
}

QCoro::Task<Result<QString>> DeviceIdProvider::readOrCreate() {
    auto stored = co_await m_storage->read(kStorageKey);
    // A failed read must end here: creating an id now could overwrite one that is already stored.
    if (!stored.isSuccess()) co_return resultFailure(QStringLiteral("Device id unavailable: ") + stored.failure().message);
    if (stored.value() && !stored.value()->isEmpty()) co_return resultSuccess(*stored.value());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto written = co_await m_storage->write(kStorageKey, id);
    if (!written.isSuccess()) co_return resultFailure(QStringLiteral("Device id unavailable: ") + written.failure().message);
    co_return resultSuccess(id);
}

}  // namespace brevlin
