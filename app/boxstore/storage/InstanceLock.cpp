/*
 * Takes the per-folder lock and turns a TarnError into a Failure; other exceptions pass through to
 * the caller.
 */
#include "app/boxstore/storage/InstanceLock.h"

#include "app/boxstore/engine/TarnError.h"

#include <QDir>

namespace brevlin {

std::shared_ptr<tarn::FileSystem> defaultFileSystem() {
    static const auto files = tarn::makePosixFileSystem();
    return files;
}

Result<std::shared_ptr<InstanceLock>> acquireInstanceLock(const QString &boxFolder, tarn::FileSystem &files) {
    using R = Result<std::shared_ptr<InstanceLock>>;
    try {
        // The folder comes first because the lock file is created inside it.
        files.createFolder(boxFolder);
        auto lock = files.lock(QDir(boxFolder).filePath(InstanceLock::kFileName));
        return R::success(std::make_shared<InstanceLock>(std::move(lock)));
    } catch (const tarn::TarnError &e) {
        // Only this kind yields the message key; other kinds carry the error's own text.
        if (e.kind() == tarn::TarnErrorKind::locked) return R::failure(Failure{InstanceLock::kAlreadyRunning});
        return R::failure(Failure{QStringLiteral("Cannot lock the box folder: ") + e.message()});
    }
}

}  // namespace brevlin
