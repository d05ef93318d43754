#pragma once
// A FileSystem wrapper for the engine's tests: it fails a chosen write, rename or sync, cuts a
// write short, or "crashes" once a given number of bytes has been written (the write that
// crosses the mark is torn there, and every call after it fails). It also remembers what was
// made durable — file contents by sync(), names by syncFolder() — so that dropUnsyncedData()
// can leave the wrapped files as a power cut would have left them.

#include "app/boxstore/engine/FileSystem.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace brevlin::tarn::test {

class FaultyFileSystem final : public FileSystem {
public:
    explicit FaultyFileSystem(std::shared_ptr<FileSystem> inner) : m_inner(std::move(inner)) {}

    // Faults. Call numbers count from 1 over the wrapper's life; none means never.
    std::optional<int> failWriteCall;   // the write throws before writing anything
    std::optional<int> shortWriteCall;  // the write puts half its bytes down, then throws
    QByteArray failWriteContaining;     // the first write whose bytes contain these throws
    std::optional<int> failTruncateCall;
    std::optional<int> failRenameCall;
    std::optional<int> failSyncCall;
    std::optional<int64_t> crashAfterBytes;  // torn write, then every call throws

    bool crashed() const { return m_crashed; }
    int writeCalls() const { return m_writes; }
    int64_t bytesWritten() const { return m_bytes; }
    int syncCalls() const { return m_syncs; }
    int folderSyncCalls() const { return m_folderSyncs; }

    // Rewrites the wrapped files to what had been made durable: a name survives only if a
    // folder sync saw it, with the contents its file had at its last sync.
    void dropUnsyncedData();

    bool exists(const QString &path) override;
    void createFolder(const QString &path) override;
    std::unique_ptr<FileHandle> open(const QString &path, Mode mode) override;
    void rename(const QString &from, const QString &to) override;
    void remove(const QString &path) override;
    void syncFolder(const QString &path) override;
    std::unique_ptr<FileLock> lock(const QString &path) override;

private:
    friend class FaultyHandle;
    void checkAlive() const;
    int fileIdOf(const QString &path);

    std::shared_ptr<FileSystem> m_inner;
    bool m_crashed = false;
    int m_writes = 0, m_truncates = 0, m_renames = 0, m_syncs = 0, m_folderSyncs = 0;
    int64_t m_bytes = 0;
    int m_nextId = 1;
    std::map<QString, int> m_ids;                // current name -> file
    std::map<int, QByteArray> m_synced;          // file -> contents at its last sync
    std::map<QString, int> m_durableNames;       // name -> file, as of the last folder sync
    std::set<QString> m_seen;                    // every name ever used through the wrapper
};

}  // namespace brevlin::tarn::test
