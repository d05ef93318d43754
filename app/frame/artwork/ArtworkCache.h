#pragma once
// The process-wide artwork cache: posters, logos and thumbnails from the providers, kept on disk.
//
// - Folder: "brevlinArtworkCache" in the user's own cache folder (never a shared temporary
//   folder), created owner-only (0700). A folder that is a symbolic link is not used.
// - An entry older than 30 days is fetched again; at most 3000 entries are kept (the oldest go
//   first); at most 10 downloads run at once, and concurrent requests for one URL share one.
// - Only http and https URLs are fetched, through the one HTTP helper, each capped in size.
// - Measuring and clearing walk the folder without following symbolic links: a link inside it
//   is counted as nothing and removed as a link, its target untouched.
// UI thread only.

#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/core/Result.h"
#include "app/core/net/Http.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>

namespace brevlin {

struct ArtworkCacheConfig {
    QString key = QStringLiteral("brevlinArtworkCache");
    std::chrono::hours stalePeriod{24 * 30};
    int maxObjects = 3000;
    int concurrentDownloads = 10;
    qint64 maxImageBytes = 20 * 1024 * 1024;
    std::chrono::milliseconds downloadTimeout{30'000};
};

class ArtworkCache : public QObject {
    Q_OBJECT
public:
    // The folder of the cache with this key in the user's cache folder.
    static QString defaultFolder(const QString &key = QStringLiteral("brevlinArtworkCache"));

    ArtworkCache(QString folder, std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock = systemClock(),
                 ArtworkCacheConfig config = {});

    const QString &folder() const { return m_folder; }
    const ArtworkCacheConfig &config() const { return m_config; }

    // The image bytes: from disk while fresh, else downloaded and stored.
    QCoro::Task<Result<QByteArray>> fetch(QUrl url);
    // The bytes of every file below the folder; none when there is no folder or it cannot be read.
    std::optional<qint64> sizeBytes() const;
    // Removes every entry and file; fails with the path that could not be removed.
    virtual Result<Unit> clear();
    // The same two, with the folder walked on a worker thread (links are never followed).
    QCoro::Task<std::optional<qint64>> measureOffThread() const;
    virtual QCoro::Task<Result<Unit>> clearOffThread();
    // The walks themselves; they touch only the file system.
    static std::optional<qint64> folderSize(const QString &folder);
    static Result<Unit> emptyFolder(const QString &folder);

    int activeDownloads() const { return m_active; }

private:
    QCoro::Task<Result<QByteArray>> download(QUrl url, QString file);
    QCoro::Task<void> acquireSlot();
    void releaseSlot();
    bool ensureFolder();
    void loadIndex();
    void trim();
    QString fileFor(const QUrl &url) const;

    QString m_folder;
    std::shared_ptr<HttpClient> m_http;
    std::shared_ptr<Clock> m_clock;
    ArtworkCacheConfig m_config;
    std::map<QString, SharedTask<Result<QByteArray>>> m_inFlight;
    std::deque<Completion> m_waiting;
    int m_active = 0;
    std::optional<std::map<QString, int64_t>> m_index;  // file name -> stored at (micros since epoch)
};

// The size as the settings row shows it: "1023 B", "1.5 KB", "1.0 MB", "1.0 GB".
QString formatByteSize(qint64 bytes);

}  // namespace brevlin
