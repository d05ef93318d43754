#pragma once
// The file side of a file box: the lock, the one read-write handle on the box file, the append
// offset, and the file work of opening, appending, compacting, clearing, closing and deleting.
// Every method except the constructor runs inside the box's operation queue.
//
// One handle serves reads and appends (positioned calls). Compaction writes the new file through
// its own handle, syncs it, renames it over the box file, syncs the folder and then adopts that
// handle, so the box never has to reopen its file and the append offset changes only once the
// new file is in place: a failure at any step leaves the old file, handle and offset as they were.

#include "app/boxstore/engine/FileSystem.h"
#include "app/boxstore/engine/StoredEntry.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brevlin::tarn {

class BoxCipher;
class KeyIndex;
class OpeningObserver;
class TarnError;
class TypeRegistry;

struct BoxFilePaths {
    QString folder;
    QString box;         // <name>.tarn
    QString compaction;  // <name>.tarnc
    QString lock;        // <name>.lock
};

class BoxFileStorage {
public:
    BoxFileStorage(std::shared_ptr<FileSystem> files, BoxFilePaths paths, std::shared_ptr<BoxCipher> cipher,
                   bool crashRecovery, std::shared_ptr<const TypeRegistry> types);
    ~BoxFileStorage();

    // Takes the lock (before touching any other file), picks or restores the box file, opens it
    // and loads every frame into the index, cutting a damaged tail when recovery is on. A first
    // frame that fails while more bytes follow it is no tail: TarnError(unreadable), nothing cut.
    // On a throw everything taken is released again and nothing but the lock file (when it was
    // ours) has been touched, except the restore of a compaction file. The observer, if any,
    // sees the entries as they are made (OpeningObserver).
    void open(KeyIndex &index, OpeningObserver *observer = nullptr);

    // Appends a batch's encoded frames in two steps. writeAtEnd writes their bytes at the append
    // offset; it may run on any thread while the box's queue is held (a large batch's worker). A
    // failed write cuts the file back to the append offset; when even that fails the storage
    // turns failed and every later write throws the same error. placeFrames then gives the frames
    // their offsets and moves the append offset past them, on the box's thread.
    void writeAtEnd(const char *data, int64_t size);
    void placeFrames(const std::vector<StoredEntryPtr> &frames);
    // Copies the live frames into a new file and puts it in place (see above).
    QCoro::Task<void> compact(const KeyIndex &index);
    void clear();
    void close();
    void deleteFiles();

    const BoxCipher *cipher() const { return m_cipher.get(); }
    const BoxFilePaths &paths() const { return m_paths; }
    int64_t writeOffset() const { return m_writeOffset; }
    bool compactionScheduled() const { return m_compactionScheduled; }
    void setCompactionScheduled() { m_compactionScheduled = true; }

private:
    void checkUsable() const;

    // Fixed after construction.
    const std::shared_ptr<FileSystem> m_files;
    const BoxFilePaths m_paths;
    const std::shared_ptr<BoxCipher> m_cipher;
    const bool m_crashRecovery;
    const std::shared_ptr<const TypeRegistry> m_types;
    // Guarded by the box's operation queue.
    std::unique_ptr<FileLock> m_lock;
    std::unique_ptr<FileHandle> m_handle;
    int64_t m_writeOffset = 0;
    bool m_compactionScheduled = false;
    std::shared_ptr<TarnError> m_failed;  // sticky
};

}  // namespace brevlin::tarn
