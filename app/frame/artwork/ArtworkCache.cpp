/*
 * Fetches artwork over HTTP and keeps the images as files in an owner-only folder. fetch answers
 * from disk while a file is fresh; otherwise it joins or starts the one download for that URL.
 * Downloads share a limited number of slots, then write the file, update the index and trim the
 * oldest entries. The index, the in-flight map and the slot count have no lock and stay on the
 * object's thread; only static folder walks go to a worker. When the folder cannot be used, the
 * downloaded bytes are still returned.
 */
#include "app/frame/artwork/ArtworkCache.h"

#include "app/core/Async.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace brevlin {

namespace {

// A folder needs the execute bit for its files to be reached; the image files get read and write
// only.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Makes the folder (and a missing parent) owner-only; false for a folder that is a link.
bool makeOwnerOnlyFolder(const QString &path) {
    const QFileInfo info(path);
    if (info.isSymLink()) return false;
    if (!info.exists()) {
        const QString parent = info.absolutePath();
        if (!QFileInfo::exists(parent) && !QDir().mkpath(parent)) return false;
        // mkdir also fails when the folder has appeared since the check above, so the path is
        // looked at afresh and accepted if it is a real folder.
        if (!QDir().mkdir(path, kOwnerOnly)) return QFileInfo(path).isDir() && !QFileInfo(path).isSymLink();
        return true;
    }
    if (!info.isDir()) return false;
    QFile::setPermissions(path, kOwnerOnly);
    return true;
}

// Removes everything below `path` without following links; the first path that resists is kept.
bool removeContents(const QString &path, QString *failed) {
    const QDir dir(path);
    // Hidden and system entries are listed too, since one left behind would make the rmdir of its
    // folder fail.
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        const QString p = e.absoluteFilePath();
        bool ok;
        if (e.isSymLink() || !e.isDir()) ok = QFile::remove(p);  // a link goes as a link
        else ok = removeContents(p, failed) && QDir().rmdir(p);
        if (!ok) {
            // The innermost call sets the path first, and the outer calls keep it as the recursion
            // unwinds.
            if (failed->isEmpty()) *failed = p;
            return false;
        }
    }
    return true;
}

}  // namespace

QString formatByteSize(qint64 bytes) {
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    static const char *units[] = {" KB", " MB", " GB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // Stops at GB, so larger sizes stay in that unit: 1536 bytes give "1.5 KB", and 5 * 1024^4
    // bytes give "5120.0 GB".
    while (value >= 1024.0 && unit < 2) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + QLatin1String(units[unit]);
}

QString ArtworkCache::defaultFolder(const QString &key) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/brevlin/") + key;
}

ArtworkCache::ArtworkCache(QString folder, std::shared_ptr<HttpClient> http, std::shared_ptr<Clock> clock,
                           ArtworkCacheConfig config)
    : m_folder(std::move(folder)), m_http(std::move(http)), m_clock(std::move(clock)), m_config(std::move(config)) {}

QString ArtworkCache::fileFor(const QUrl &url) const {
    // The hash is 64 hex digits whatever the URL holds, so it always fits as a file name. The
    // query is part of the input, so two sizes requested through the query are two entries.
    return QString::fromLatin1(QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex());
}

bool ArtworkCache::ensureFolder() {
    // The parent is made or tightened first, and a link at either level keeps this call off the
    // disk.
    if (!makeOwnerOnlyFolder(QFileInfo(m_folder).absolutePath())) return false;
    return makeOwnerOnlyFolder(m_folder);
}

void ArtworkCache::loadIndex() {
    if (m_index) return;
    // Set before the listing, so an empty or missing folder also counts as loaded and is not
    // listed again on each fetch.
    m_index.emplace();
    const QDir dir(m_folder);
    // The file's modification time stands for its download time after a restart. Milliseconds are
    // scaled to the clock's microseconds: 1,700 becomes 1,700,000.
    for (const QFileInfo &e : dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden))
        (*m_index)[e.fileName()] = e.lastModified().toMSecsSinceEpoch() * 1000;
}

void ArtworkCache::trim() {
    if (!m_index || int(m_index->size()) <= m_config.maxObjects) return;
    std::vector<std::pair<int64_t, QString>> byAge;
    for (const auto &[name, at] : *m_index) byAge.emplace_back(at, name);
    // Sorts by time, then by name. Reading a file does not renew its time, so the oldest download
    // goes first, however often it is used: with a limit of 200 and 203 entries, the three oldest
    // go.
    std::sort(byAge.begin(), byAge.end());
    const size_t excess = m_index->size() - size_t(m_config.maxObjects);
    for (size_t i = 0; i < excess; ++i) {
        QFile::remove(m_folder + QLatin1Char('/') + byAge[i].second);
        m_index->erase(byAge[i].second);
    }
}

