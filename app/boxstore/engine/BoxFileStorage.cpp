#include "app/boxstore/engine/BoxFileStorage.h"

#include "app/boxstore/engine/BoxCipher.h"
#include "app/boxstore/engine/Format.h"
#include "app/boxstore/engine/FrameWalk.h"
#include "app/boxstore/engine/KeyIndex.h"
#include "app/boxstore/engine/TarnError.h"
#include "app/boxstore/engine/TypeRegistry.h"
#include "app/core/Async.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace brevlin::tarn {

using namespace format;

BoxFileStorage::BoxFileStorage(std::shared_ptr<FileSystem> files, BoxFilePaths paths, std::shared_ptr<BoxCipher> cipher,
                               bool crashRecovery, std::shared_ptr<const TypeRegistry> types)
    : m_files(std::move(files)),
      m_paths(std::move(paths)),
      m_cipher(std::move(cipher)),
      m_crashRecovery(crashRecovery),
      m_types(std::move(types)) {}

BoxFileStorage::~BoxFileStorage() = default;

void BoxFileStorage::open(KeyIndex &index, OpeningObserver *observer) {
    m_lock = m_files->lock(m_paths.lock);
    try {
        if (m_files->exists(m_paths.box)) {
            if (m_files->exists(m_paths.compaction)) m_files->remove(m_paths.compaction);
        } else if (m_files->exists(m_paths.compaction)) {
            std::fputs("Restoring compacted file.\n", stdout);
            std::fflush(stdout);
            m_files->rename(m_paths.compaction, m_paths.box);
            m_files->syncFolder(m_paths.folder);
        }
        m_handle = m_files->open(m_paths.box, FileSystem::Mode::openOrCreate);
        int64_t bad;
        bool notATear;
        {
            const OpenedImage opened = readAndParseFrames(*m_handle, index, *m_types, m_cipher.get(), observer);
            const FileImage *image = opened.image.get();
            bad = opened.bad;
            // A crash tears only the end of the file, but a first frame that fails may as well be
            // a box under another key (or none), or one damaged at its start: a single entry looks
            // just like a torn first write. Cutting there would leave no copy of the user's data,
            // so such a file is refused whole and the caller keeps it aside.
            notATear = bad == 0 && image->size() > 0;
            m_writeOffset = image->size();
        }  // the image is released, or kept by the entries that point into it: memory of its own
           // that a cut of the file below leaves alone
        if (bad >= 0) {
            if (!m_crashRecovery)
                throw TarnError(TarnErrorKind::corrupt, QStringLiteral("Wrong checksum in tarn file. Box may be corrupted."),
                                m_paths.box);
            if (notATear)
                throw TarnError(TarnErrorKind::unreadable,
                                QStringLiteral("Wrong key or damaged box: its first frame fails its checksum."), m_paths.box);
            std::fputs("Recovering corrupted box.\n", stdout);
            std::fflush(stdout);
            m_handle->truncate(bad);
            m_writeOffset = bad;
        }
    } catch (...) {
        m_handle.reset();
        std::exchange(m_lock, nullptr)->releaseAndRemove();
        throw;
    }
}

void BoxFileStorage::checkUsable() const {
    if (m_failed) throw *m_failed;
    if (!m_handle) throw TarnError(TarnErrorKind::state, QStringLiteral("Box has already been closed."), m_paths.box);
}

void BoxFileStorage::writeAtEnd(const char *data, int64_t size) {
    checkUsable();
    try {
        m_handle->write(m_writeOffset, data, size);
    } catch (const TarnError &error) {
        // Partial bytes must not stay behind the last whole frame, or a later opening with
        // recovery off would refuse the box.
        try {
            m_handle->truncate(m_writeOffset);
        } catch (const TarnError &) {
            m_failed = std::make_shared<TarnError>(error);
        }
        throw;
    }
}

void BoxFileStorage::placeFrames(const std::vector<StoredEntryPtr> &frames) {
    for (const StoredEntryPtr &frame : frames) {
        frame->setOffset(m_writeOffset);
        m_writeOffset += frame->length();
    }
}

