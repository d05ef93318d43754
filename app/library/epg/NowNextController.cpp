/*
 * Keeps the now/next entries of channels by stream key and fetches them through a scheduler. A
 * request becomes a task, fetchNowNext marks the key pending and asks for the guide, and store
 * writes the entry and clears the mark. State changes go through safeEmit, which replaces the
 * whole state and signals once. The generation number ties a fetch to the state it began with:
 * reset and close raise it, so late answers are dropped.
 */
#include "app/library/epg/NowNextController.h"

#include "app/library/epg/GuideTimes.h"

#include <QPointer>
#include <algorithm>

namespace brevlin {

NowNextController::NowNextController(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_scheduler(m_services.clock, m_services.scheduler),
      m_minuteClock(m_services.clock) {}

NowNextController::~NowNextController() { close(); }

void NowNextController::requestNowNext(const QString &epgChannelId, const QString &channelName, const QString &streamKey,
                                       bool background) {
    if (streamKey.isEmpty() || m_closed) return;
    if (auto it = m_state.entries.constFind(streamKey); it != m_state.entries.cend()) {
        const int64_t age = it->fetchedAt.microsTo(m_services.clock->now());
        // An entry without a guide counts as well, so a failed fetch is not repeated until its age
        // reaches the limit.
        if (age < kRefetchAfterSeconds * DateTime::kMicrosPerSecond) return;
    }
    // Pending covers fetches that have begun; a task still waiting in the scheduler is not marked
    // yet.
    if (m_state.pending.contains(streamKey)) return;
    // The task may run after the controller is destroyed, so it holds a guarded pointer, not
    // `this`.
    QPointer<NowNextController> self(this);
    EpgNowNextScheduler::Task task = [self, epgChannelId, channelName, streamKey]() -> QCoro::Task<void> {
        if (!self) co_return;
        auto fetch = self->fetchNowNext(epgChannelId, channelName, streamKey);
        co_await std::move(fetch);
    };
    if (background) m_scheduler.enqueueBackground(streamKey, std::move(task));
    else m_scheduler.enqueuePriority(streamKey, std::move(task));
}

void NowNextController::cancelBackground(const QString &streamKey) { m_scheduler.cancelBackground(streamKey); }

void NowNextController::reset() {
    if (m_closed) return;
    // Raised before the state is cleared, so a running fetch cannot put an entry of the old state
    // into the new one.
    m_generation += 1;
    safeEmit(NowNextState{});
}

void NowNextController::close() {
    if (m_closed) return;
    // Set first, so nothing is emitted from here on; a second call, as from the destructor, does
    // nothing.
    m_closed = true;
    m_generation += 1;
    m_scheduler.dispose();
}

std::optional<NowNextEntry> NowNextController::entry(const QString &streamKey) const {
    auto it = m_state.entries.constFind(streamKey);
    if (it == m_state.entries.cend()) return std::nullopt;
    return *it;
}

QCoro::Task<void> NowNextController::fetchNowNext(QString epgChannelId, QString channelName, QString streamKey) {
    // Taken when the task starts, not when it was requested, and compared again after each await.
    const quint64 g = m_generation;
    if (!isCurrent(g)) co_return;
    NowNextState marked = m_state;
    marked.pending.insert(streamKey);
    safeEmit(std::move(marked));

    QPointer<NowNextController> self(this);
    auto services = m_services;  // the controller may go while this waits
    std::optional<EpgData> guide;
    try {
        auto active = services.loadActiveAccount->call();
        const Result<ActiveAccount> account = co_await std::move(active);
        // Leaving without clearing the pending mark is fine here: reset has already emptied the
        // state.
        if (!self || !self->isCurrent(g)) co_return;
        if (account.isSuccess() && account.value().account) {
            EpgRequest request{account.value().account->credentials, EpgChannelRef::of(streamKey, epgChannelId, channelName)};
            auto ask = services.epgForChannel->call(std::move(request));
            Result<EpgData> result = co_await std::move(ask);
            if (!self || !self->isCurrent(g)) co_return;
            if (result.isSuccess()) guide = std::move(result).value();
        }
    } catch (...) {
        services.logger->logError(QStringLiteral("EPG now/next failed: ") + errorText(std::current_exception()), kTag);
        guide.reset();
    }
    // Failures and a missing account are stored too, with no guide, which also takes the key out
    // of pending.
    if (self) self->store(streamKey, guide, g);
}

void NowNextController::store(const QString &streamKey, const std::optional<EpgData> &guide, quint64 generation) {
    if (!isCurrent(generation)) return;
    const DateTime now = m_services.clock->now();
    NowNextEntry entry{std::nullopt, std::nullopt, now, guide.has_value(),
                       guide ? pruneOldNowNext(guide->programs, now) : QList<EpgProgram>{}};
    // The list is sorted by start and pruned, so each start is set. At 20:10, with programmes at
    // 19:30-20:30, 20:00-21:00 and 21:00-22:00, the first becomes current, the second is passed
    // over because it has already begun, and the third becomes next.
    for (const EpgProgram &p : entry.programmes) {
        if (!entry.current && isProgrammeOn(p, now)) {
            entry.current = p;
            continue;
        }
        if (!p.startTime->isBefore(now)) {
            entry.next = p;
            break;
        }
    }

    NowNextState next = m_state;
    next.entries.insert(streamKey, std::move(entry));
    // Drops the entries fetched longest ago until the limit holds again. The key just stored is
    // left out of the candidates, so it cannot be evicted by its own insert.
    if (next.entries.size() > kMaxEntries) {
        std::vector<std::pair<DateTime, QString>> byAge;
        for (auto it = next.entries.cbegin(); it != next.entries.cend(); ++it)
            if (it.key() != streamKey) byAge.emplace_back(it->fetchedAt, it.key());
        std::sort(byAge.begin(), byAge.end(), [](const auto &a, const auto &b) { return a.first.isBefore(b.first); });
        const qsizetype excess = next.entries.size() - kMaxEntries;
        for (qsizetype i = 0; i < excess && i < qsizetype(byAge.size()); ++i) next.entries.remove(byAge[size_t(i)].second);
    }
    // Cleared in the same state as the new entry, so observers get one signal and never see the
    // key neither pending nor stored.
    next.pending.remove(streamKey);
    safeEmit(std::move(next));
}

void NowNextController::safeEmit(NowNextState next) {
    // An equal state is not announced, which spares the bound rows a needless update.
    if (m_closed || next == m_state) return;
    m_state = std::move(next);
    emit stateChanged();
}

}  // namespace brevlin
