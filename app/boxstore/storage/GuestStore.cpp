/*
 * Loads, caches and writes the envelope behind GuestStore's read and update. Both hold a queue
 * turn around loadEnvelope and persist, which take none themselves.
 */
#include "app/boxstore/storage/GuestStore.h"

namespace brevlin {

GuestStore::GuestStore(std::shared_ptr<ProtectedStorage> storage, std::shared_ptr<Clock> clock)
    : m_storage(std::move(storage)), m_clock(std::move(clock)) {}

QString GuestStore::newGuestId() {
    return QStringLiteral("guest_%1_%2").arg(m_clock->now().microsSinceEpoch()).arg(++m_counter);
}

QCoro::Task<const GuestEnvelope *> GuestStore::loadEnvelope() {
    // Points into m_cached, which a later persist overwrites, so use it only within the current
    // turn.
    if (m_cached) co_return &*m_cached;
    auto stored = co_await m_storage->read(kStorageKey);
    if (stored.isFailure()) throw GuestStorageError(stored.failure());
    GuestEnvelope envelope = GuestEnvelope::empty();
    // Absent or empty text gives an empty envelope, which is cached but not written until the
    // first update.
    if (stored.value() && !stored.value()->isEmpty()) {
        auto json = parseJson(stored.value()->toUtf8());
        if (!json) throw GuestProfileFormatError("Invalid guest profile: not JSON");
        envelope = GuestEnvelope::fromJson(*json);
    }
    m_cached = std::move(envelope);
    co_return &*m_cached;
}

QCoro::Task<void> GuestStore::persist(GuestEnvelope envelope) {
    auto written = co_await m_storage->write(kStorageKey, QString::fromUtf8(toJsonBytes(envelope.toJson())));
    if (written.isFailure()) throw GuestStorageError(written.failure());
    m_cached = std::move(envelope);
}

}  // namespace brevlin
