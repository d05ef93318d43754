#include "app/boxstore/engine/FileSystem.h"
#include "app/boxstore/engine/TarnError.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevlin::tarn {
namespace {

[[noreturn]] void fail(const char *what, const QString &path, int error = errno) {
    throw TarnError(TarnErrorKind::io,
                    QStringLiteral("Could not %1 \"%2\": %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(error))),
                    path);
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// Box files hold key names in clear; only their owner may read them.
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

// Opens without following a link: a link in the box folder would make recovery cut, compaction
// overwrite and locking create files elsewhere.
int openNoFollow(const QString &path, int flags, const char *what) {
    const int fd = ::open(native(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd >= 0) return fd;
    if (errno == ELOOP)
        throw TarnError(TarnErrorKind::io,
                        QStringLiteral("Could not %1 \"%2\": it is a symbolic link, and box files are never opened through one.")
                            .arg(QLatin1String(what), path),
                        path);
    fail(what, path);
}

// A file's image mapped by its handle: the file's pages from its start, then a page of zeros, so
// that the read-past bytes after its last byte are readable wherever the file ends. Its block
// (below) unmaps it when the last entry lets go; until then the handle copies it out before it
// writes or cuts the bytes it shows (PosixFile::keepMappedImages).
struct Mapping {
    std::mutex mutex;
    char *at = nullptr;      // null once unmapped
    size_t fileBytes = 0;    // the file's pages: `length` rounded up to a page
    size_t bytes = 0;        // with the page of zeros
    int64_t length = 0;      // the image's bytes
    bool copied = false;     // memory of its own: the file no longer shows through
};

struct MappedBlock : SharedBlock {
    std::shared_ptr<Mapping> mapping;
};

std::atomic<size_t> g_mappedBytes{0};

void freeMappedBlock(SharedBlock *shared) noexcept {
    auto *block = static_cast<MappedBlock *>(shared);
    {
        const std::lock_guard lock(block->mapping->mutex);
        ::munmap(block->mapping->at, block->mapping->bytes);
        g_mappedBytes.fetch_sub(block->mapping->bytes, std::memory_order_relaxed);
        block->mapping->at = nullptr;
    }
    delete block;
}

constexpr size_t kPageBytes = 4096;
constexpr size_t pagesOf(size_t n) { return (n + kPageBytes - 1) & ~(kPageBytes - 1); }

class PosixFile final : public FileHandle {
public:
    PosixFile(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    ~PosixFile() override { ::close(m_fd); }

    std::unique_ptr<FileImage> map(int64_t length) override;

    int64_t size() override {
        struct stat st;
        if (::fstat(m_fd, &st) != 0) fail("read the size of", m_path);
        return st.st_size;
    }
    QByteArray read(int64_t offset, int64_t length) override {
        QByteArray out(qsizetype(length), Qt::Uninitialized);
        out.truncate(qsizetype(readInto(out.data(), offset, length)));
        return out;
    }
    int64_t readInto(char *out, int64_t offset, int64_t length) override;
    void write(int64_t offset, const char *data, int64_t length) override {
        keepMappedImages(offset);
        int64_t done = 0;
        while (done < length) {
            const ssize_t n = ::pwrite(m_fd, data + done, size_t(length - done), off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("write", m_path, n < 0 ? errno : ENOSPC);
            done += n;
        }
    }
    void truncate(int64_t size) override {
        keepMappedImages(size);
        if (::ftruncate(m_fd, off_t(size)) != 0) fail("truncate", m_path);
    }
    void sync() override {
        if (::fdatasync(m_fd) != 0) fail("sync", m_path);
    }

private:
    // Copies every live image mapped from this file whose bytes from `offset` on are about to be
    // changed (written over, or cut away: a page past the end would fault) into memory of its
    // own, at the same addresses, so that the entries and texts pointing into it keep their bytes.
    void keepMappedImages(int64_t offset);

    int m_fd;
    QString m_path;
    std::vector<std::weak_ptr<Mapping>> m_mappings;
};

// A large file's image is the file mapped: its pages are already in the kernel's cache, where a
// read would copy them into fresh memory that the kernel must first clear, most of the cost of an
// opening in a fresh process. The box's own writes and cuts never reach a live image
// (keepMappedImages); another process that cut the file under the box's lock would fault the
// reads of it, as it would those of any mapped file.
std::unique_ptr<FileImage> PosixFile::map(int64_t length) {
    if (length <= 0) return nullptr;
    auto mapping = std::make_shared<Mapping>();
    mapping->length = length;
    mapping->fileBytes = pagesOf(size_t(length));
    mapping->bytes = pagesOf(size_t(length) + FileImage::kReadPastBytes);
    if (mapping->bytes == mapping->fileBytes) mapping->bytes += kPageBytes;
    void *zeros = ::mmap(nullptr, mapping->bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (zeros == MAP_FAILED) return nullptr;
    void *file = ::mmap(zeros, mapping->fileBytes, PROT_READ, MAP_PRIVATE | MAP_FIXED, m_fd, 0);
    if (file == MAP_FAILED) {
        ::munmap(zeros, mapping->bytes);
        return nullptr;  // a file system that maps nothing: read then
    }
    mapping->at = static_cast<char *>(file);
    g_mappedBytes.fetch_add(mapping->bytes, std::memory_order_relaxed);
    auto *block = new MappedBlock;
    block->free = freeMappedBlock;
    block->base = mapping->at;
    block->mapping = mapping;
    m_mappings.erase(std::remove_if(m_mappings.begin(), m_mappings.end(), [](const auto &m) { return m.expired(); }),
                     m_mappings.end());
    m_mappings.push_back(std::move(mapping));
    return std::make_unique<FileImage>(block, length);
}

void PosixFile::keepMappedImages(int64_t offset) {
    for (const std::weak_ptr<Mapping> &weak : m_mappings) {
        const std::shared_ptr<Mapping> mapping = weak.lock();
        if (!mapping) continue;
        const std::lock_guard lock(mapping->mutex);
        if (!mapping->at || mapping->copied || offset >= mapping->length) continue;
        // The copy is moved over the mapping in one step: a reader meanwhile sees the same bytes
        // in the file's pages or in the copy's.
        void *copy = ::mmap(nullptr, mapping->fileBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy == MAP_FAILED) fail("keep the opened image of", m_path);
        std::memcpy(copy, mapping->at, mapping->fileBytes);
        ::mprotect(copy, mapping->fileBytes, PROT_READ);
        if (::mremap(copy, mapping->fileBytes, mapping->fileBytes, MREMAP_MAYMOVE | MREMAP_FIXED, mapping->at) == MAP_FAILED) {
            const int error = errno;
            ::munmap(copy, mapping->fileBytes);
            fail("keep the opened image of", m_path, error);
        }
        mapping->copied = true;
    }
}

// A small file's image is filled by reads into its block; a large one's only where it cannot be
// mapped (LargeBlock.h gives it huge pages then).
int64_t PosixFile::readInto(char *out, int64_t offset, int64_t length) {
    int64_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(m_fd, out + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("read", m_path);
        if (n == 0) break;
        done += n;
    }
    return done;
}

class PosixLock final : public FileLock {
public:
    PosixLock(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    ~PosixLock() override {
        if (m_fd >= 0) ::close(m_fd);  // closing the last descriptor releases the flock
    }
    void releaseAndRemove() override {
        if (m_fd < 0) return;
        if (stillOurs()) ::unlink(native(m_path).constData());
        ::close(std::exchange(m_fd, -1));
    }
    // Whether the path still names the file we locked (and not one created after an unlink, or a
    // link to it).
    bool stillOurs() const {
        struct stat mine, named;
        if (::fstat(m_fd, &mine) != 0 || ::lstat(native(m_path).constData(), &named) != 0) return false;
        return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    }

private:
    int m_fd;
    QString m_path;
};

class PosixFileSystem final : public FileSystem {
public:
    bool servesAnyThread() const override { return true; }  // system calls only, no state of its own
    int64_t sizeOf(const QString &path) override {
        struct stat st;
        return ::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
    }
    bool exists(const QString &path) override {
        struct stat st;
        return ::lstat(native(path).constData(), &st) == 0;  // a dangling link is a name too
    }
    void createFolder(const QString &path) override {
        // Missing folders are made owner-only, parents included; existing ones keep their mode.
        const QString clean = QDir::cleanPath(path);
        for (qsizetype end = clean.indexOf(u'/', 1); ; end = clean.indexOf(u'/', end + 1)) {
            const QString part = end < 0 ? clean : clean.left(end);
            if (::mkdir(native(part).constData(), kFolderMode) != 0 && errno != EEXIST) fail("create the folder", part);
            if (end < 0) break;
        }
        struct stat st;
        if (::stat(native(clean).constData(), &st) != 0) fail("create the folder", clean);
        if (!S_ISDIR(st.st_mode)) fail("create the folder", clean, ENOTDIR);
    }
    std::unique_ptr<FileHandle> open(const QString &path, Mode mode) override {
        int flags = O_RDWR | O_CREAT;
        if (mode == Mode::createOrTruncate) flags |= O_TRUNC;
        return std::make_unique<PosixFile>(openNoFollow(path, flags, "open"), path);
    }
    void rename(const QString &from, const QString &to) override {
        if (::rename(native(from).constData(), native(to).constData()) != 0) fail("rename", from);
    }
    void remove(const QString &path) override {
        if (::unlink(native(path).constData()) != 0 && errno != ENOENT) fail("delete", path);
    }
    void syncFolder(const QString &path) override {
        const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail("open the folder", path);
        const int rc = ::fsync(fd);
        const int error = errno;
        ::close(fd);
        if (rc != 0) fail("sync the folder", path, error);
    }
    std::unique_ptr<FileLock> lock(const QString &path) override {
        // The holder deletes the lock file when it closes; a descriptor opened just before that
        // would lock a file no longer in the folder, so the lock counts only if the path still
        // names the locked file afterwards.
        for (int attempt = 0; attempt < 16; ++attempt) {
            const int fd = openNoFollow(path, O_RDWR | O_CREAT, "open the lock file");
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(fd);
                if (error == EWOULDBLOCK)
                    throw TarnError(TarnErrorKind::locked,
                                    QStringLiteral("Could not lock \"%1\": the box is open in another process.").arg(path), path);
                fail("lock", path, error);
            }
            auto lock = std::make_unique<PosixLock>(fd, path);
            if (lock->stillOurs()) return lock;
        }
        fail("lock", path, EAGAIN);
    }
};

}  // namespace

std::shared_ptr<FileSystem> makePosixFileSystem() { return std::make_shared<PosixFileSystem>(); }

size_t mappedImageBytesInUse() noexcept { return g_mappedBytes.load(std::memory_order_relaxed); }

}  // namespace brevlin::tarn
