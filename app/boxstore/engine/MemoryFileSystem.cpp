/*
 * Serves a file system from a map of path to shared file object. Opening or locking a path looks
 * its object up, or makes an empty one, and hands out a handle or lock that holds the object
 * itself, not the path. Later renames and removals therefore change only the map, while bytes and
 * the locked flag stay common to every holder. Folders are a separate set of names that opening a
 * file never consults.
 */
#include "app/boxstore/engine/MemoryFileSystem.h"

#include "app/boxstore/engine/TarnError.h"

#include <cstring>

namespace brevlin::tarn {
namespace {

using File = MemoryFileSystem::File;

class MemoryHandle final : public FileHandle {
public:
    explicit MemoryHandle(std::shared_ptr<File> file) : m_file(std::move(file)) {}
    int64_t size() override { return m_file->data.size(); }
    QByteArray read(int64_t offset, int64_t length) override {
        if (offset >= m_file->data.size()) return {};
        return m_file->data.mid(qsizetype(offset), qsizetype(length));
    }
    void write(int64_t offset, const char *data, int64_t length) override {
        QByteArray &bytes = m_file->data;
        // A write past the end grows the file first and zero-fills the gap: 4 bytes at offset 10
        // of a 6-byte file make it 14 long, with bytes 6 to 9 zero.
        if (offset + length > bytes.size()) bytes.resize(qsizetype(offset + length), '\0');
        if (offset > bytes.size()) bytes.resize(qsizetype(offset), '\0');
        // The non-const data() detaches the array, so copies handed out by contents() keep their
        // old bytes.
        std::memcpy(bytes.data() + offset, data, size_t(length));
    }
    void truncate(int64_t size) override { m_file->data.resize(qsizetype(size), '\0'); }
    void sync() override {}

private:
    std::shared_ptr<File> m_file;
};

class MemoryLock final : public FileLock {
public:
    MemoryLock(std::shared_ptr<File> file, std::function<void()> remove) : m_file(std::move(file)), m_remove(std::move(remove)) {}
    ~MemoryLock() override {
        if (m_file) m_file->locked = false;
    }
    void releaseAndRemove() override {
        if (!m_file) return;
        m_remove();
        // Clearing m_file keeps the destructor from resetting the flag again, which by then may
        // belong to a new holder of the same file.
        std::exchange(m_file, nullptr)->locked = false;
    }

private:
    std::shared_ptr<File> m_file;
    std::function<void()> m_remove;
};

}  // namespace

std::shared_ptr<File> MemoryFileSystem::fileAt(const QString &path, bool create) {
    auto it = m_files.find(path);
    if (it != m_files.end()) return it->second;
    if (!create) throw TarnError(TarnErrorKind::io, QStringLiteral("Could not open \"%1\": No such file").arg(path), path);
    return m_files[path] = std::make_shared<File>();
}

bool MemoryFileSystem::exists(const QString &path) { return m_files.count(path) || m_folders.count(path); }

void MemoryFileSystem::createFolder(const QString &path) { m_folders.insert(path); }

std::unique_ptr<FileHandle> MemoryFileSystem::open(const QString &path, Mode mode) {
    auto file = fileAt(path, true);
    if (mode == Mode::createOrTruncate) file->data.clear();
    return std::make_unique<MemoryHandle>(file);
}

void MemoryFileSystem::rename(const QString &from, const QString &to) {
    // Holding the pointer keeps the file alive across the erase, even when both names are equal.
    auto file = fileAt(from, false);
    m_files.erase(from);
    m_files[to] = file;
}

void MemoryFileSystem::remove(const QString &path) { m_files.erase(path); }

std::unique_ptr<FileLock> MemoryFileSystem::lock(const QString &path) {
    auto file = fileAt(path, true);
    if (file->locked)
        throw TarnError(TarnErrorKind::locked, QStringLiteral("Could not lock \"%1\": the box is open in another process.").arg(path), path);
    file->locked = true;
    std::weak_ptr<File> weak = file;
    return std::make_unique<MemoryLock>(file, [this, path, weak] {
        auto it = m_files.find(path);
        // The path may have been removed and created anew since locking; only the file that was
        // locked loses its name.
        if (it != m_files.end() && it->second == weak.lock()) m_files.erase(it);
    });
}

std::optional<QByteArray> MemoryFileSystem::contents(const QString &path) const {
    auto it = m_files.find(path);
    if (it == m_files.end()) return std::nullopt;
    return it->second->data;
}

void MemoryFileSystem::setContents(const QString &path, const QByteArray &bytes) {
    auto file = fileAt(path, true);
    file->data = bytes;
}

std::vector<QString> MemoryFileSystem::paths() const {
    std::vector<QString> out;
    for (const auto &[p, _] : m_files) out.push_back(p);
    return out;
}

}  // namespace brevlin::tarn