QCoro::Task<Result<QByteArray>> ArtworkCache::fetch(QUrl url) {
    if (!isHttpUrl(url)) co_return resultFailure(QStringLiteral("Artwork URL must be http or https"));
    const QString name = fileFor(url);
    if (ensureFolder()) {
        loadIndex();
        auto it = m_index->find(name);
        const int64_t staleMicros = std::chrono::duration_cast<std::chrono::microseconds>(m_config.stalePeriod).count();
        // An entry whose age equals the stale period is already stale.
        if (it != m_index->end() && m_clock->now().microsSinceEpoch() - it->second < staleMicros) {
            QFile file(m_folder + QLatin1Char('/') + name);
            if (!QFileInfo(file).isSymLink() && file.open(QIODevice::ReadOnly)) co_return resultSuccess(file.readAll());
            // The file is gone, is a link or cannot be opened, so its entry is dropped and the
            // image is downloaded again.
            m_index->erase(it);
        }
    }
    auto running = m_inFlight.find(name);
    if (running == m_inFlight.end()) running = m_inFlight.emplace(name, SharedTask(download(url, name))).first;
    // A copy of its own, because another waiter may erase the map entry during the wait.
    SharedTask<Result<QByteArray>> shared = running->second;
    QPointer self(this);
    Result<QByteArray> result = co_await shared.get();
    if (self) {
        // The first waiter to resume forgets the finished download, so the next fetch reads disk.
        auto done = m_inFlight.find(name);
        // A newer download may already stand under this name; isDone keeps a running one in the
        // map.
        if (done != m_inFlight.end() && done->second.isDone()) m_inFlight.erase(done);
    }
    co_return result;
}

QCoro::Task<Result<QByteArray>> ArtworkCache::download(QUrl url, QString name) {
    // The cache may be destroyed during either wait below, so self is checked after each before a
    // member is touched.
    QPointer self(this);
    co_await acquireSlot();
    if (!self) co_return resultFailure(QStringLiteral("Artwork cache closed"));
    HttpRequest request;
    request.url = url;
    request.timeout = m_config.downloadTimeout;
    request.maxBodyBytes = m_config.maxImageBytes;
    // Held locally so the client outlives the request even if the cache does not.
    auto http = m_http;
    HttpResult reply = requireSuccess(co_await http->send(std::move(request)));
    if (!self) co_return resultFailure(QStringLiteral("Artwork cache closed"));
    // Freed before the reply is examined, so a failed download gives its slot back too.
    releaseSlot();
    if (reply.isFailure()) co_return resultFailure(reply.failure().message);
    QByteArray body = std::move(reply).value().body;
    if (body.isEmpty()) co_return resultFailure(QStringLiteral("Artwork download was empty"));
    if (ensureFolder()) {
        // A clear during the download may have dropped the index, so it is rebuilt before the new
        // entry goes in.
        loadIndex();
        // QSaveFile replaces the target only on commit, so a write that breaks off leaves no
        // partial image under the final name.
        QSaveFile out(m_folder + QLatin1Char('/') + name);
        if (out.open(QIODevice::WriteOnly) && out.write(body) == body.size() && out.commit()) {
            QFile::setPermissions(out.fileName(), QFile::ReadOwner | QFile::WriteOwner);
            (*m_index)[name] = m_clock->now().microsSinceEpoch();
            trim();
        }
    }
    co_return resultSuccess(std::move(body));
}

QCoro::Task<void> ArtworkCache::acquireSlot() {
    if (m_active < m_config.concurrentDownloads) {
        ++m_active;
        co_return;
    }
    Completion turn;
    m_waiting.push_back(turn);
    co_await turn;  // the slot is handed over by releaseSlot
}

void ArtworkCache::releaseSlot() {
    // A handed-over slot leaves m_active as it is. Lowering the count first would let a new caller
    // take the slot before the woken one resumes, and both would run.
    if (!m_waiting.empty()) {
        Completion next = m_waiting.front();
        m_waiting.pop_front();
        next.complete();
        return;
    }
    --m_active;
}

std::optional<qint64> ArtworkCache::sizeBytes() const { return folderSize(m_folder); }

std::optional<qint64> ArtworkCache::folderSize(const QString &folder) {
    const QFileInfo root(folder);
    // None means there is no real folder to measure; an empty folder gives 0.
    if (!root.exists() || root.isSymLink() || !root.isDir()) return std::nullopt;
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const qint64 size = it.fileInfo().size();
        if (size > 0) total += size;
    }
    return total;
}

QCoro::Task<std::optional<qint64>> ArtworkCache::measureOffThread() const {
    // The worker gets a copy of the path and never touches this object.
    const QString folder = m_folder;
    auto walk = [folder] { return folderSize(folder); };
    auto measured = runInWorker(std::move(walk));
    co_return co_await measured;
}

QCoro::Task<Result<Unit>> ArtworkCache::clearOffThread() {
    m_index.reset();  // the index lives on this thread; only the files go to the worker
    const QString folder = m_folder;
    auto walk = [folder] { return emptyFolder(folder); };
    auto emptied = runInWorker(std::move(walk));
    co_return co_await emptied;
}

Result<Unit> ArtworkCache::clear() {
    // Dropped even if the removal then fails halfway: the next loadIndex lists whatever is left.
    m_index.reset();
    return emptyFolder(m_folder);
}

Result<Unit> ArtworkCache::emptyFolder(const QString &folder) {
    const QFileInfo root(folder);
    if (root.isSymLink()) {
        // Not ours to walk: drop the link itself, never what it points to.
        if (!QFile::remove(folder)) return resultFailure(QStringLiteral("Could not remove ") + folder);
        return resultSuccess();
    }
    if (!root.exists()) return resultSuccess();
    QString failed;
    // Empties the folder but leaves the folder itself in place. It stops at the first entry that
    // cannot be removed, so entries after that one remain.
    if (!removeContents(folder, &failed)) return resultFailure(QStringLiteral("Could not remove ") + failed);
    return resultSuccess();
}

}  // namespace brevlin
