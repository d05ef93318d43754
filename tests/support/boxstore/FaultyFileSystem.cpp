/*
 * Passes file calls through to a wrapped file system and throws an io error at the call a test has
 * picked. The handles share the counters, the byte total and the crash flag of the file system
 * that opened them, so call numbers run over all files together, and that file system must outlive
 * its handles. File contents are recorded under an id and names separately; dropUnsyncedData joins
 * the two records to rebuild the files.
 */
#include "tests/support/boxstore/FaultyFileSystem.h"

#include "app/boxstore/engine/TarnError.h"

namespace brevlin::tarn::test {

namespace {
[[noreturn]] void injected(const char *what, const QString &path) {
    throw TarnError(TarnErrorKind::io, QStringLiteral("Could not %1 \"%2\": injected fault").arg(QLatin1String(what), path), path);
}
bool hits(const std::optional<int> &call, int n) { return call && *call == n; }
QString folderOf(const QString &path) { return path.left(path.lastIndexOf(u'/')); }
}  // namespace

class FaultyHandle final : public FileHandle {
public:
    FaultyHandle(FaultyFileSystem &fs, std::unique_ptr<FileHandle> inner, QString path, int id)
        : m_fs(fs), m_inner(std::move(inner)), m_path(std::move(path)), m_id(id) {}
    int64_t size() override {
        m_fs.checkAlive();
        return m_inner->size();
    }
    QByteArray read(int64_t offset, int64_t length) override {
        m_fs.checkAlive();
        return m_inner->read(offset, length);
    }
    void write(int64_t offset, const char *data, int64_t length) override {
        m_fs.checkAlive();
        // Counted before the faults are checked, so a write that fails still uses up its number.
        const int call = ++m_fs.m_writes;
        if (hits(m_fs.failWriteCall, call)) injected("write", m_path);
        if (!m_fs.failWriteContaining.isEmpty() &&
            QByteArrayView(data, length).indexOf(m_fs.failWriteContaining) >= 0) {
            // Cleared before the throw, so a retry of the same bytes goes through.
            m_fs.failWriteContaining.clear();
            injected("write", m_path);
        }
        if (hits(m_fs.shortWriteCall, call)) {
            m_inner->write(offset, data, length / 2);
            m_fs.m_bytes += length / 2;
            injected("write", m_path);
        }
        // With a mark of 100 and 90 bytes down, a write of 10 still passes whole, while one of 25
        // puts down 10 bytes and crashes.
        if (m_fs.crashAfterBytes && m_fs.m_bytes + length > *m_fs.crashAfterBytes) {
            const int64_t part = *m_fs.crashAfterBytes - m_fs.m_bytes;
            m_inner->write(offset, data, part);
            m_fs.m_bytes += part;
            m_fs.m_crashed = true;
            injected("write", m_path);
        }
        m_inner->write(offset, data, length);
        m_fs.m_bytes += length;
    }
    void truncate(int64_t size) override {
        m_fs.checkAlive();
        if (hits(m_fs.failTruncateCall, ++m_fs.m_truncates)) injected("truncate", m_path);
        m_inner->truncate(size);
    }
    void sync() override {
        m_fs.checkAlive();
        if (hits(m_fs.failSyncCall, ++m_fs.m_syncs)) injected("sync", m_path);
        m_inner->sync();
        // Recorded only after the inner sync has returned, and for the whole file, not just the
        // latest write. Being kept by id, the record still belongs to the file after a rename.
        m_fs.m_synced[m_id] = m_inner->read(0, m_inner->size());
    }

private:
    FaultyFileSystem &m_fs;
    std::unique_ptr<FileHandle> m_inner;
    QString m_path;
    int m_id;
};

void FaultyFileSystem::checkAlive() const {
    if (m_crashed) throw TarnError(TarnErrorKind::io, QStringLiteral("The process has crashed (injected)."));
}

int FaultyFileSystem::fileIdOf(const QString &path) {
    m_seen.insert(path);
    auto it = m_ids.find(path);
    if (it != m_ids.end()) return it->second;
    return m_ids[path] = m_nextId++;
}

bool FaultyFileSystem::exists(const QString &path) {
    checkAlive();
    return m_inner->exists(path);
}

void FaultyFileSystem::createFolder(const QString &path) {
    checkAlive();
    m_inner->createFolder(path);
}

std::unique_ptr<FileHandle> FaultyFileSystem::open(const QString &path, Mode mode) {
    checkAlive();
    if (!m_inner->exists(path)) m_ids.erase(path);  // a new file behind an old name
    auto inner = m_inner->open(path, mode);
    return std::make_unique<FaultyHandle>(*this, std::move(inner), path, fileIdOf(path));
}

void FaultyFileSystem::rename(const QString &from, const QString &to) {
    checkAlive();
    if (hits(failRenameCall, ++m_renames)) injected("rename", from);
    m_inner->rename(from, to);
    // The id moves to the new name and takes its synced contents along. The durable names stay as
    // they were, so until the folder is synced a drop brings back the state from before the
    // rename.
    const int id = fileIdOf(from);
    m_ids.erase(from);
    m_ids[to] = id;
    m_seen.insert(to);
}

void FaultyFileSystem::remove(const QString &path) {
    checkAlive();
    m_inner->remove(path);
    // The durable name is left in place: a removed file comes back on a drop unless its folder was
    // synced after the removal.
    m_ids.erase(path);
}

void FaultyFileSystem::syncFolder(const QString &path) {
    checkAlive();
    // Folder syncs share their count with file syncs, so failSyncCall can hit either kind.
    if (hits(failSyncCall, ++m_syncs)) injected("sync the folder", path);
    ++m_folderSyncs;
    m_inner->syncFolder(path);
    // The folder's names are cleared and then rebuilt from the current ones, so removed and
    // renamed files lose their old names. Folders are compared as text, so the path must have no
    // trailing slash.
    for (auto it = m_durableNames.begin(); it != m_durableNames.end();)
        it = folderOf(it->first) == path ? m_durableNames.erase(it) : std::next(it);
    for (const auto &[name, id] : m_ids)
        if (folderOf(name) == path && m_inner->exists(name)) m_durableNames[name] = id;
}

std::unique_ptr<FileLock> FaultyFileSystem::lock(const QString &path) {
    checkAlive();
    // Gives the lock file an id, so that a folder sync can make its name durable too.
    fileIdOf(path);
    return m_inner->lock(path);
}

void FaultyFileSystem::dropUnsyncedData() {
    for (const QString &name : m_seen) {
        auto durable = m_durableNames.find(name);
        if (durable == m_durableNames.end()) {
            m_inner->remove(name);
            continue;
        }
        auto synced = m_synced.find(durable->second);
        // Opening empties the file, so a durable name whose contents were never synced comes back
        // with no bytes.
        auto file = m_inner->open(name, Mode::createOrTruncate);
        if (synced != m_synced.end()) file->write(0, synced->second.constData(), synced->second.size());
    }
    // The counters and the byte total run on. After a crash the total stands at the mark, so
    // crashAfterBytes must be raised or reset before the next write.
    m_ids = m_durableNames;
    m_crashed = false;
}

}  // namespace brevlin::tarn::test
