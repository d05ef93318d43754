/*
 * Fetches server information per account key and publishes it as one state value. A request passes
 * the source type, freshness and in-flight tests in turn before anything is sent, and only a
 * successful answer touches the time stamp and the state.
 */
#include "app/library/accounts/PanelInfoController.h"

#include <QPointer>

namespace brevlin {

PanelInfoController::PanelInfoController(std::shared_ptr<GetServerInfo> getServerInfo, std::shared_ptr<const AppLogger> logger,
                                         std::shared_ptr<Clock> clock, std::shared_ptr<PanelNoticeStore> noticeStore,
                                         QObject *parent)
    : QObject(parent),
      m_getServerInfo(std::move(getServerInfo)),
      m_noticeStore(std::move(noticeStore)),
      m_logger(std::move(logger)),
      m_clock(std::move(clock)) {}

QCoro::Task<void> PanelInfoController::loadPanelInfo(AccountCredentials credentials, bool force) {
    if (credentials.sourceType != AccountSourceType::xtream) co_return;
    const QString key = credentials.accountKey();
    if (!force) {
        const auto fetched = m_fetchedAt.find(key);
        const int64_t freshMicros = std::chrono::microseconds(kFreshFor).count();
        // The limit is 600,000,000 microseconds: an entry one microsecond younger is still fresh,
        // one of exactly that age is fetched again. The monotonic clock keeps changes of the wall
        // clock out of this.
        if (fetched != m_fetchedAt.end() && m_clock->monotonicMicros() - fetched->second < freshMicros &&
            m_state.byKey.contains(key))
            co_return;
    }
    // This holds for forced loads too: one that meets a running fetch of its key returns at once.
    if (!m_inFlight.insert(key).second) co_return;
    QPointer self(this);
    std::optional<Result<ServerInfo>> answer;
    try {
        answer.emplace(co_await m_getServerInfo->call(std::optional(credentials)));
    } catch (...) {
        // A fetch that throws counts as a failed one: nothing shown changes.
    }
    // The controller may have been destroyed during the wait, so no member may be touched before
    // this test.
    if (!self) co_return;
    // Released before the outcome is examined; otherwise a failed fetch would block its key for
    // good.
    m_inFlight.erase(key);
    if (m_closed || !answer || !answer->isSuccess()) co_return;
    // Set even when the answer equals the old one, so an unchanged entry counts as fresh again
    // although nothing is emitted.
    m_fetchedAt[key] = m_clock->monotonicMicros();
    PanelInfoState next = m_state;
    next.byKey[key] = answer->value();
    if (next == m_state) co_return;
    m_state = std::move(next);
    emit stateChanged();
}

}  // namespace brevlin
