#pragma once
// HomeContentController: the active account's catalogue on the home route, one per route.
//
// Cached first: a cache holding any movie, series or channel is shown at once and a background
// sync runs behind it; only an empty cache waits for the source. The section home opens on, the
// movies, is shown before that (firstScreen) while the rest of the cache is still being read. Every load carries a generation;
// a result that arrives after a newer load or refresh began, or after close, changes nothing. A
// refresh never blanks the screen: its result is merged into what is shown, a failure keeps the
// catalogue. A manual refresh, and a failed background one, attach a notice with a fresh id.
//
// A source that never answers cannot hold the screen: each sync is given `sourceLimit` (longer
// than the source clients' own deadlines) and counts as failed with "error_connection_timeout"
// after it, so "refreshing" always ends with a notice.
//
// Threads: UI thread. Log lines go to the AppLogger with the tag "HomeContentController".

#include "app/browse/HomeContent.h"
#include "app/core/AppLogger.h"
#include "app/core/Async.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>

namespace brevlin {

class HomeContentController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(Kind kind READ kind NOTIFY stateChanged)
    Q_PROPERTY(QString errorKey READ errorKey NOTIFY stateChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY stateChanged)
public:
    enum class Kind { HomeInitial, HomeLoading, HomeLoaded, HomeError };
    Q_ENUM(Kind)

    static inline const QString kTag = QStringLiteral("HomeContentController");
    static inline const QString kStorageKey = QStringLiteral("home_error_secure_storage_unavailable");
    static constexpr std::chrono::seconds kSourceLimit{150};

    HomeContentController(std::shared_ptr<HomeCatalogueSource> source, std::shared_ptr<const AppLogger> logger,
                          std::chrono::milliseconds sourceLimit = kSourceLimit);

    const HomeContentState &state() const { return m_state; }
    Kind kind() const { return Kind(m_state.index()); }
    QString errorKey() const;
    bool refreshing() const;
    // The first screen of the load under way, until its state comes (null in any other case).
    const HomeFirstScreen *firstScreen() const { return m_firstScreen ? &*m_firstScreen : nullptr; }
    // Told by the page that shows the first screen once its tiles are on show: the rest of the
    // cache is read only then (or kFirstScreenHoldMs after the first screen at the latest), so
    // that reading it takes no cores from the first screen's sort, its tiles and their frames.
    void firstScreenShown();
    static constexpr int kFirstScreenHoldMs = 500;

    QCoro::Task<void> load();
    QCoro::Task<void> retryHomeLoad();
    QCoro::Task<void> refreshContent();
    Q_INVOKABLE void startLoad() { load(); }
    Q_INVOKABLE void startRetry() { retryHomeLoad(); }
    Q_INVOKABLE void startRefresh() { refreshContent(); }
    bool isLoadStale(quint64 generation) const { return m_closed || generation != m_generation; }
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

signals:
    void stateChanged();

private:
    QCoro::Task<void> refreshInBackground(IptvAccount account, quint64 generation);
    QCoro::Task<Result<CatalogSnapshot>> limited(QCoro::Task<Result<CatalogSnapshot>> task);
    void safeEmit(HomeContentState next);

    std::shared_ptr<HomeCatalogueSource> m_source;
    std::shared_ptr<const AppLogger> m_logger;
    std::chrono::milliseconds m_sourceLimit;
    quint64 m_generation = 0;
    int m_noticeCounter = 0;
    HomeContentState m_state = HomeInitial{};
    std::optional<HomeFirstScreen> m_firstScreen;
    Completion m_firstScreenOnShow;  // of the first screen being shown, for the rest of the read
    bool m_closed = false;
};

}  // namespace brevlin