namespace {

// Streams a file forwards through one buffer; load(n) makes n bytes available at current().
class CompactionReader {
public:
    CompactionReader(FileHandle &file, int64_t bufferBytes) : m_file(file), m_buffer(qsizetype(bufferBytes), Qt::Uninitialized) {}
    int64_t position() const { return m_fileOffset - (m_valid - m_pos); }
    // How many of n bytes are available now (n unless the file ended).
    int64_t load(int64_t n) {
        if (m_valid - m_pos >= n) return n;
        const int64_t remaining = m_valid - m_pos;
        if (m_buffer.size() < n) {
            QByteArray bigger(qsizetype(n), Qt::Uninitialized);
            std::memcpy(bigger.data(), m_buffer.constData() + m_pos, size_t(remaining));
            m_buffer = std::move(bigger);
        } else {
            std::memmove(m_buffer.data(), m_buffer.constData() + m_pos, size_t(remaining));
        }
        m_pos = 0;
        m_valid = remaining;
        const QByteArray chunk = m_file.read(m_fileOffset, m_buffer.size() - m_valid);
        std::memcpy(m_buffer.data() + m_valid, chunk.constData(), size_t(chunk.size()));
        m_valid += chunk.size();
        m_fileOffset += chunk.size();
        return std::min(n, m_valid);
    }
    const char *current() const { return m_buffer.constData() + m_pos; }
    void consume(int64_t n) { m_pos += n; }

private:
    FileHandle &m_file;
    QByteArray m_buffer;
    int64_t m_valid = 0, m_pos = 0, m_fileOffset = 0;
};

const QString kUnexpectedEof = QStringLiteral("Could not compact box: Unexpected EOF.");

}  // namespace

QCoro::Task<void> BoxFileStorage::compact(const KeyIndex &index) {
    checkUsable();
    // Let writes requested meanwhile into memory first; their frames are skipped here (offset -1)
    // and appended to the new file once it is in place.
    co_await YieldToEventLoop{};
    checkUsable();
    std::vector<StoredEntryPtr> frames = index.entries();
    frames.erase(std::remove_if(frames.begin(), frames.end(), [](const StoredEntryPtr &f) { return f->offset() < 0; }),
                 frames.end());
    std::sort(frames.begin(), frames.end(),
              [](const StoredEntryPtr &a, const StoredEntryPtr &b) { return a->offset() < b->offset(); });

    std::unique_ptr<FileHandle> out = m_files->open(m_paths.compaction, FileSystem::Mode::createOrTruncate);
    CompactionReader reader(*m_handle, kCompactionBufferBytes);
    QByteArray pending;
    pending.reserve(kCompactionBufferBytes * 2);
    int64_t written = 0;
    auto flush = [&] {
        out->write(written, pending.constData(), pending.size());
        written += pending.size();
        pending.clear();
    };
    for (const StoredEntryPtr &frame : frames) {
        const int64_t gap = frame->offset() - reader.position();
        if (gap > 0) {
            if (reader.load(gap) < gap) throw TarnError(TarnErrorKind::corrupt, kUnexpectedEof, m_paths.box);
            reader.consume(gap);
        }
        const int64_t length = frame->length();
        if (reader.load(length) < length) throw TarnError(TarnErrorKind::corrupt, kUnexpectedEof, m_paths.box);
        pending.append(reader.current(), qsizetype(length));
        reader.consume(length);
        if (pending.size() >= kCompactionBufferBytes) {
            flush();
            co_await YieldToEventLoop{};
            checkUsable();
        }
    }
    if (!pending.isEmpty()) flush();
    out->sync();  // the new file must be on disk before its name replaces the box file
    m_files->rename(m_paths.compaction, m_paths.box);
    m_handle = std::move(out);
    m_writeOffset = written;
    int64_t offset = 0;
    for (const StoredEntryPtr &frame : frames) {
        frame->setOffset(offset);
        offset += frame->length();
    }
    m_compactionScheduled = false;
    m_files->syncFolder(m_paths.folder);
}

void BoxFileStorage::clear() {
    checkUsable();
    m_handle->truncate(0);
    m_writeOffset = 0;
}

void BoxFileStorage::close() {
    m_handle.reset();
    if (m_lock) std::exchange(m_lock, nullptr)->releaseAndRemove();
}

void BoxFileStorage::deleteFiles() {
    m_handle.reset();
    // A box closed earlier gave its lock up; take it again so that files another process has
    // opened since are refused rather than deleted.
    if (!m_lock) m_lock = m_files->lock(m_paths.lock);
    m_files->remove(m_paths.box);
    if (m_lock) std::exchange(m_lock, nullptr)->releaseAndRemove();
}

}  // namespace brevlin::tarn
