#pragma once
// Files kept in memory, for tests and tools. A file is an object that handles share: renaming
// moves it, deleting drops the name while open handles keep the bytes (as on POSIX). Locks are
// exclusive per file across every holder in the process. sync calls do nothing here; the
// fault-injecting wrapper in the tests keeps track of what was synced.

#include "app/boxstore/engine/FileSystem.h"

#include <map>
#include <set>

namespace brevlin::tarn {

class MemoryFileSystem final : public FileSystem {
public:
    bool exists(const QString &path) override;
    void createFolder(const QString &path) override;
    std::unique_ptr<FileHandle> open(const QString &path, Mode mode) override;
    void rename(const QString &from, const QString &to) override;
    void remove(const QString &path) override;
    void syncFolder(const QString &) override {}
    std::unique_ptr<FileLock> lock(const QString &path) override;

    // Test access to the bytes of a file; none when it does not exist.
    std::optional<QByteArray> contents(const QString &path) const;
    void setContents(const QString &path, const QByteArray &bytes);
    std::vector<QString> paths() const;

    struct File {
        QByteArray data;
        bool locked = false;
    };

private:
    std::shared_ptr<File> fileAt(const QString &path, bool create);
    std::map<QString, std::shared_ptr<File>> m_files;
    std::set<QString> m_folders;
};

}  // namespace brevlin::tarn
