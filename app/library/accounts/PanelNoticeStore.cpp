/*
 * Remembers per account the local day of its last notice, by writing today's date key and later
 * comparing the stored one with the current day.
 */
#include "app/library/accounts/PanelNoticeStore.h"

namespace brevlin {

PanelNoticeStore::PanelNoticeStore(std::shared_ptr<ProtectedStorage> storage, std::shared_ptr<Clock> clock)
    : m_storage(std::move(storage)), m_clock(std::move(clock)) {}

QCoro::Task<std::optional<bool>> PanelNoticeStore::wasShownToday(QString accountKey) {
    const auto stored = co_await m_storage->read(kPrefix + accountKey);
    if (!stored) co_return std::nullopt;
    // No entry, or one from another day, gives false; nothing needs deleting at midnight.
    co_return stored.value() && *stored.value() == localDateKey(*m_clock);
}

QCoro::Task<bool> PanelNoticeStore::markShownToday(QString accountKey) {
    const auto written = co_await m_storage->write(kPrefix + accountKey, localDateKey(*m_clock));
    co_return written.isSuccess();
}

}  // namespace brevlin
