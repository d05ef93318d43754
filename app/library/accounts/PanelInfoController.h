#pragma once
// The line information of every Xtream account the account page shows: the panel's ServerInfo
// under the account's key, fetched at most once per 600 s per key (unless forced) and never twice
// at the same time. Playlist and portal accounts are ignored. A failed fetch emits nothing and
// keeps the last good entry; entries are replaced, never removed. Process-wide; UI thread only;
// after close() results are dropped. It holds the home screen's PanelNoticeStore, which only the
// home screen reads.
#include "app/core/Clock.h"
#include "app/library/accounts/AccountUseCases.h"
#include "app/library/accounts/PanelNoticeStore.h"
#include <QObject>
#include <chrono>
#include <map>
#include <set>

namespace brevlin {

struct PanelInfoState {
    std::map<QString, ServerInfo> byKey;
    bool operator==(const PanelInfoState &) const = default;
};

class PanelInfoController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kFreshFor{600};

    PanelInfoController(std::shared_ptr<GetServerInfo> getServerInfo, std::shared_ptr<const AppLogger> logger,
                        std::shared_ptr<Clock> clock = systemClock(), std::shared_ptr<PanelNoticeStore> noticeStore = nullptr,
                        QObject *parent = nullptr);

    const PanelInfoState &state() const { return m_state; }
    // None when the controller was built without one.
    const std::shared_ptr<PanelNoticeStore> &noticeStore() const { return m_noticeStore; }
    QCoro::Task<void> loadPanelInfo(AccountCredentials credentials, bool force = false);
    void close() { m_closed = true; }

signals:
    void stateChanged();

private:
    std::shared_ptr<GetServerInfo> m_getServerInfo;
    std::shared_ptr<PanelNoticeStore> m_noticeStore;
    std::shared_ptr<const AppLogger> m_logger;
    std::shared_ptr<Clock> m_clock;
    PanelInfoState m_state;
    std::set<QString> m_inFlight;
    std::map<QString, int64_t> m_fetchedAt;  // monotonic micros
    bool m_closed = false;
};

}  // namespace brevlin
