#pragma once
// One running copy per box folder. Box files are guarded by their own locks, but a second copy
// that starts would still find every box refused one by one; this check refuses it at once, with
// one clear message, before it opens any box.
//
// Start-up must call acquireInstanceLock with the box folder (BoxStorageService::defaultBoxFolder)
// before the first box is opened, keep the returned lock for the life of the process, and on a
// failure show its message and end. The lock is an exclusive OS file lock on
// "brevlin-instance.lock" in that folder; it is released when the process ends, however it ends.

#include "app/boxstore/engine/FileSystem.h"
#include "app/core/Result.h"

#include <memory>

namespace brevlin {

class InstanceLock {
public:
    static inline const QString kFileName = QStringLiteral("brevlin-instance.lock");
    // The message key of the refusal.
    static inline const QString kAlreadyRunning = QStringLiteral("app_error_already_running");

    explicit InstanceLock(std::unique_ptr<tarn::FileLock> lock) : m_lock(std::move(lock)) {}

private:
    std::unique_ptr<tarn::FileLock> m_lock;
};

// The real disk (tarn's POSIX file system), shared.
std::shared_ptr<tarn::FileSystem> defaultFileSystem();

// Fails with "app_error_already_running" when another process holds the lock, and with a
// "Cannot lock the box folder: ..." text when the folder or lock file cannot be made.
Result<std::shared_ptr<InstanceLock>> acquireInstanceLock(const QString &boxFolder,
                                                          tarn::FileSystem &files = *defaultFileSystem());

}  // namespace brevlin
