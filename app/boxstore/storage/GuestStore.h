#pragma once
// GuestStore: reads the guest envelope once from protected storage, keeps it in memory and
// applies every change to a private copy that is written back whole before it becomes the
// cached envelope.
//
// Every read and update runs through one queue, in call order, one at a time: an update sees the
// result of every earlier one, and no read sees a half-applied change. An operation that fails
// (storage unreadable or not writable, a malformed document, a mutator that throws) ends with
// its error for its own caller only; the queue moves on, and nothing is cached or written.
// Errors are exceptions here (GuestProfileFormatError, GuestStorageError, or the mutator's own);
// GuestDataService turns them into failure values.
//
// Times stamped by the store come from its clock in local time. UI thread only; one instance per
// process (registered in the ServiceLocator), which must outlive its queued operations.

#include "app/boxstore/storage/GuestEnvelope.h"
#include "app/core/SerialQueue.h"
#include "app/core/Clock.h"
#include "app/core/seams/ProtectedStorage.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace brevlin {

// Protected storage refused a read or a write of the envelope.
class GuestStorageError : public std::runtime_error {
public:
    explicit GuestStorageError(const ProtectedStorageError &error) : std::runtime_error(error.message.toStdString()) {}
};

class GuestStore {
public:
    static inline const QString kStorageKey = QStringLiteral("brevlin_guest_profile_v1");

    GuestStore(std::shared_ptr<ProtectedStorage> storage, std::shared_ptr<Clock> clock);

    // The reader gets the cached envelope itself and must not change it.
    template <typename R>
    QCoro::Task<R> read(std::function<R(const GuestEnvelope &)> reader) {
        auto turn = co_await m_queue.acquire();
        const GuestEnvelope *envelope = co_await loadEnvelope();
        co_return reader(*envelope);
    }

    // The mutator changes a private copy in place; the copy is written and cached only when the
    // mutator returns normally. Every update writes the whole document, changed or not.
    template <typename R>
    QCoro::Task<R> update(std::function<R(GuestEnvelope &)> mutator) {
        auto turn = co_await m_queue.acquire();
        const GuestEnvelope *current = co_await loadEnvelope();
        GuestEnvelope copy = GuestEnvelope::fromJson(current->toJson());
        if constexpr (std::is_void_v<R>) {
            mutator(copy);
            co_await persist(std::move(copy));
        } else {
            R result = mutator(copy);
            co_await persist(std::move(copy));
            co_return result;
        }
    }

    // "guest_<clock micros since 1970>_<counter>": distinct within the process even when the
    // clock does not move.
    QString newGuestId();
    DateTime now() const { return m_clock->now(); }

    // The envelope of the last completed operation, without waiting; none before the first read.
    const std::optional<GuestEnvelope> &cachedEnvelope() const { return m_cached; }

private:
    QCoro::Task<const GuestEnvelope *> loadEnvelope();
    QCoro::Task<void> persist(GuestEnvelope envelope);

    std::shared_ptr<ProtectedStorage> m_storage;
    std::shared_ptr<Clock> m_clock;
    SerialQueue m_queue;
    std::optional<GuestEnvelope> m_cached;
    quint64 m_counter = 0;
};

}  // namespace brevlin
