#pragma once
// The engine's only door to the disk. Everything the engine reads, writes, renames, deletes,
// syncs or locks goes through a FileSystem, so tests can keep files in memory or inject a failing
// write, a short write or a crash at any byte (tests/support/boxstore).
//
// Contracts common to every implementation:
// - Failures throw TarnError of kind io naming the file (the message carries the system's text);
//   lock() refused because someone else holds the lock throws kind locked.
// - A handle is used from one thread at a time; distinct handles may be used from distinct threads.
// - Nothing is durable until sync() (file contents) and syncFolder() (names created, renamed or
//   removed in that folder) have returned.

#include "app/core/SharedBlock.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace brevlin::tarn {

// A whole file's bytes in memory, as opening reads them. The entries of a box point into the
// image rather than copy their values out of it, so its bytes live in a shared block (its base is
// the first byte) for as long as any entry does, and kReadPastBytes readable bytes follow the last
// one, as they follow every value an entry holds (EntryArena).
//
// The memory is the image's own, filled by reads, or the file mapped read-only (FileHandle::map):
// its pages are then the kernel's cache of the file. No change of the file reaches the image
// either way: the handle that mapped it copies the image out before it writes or cuts the file
// under it.
class FileImage {
public:
    static constexpr size_t kReadPastBytes = 64;

    // Room for `capacity` bytes; the image is empty until setSize.
    explicit FileImage(int64_t capacity);
    // An image of `size` bytes in `block`, whose one reference it takes over, that maps the file
    // read-only.
    FileImage(SharedBlock *mapping, int64_t size);
    ~FileImage();
    FileImage(const FileImage &) = delete;
    FileImage &operator=(const FileImage &) = delete;
    static std::unique_ptr<FileImage> copyOf(const char *data, int64_t size);

    // Whether the bytes may be written: not in a mapped image.
    bool writable() const { return !m_mapped; }
    // Maps in the pages of [from, to) of a mapped image ahead of its readers, in one call rather
    // than a fault per few pages as they reach them; nothing to do for an image of its own memory.
    void prepare(int64_t from, int64_t to);

    const char *data() const { return m_block->base; }
    char *room() { return const_cast<char *>(m_block->base); }
    int64_t size() const { return m_size; }
    // REQUIRES: size within the capacity.
    void setSize(int64_t size) { m_size = size; }
    // The image's block; the image holds one reference of it.
    SharedBlock *block() const { return m_block; }

private:
    SharedBlock *m_block;
    int64_t m_size = 0;
    bool m_mapped = false;
};

class FileHandle {
public:
    virtual ~FileHandle() = default;
    virtual int64_t size() = 0;
    // Up to `length` bytes from `offset`; fewer only at the end of the file.
    virtual QByteArray read(int64_t offset, int64_t length) = 0;
    // The same into `out` (room for `length`); returns the count. Implementations that can read
    // into the caller's memory do, so that an image is filled without a copy.
    virtual int64_t readInto(char *out, int64_t offset, int64_t length) {
        const QByteArray bytes = read(offset, length);
        if (!bytes.isEmpty()) std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        return bytes.size();
    }
    // The file's first `length` bytes (its length now) mapped read-only as an image, or null
    // where this handle maps nothing. Until the image's last reference goes, every write and cut
    // of the file through this handle that would change the bytes it shows first copies the
    // image into memory of its own, at the same addresses.
    virtual std::unique_ptr<FileImage> map(int64_t length) {
        (void)length;
        return nullptr;
    }
    // The whole file, as opening reads it: a file cut short meanwhile gives what is left of it.
    std::unique_ptr<FileImage> readAll();
    // Reads the file's first `length` bytes into `image` (room for them) `pieceBytes` at a time,
    // handing `arrived` the count in after each piece, until it answers false or a file cut short
    // meanwhile ends. Sets the image's size to the bytes read and returns it.
    int64_t fill(FileImage &image, int64_t length, int64_t pieceBytes, const std::function<bool(int64_t)> &arrived = {});
    // Writes all bytes at `offset` or throws; after a throw any prefix of them may be in the file.
    virtual void write(int64_t offset, const char *data, int64_t length) = 0;
    virtual void truncate(int64_t size) = 0;
    virtual void sync() = 0;
};

// An exclusive lock on a whole file, held until the object is destroyed.
class FileLock {
public:
    virtual ~FileLock() = default;
    // Deletes the lock file while the lock is still held, then releases it. Only the holder may
    // delete a lock file: a file that some other process locked after us is never touched.
    virtual void releaseAndRemove() = 0;
};

class FileSystem {
public:
    enum class Mode {
        openOrCreate,      // read and write; created empty when missing
        createOrTruncate,  // read and write; emptied when it exists
    };

    virtual ~FileSystem() = default;
    // Whether its calls may come from any thread (one caller at a time for one file). A file
    // system that says no is only used from the thread that uses the registry.
    virtual bool servesAnyThread() const { return false; }
    // The file's size in bytes; -1 when it is missing or not known without opening it.
    virtual int64_t sizeOf(const QString &) { return -1; }
    virtual bool exists(const QString &path) = 0;
    // Creates the folder and any missing parents; an existing folder is no error.
    virtual void createFolder(const QString &path) = 0;
    virtual std::unique_ptr<FileHandle> open(const QString &path, Mode mode) = 0;
    // Atomically replaces `to` (when it exists) by `from`.
    virtual void rename(const QString &from, const QString &to) = 0;
    // Deletes the file; a missing file is no error.
    virtual void remove(const QString &path) = 0;
    virtual void syncFolder(const QString &path) = 0;
    // Creates the file when missing (never empties it) and takes an exclusive, non-blocking lock
    // on it. Refused when another holder has it: TarnError of kind locked, nothing touched.
    virtual std::unique_ptr<FileLock> lock(const QString &path) = 0;
};

// The real disk: POSIX files, flock(2) locks, fsync(2) of files and folders. Files are created
// 0600 and missing folders 0700; open() and lock() never follow a symbolic link (TarnError(io)
// saying so), and exists() counts a link, dangling or not, as a name.
std::shared_ptr<FileSystem> makePosixFileSystem();
// Bytes of the images that such files map now (FileHandle::map): the kernel's cache of the files
// rather than memory taken for them, which the heap's figures do not see.
size_t mappedImageBytesInUse() noexcept;

}  // namespace brevlin::tarn
