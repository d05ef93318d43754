/*
 * Tracks boxes by lower-case name and carries out their opening, lookup, deletion and setting
 * aside. An opening first waits for unfinished file work on the name, then hands back the
 * registered box or builds a new one, loads its index from a file or from given bytes, and
 * registers it last. Paths derive from the home folder, and file work goes through the file system
 * in the shared state. Openings and deletions may suspend, so they look a name up only after
 * settle() has returned.
 */
#include "app/boxstore/engine/BoxRegistry.h"

#include "app/boxstore/engine/BoxFileStorage.h"
#include "app/boxstore/engine/Format.h"
#include "app/core/Background.h"
#include "app/boxstore/engine/FrameWalk.h"
#include "app/boxstore/engine/KeyIndex.h"
#include "app/boxstore/engine/RegistryState.h"
#include "app/boxstore/engine/TarnError.h"

namespace brevlin::tarn {

using namespace format;

// The state sits behind a shared pointer because running coroutines take their own reference to it
// and new boxes are handed it too.
BoxRegistry::BoxRegistry(std::shared_ptr<FileSystem> files) : m_state(std::make_shared<RegistryState>()) {
    m_state->files = std::move(files);
}

BoxRegistry::~BoxRegistry() = default;

BoxRegistry &BoxRegistry::instance() {
    static BoxRegistry registry;
    return registry;
}

// Affects only paths built later: a box already open keeps the paths it was opened with and is
// still found by its name.
void BoxRegistry::init(const QString &path) { m_state->home = path; }

std::optional<QString> BoxRegistry::homePath() const { return m_state->home; }

namespace {
// Drops one trailing separator so that boxFilePath does not double it: "/data/" becomes "/data". A
// lone "/" stays, since cutting it would leave an empty path.
QString folderOf(QString home) {
    if (home.endsWith(u'\\') || (home.endsWith(u'/') && home.size() > 1)) home.chop(1);
    return home;
}
}  // namespace

// Without a home folder the result would lie at the root, such as "/notes.tarn", so the methods
// here that touch the disk test for a home before they use it.
QString BoxRegistry::boxFilePath(const QString &name, const QString &extension) const {
    return folderOf(m_state->home.value_or(QString())) + u'/' + name.toLower() + extension;
}

const TypeRegistry &BoxRegistry::types() const { return *m_state->types; }
FileSystem &BoxRegistry::files() const { return *m_state->files; }
QByteArray BoxRegistry::generateSecureKey() const { return secureRandomBytes(BoxCipher::kKeyLength); }

std::shared_ptr<Box> BoxRegistry::box(const QString &name, BoxValueType type) const {
    const QString lower = name.toLower();
    auto it = m_state->open.find(lower);
    if (it == m_state->open.end())
        throw TarnError(TarnErrorKind::state, QStringLiteral("Box not found. Did you forget to call Tarn.openBox()?"));
    // The type must match exactly: asking with the default dynamic for a box opened with another
    // type is refused too.
    if (it->second->valueType() != type)
        throw TarnError(TarnErrorKind::state, QStringLiteral("The box \"%1\" is already open and of type Box<%2>.")
                                                  .arg(lower, QLatin1String(toName(it->second->valueType()))));
    return it->second;
}

bool BoxRegistry::isBoxOpen(const QString &name) const { return m_state->open.count(name.toLower()) > 0; }

namespace {
// Waits until no file work of the name (a closing, or an opening on a worker) is under way.
QCoro::Task<void> settle(std::shared_ptr<RegistryState> state, QString name) {
    // Looks again after each wait, because another caller waiting on the same completion may have
    // begun new file work on the name by the time this one resumes.
    for (;;) {
        std::optional<Completion> pending;
        // The completion is copied out of the map, as its entry can be erased while this coroutine
        // is suspended.
        if (auto it = state->closing.find(name); it != state->closing.end()) pending = it->second;
        else if (auto it2 = state->opening.find(name); it2 != state->opening.end()) pending = it2->second;
        if (!pending) co_return;
        co_await *pending;
    }
}

// A box file this large is read on a worker: decrypting it would hold the calling thread (the
// UI's) for tens of milliseconds.
constexpr int64_t kWorkerOpeningBytes = 1 << 20;
}  // namespace

QCoro::Task<std::shared_ptr<Box>> BoxRegistry::openBox(QString name, BoxValueType type, OpenBoxOptions options) {
    auto state = m_state;
    name = name.toLower();
    co_await settle(state, name);
    // From here to the registration nothing suspends but the reading of a large file, which
    // marks the name as opening: concurrent openings of one name meet the box this one registers.
    if (state->open.count(name)) {
        std::shared_ptr<Box> open = box(name, type);
        const BoxCipher *have = open->cipher();
        const BoxCipher *want = options.cipher.get();
        // Passes when neither side has a cipher or both have the same key. The first test rules
        // out a cipher on one side only, so `want` is not null where it is dereferenced.
        if (bool(have) != bool(want) || (have && !have->hasSameKey(*want)))
            throw TarnError(TarnErrorKind::state,
                            QStringLiteral("The box \"%1\" is already open with a different encryption key.").arg(name));
        co_return open;
    }

    std::shared_ptr<Box> box;
    if (options.bytes) {
        box.reset(new Box(name, type, nullptr, state->types, state));
        const QByteArray &bytes = *options.bytes;
        // The entries will point into this image, so it has to be a copy: the caller's bytes go
        // away with the options when the opening ends.
        const std::unique_ptr<FileImage> image = FileImage::copyOf(bytes.constData(), bytes.size());
        // A negative result means that every frame parsed; zero or more reports damage, which is
        // refused here whatever crashRecovery says.
        if (parseFrames(*image, *box->m_index, *state->types, nullptr) >= 0) {
            box->m_open = false;
            throw TarnError(TarnErrorKind::corrupt, QStringLiteral("Wrong checksum in bytes. Box may be corrupted."));
        }
    } else {
        if (!state->home)
            throw TarnError(TarnErrorKind::state,
                            QStringLiteral("You need to initialize Tarn or provide a path to store the box."));
        BoxFilePaths paths{folderOf(*state->home), boxFilePath(name, kBoxExtension), boxFilePath(name, kCompactionExtension),
                           boxFilePath(name, kLockExtension)};
        state->files->createFolder(paths.folder);
        auto storage = std::make_unique<BoxFileStorage>(state->files, paths, options.cipher, options.crashRecovery, state->types);
        // Taken before the move: the box then owns the storage, but the object stays at the same
        // address, so the reference remains good.
        BoxFileStorage &file = *storage;
        box.reset(new Box(name, type, std::move(storage), state->types, state));
        KeyIndex &index = *box->m_index;
        // A missing file or one of unknown size gives -1 and is opened on the calling thread; a
        // file of exactly 1048576 bytes already goes to the worker.
        const bool onWorker = state->files->servesAnyThread() && state->files->sizeOf(paths.box) >= kWorkerOpeningBytes;
        try {
            if (onWorker) {
                // The box is nobody else's until it is registered, so the worker has it alone.
                Completion opened;
                state->opening[name] = opened;
                // Runs on success and on a throw alike, so a failed opening cannot leave waiters
                // hanging. The mark is erased before the completion fires, so that a waiter
                // looking again does not find a finished opening.
                struct Done {
                    RegistryState &state;
                    const QString &name;
                    Completion &opened;
                    ~Done() {
                        state.opening.erase(name);
                        opened.complete();
                    }
                } done{*state, name, opened};
                // On this path the observer is called on the worker's thread, on the other one on
                // the caller's. The raw pointer holds because the options keep the observer until
                // the opening is over.
                auto openOnWorker = [&file, &index, &opening = *box, observer = options.observer.get()] {
                    file.open(index, observer);
                    if (observer) observer->opened(opening.entryViews());
                    return true;
                };
                auto task = runInBackground(std::move(openOnWorker));
                co_await task;
            } else {
                file.open(index, options.observer.get());
                if (options.observer) options.observer->opened(box->entryViews());
            }
        } catch (...) {
            box->m_open = false;
            throw;
        }
    }
    // Registered only after loading has succeeded, so a failed opening leaves no entry and the
    // name can be opened again.
    state->open[name] = box;
    co_return box;
}

QCoro::Task<void> BoxRegistry::deleteBoxFromDisk(QString name) {
    auto state = m_state;
    name = name.toLower();
    co_await settle(state, name);
    if (auto it = state->open.find(name); it != state->open.end()) {
        // This reference keeps the box alive across the wait, even if its map entry goes
        // meanwhile.
        std::shared_ptr<Box> open = it->second;
        co_await open->deleteFromDisk();
        co_return;
    }
    if (!state->home) throw TarnError(TarnErrorKind::argument, QStringLiteral("Invalid argument(s) (path): Must not be null"));
    FileSystem &files = *state->files;
    // Taking the lock creates a missing lock file, so a name with no files at all returns before
    // that.
    if (!files.exists(boxFilePath(name, kBoxExtension)) && !files.exists(boxFilePath(name, kCompactionExtension)) &&
        !files.exists(boxFilePath(name, kLockExtension)))
        co_return;
    // Holding the lock proves no process has the box open; a box open elsewhere is refused.
    std::unique_ptr<FileLock> lock = state->files->lock(boxFilePath(name, kLockExtension));
    state->files->remove(boxFilePath(name, kBoxExtension));
    state->files->remove(boxFilePath(name, kCompactionExtension));
    // Comes last, so that no other process can open the name while its files are being removed.
    lock->releaseAndRemove();
}

QString BoxRegistry::keepBoxFileAside(const QString &name, const QString &tag) {
    const QString lower = name.toLower();
    // Being no coroutine, this cannot wait for a closing to finish as settle() does, so it refuses
    // instead.
    if (m_state->open.count(lower) || m_state->closing.count(lower))
        throw TarnError(TarnErrorKind::state, QStringLiteral("The box \"%1\" is open.").arg(lower));
    if (!m_state->home) throw TarnError(TarnErrorKind::argument, QStringLiteral("Invalid argument(s) (path): Must not be null"));
    FileSystem &files = *m_state->files;
    const QString box = boxFilePath(lower, kBoxExtension);
    std::unique_ptr<FileLock> lock = files.lock(boxFilePath(lower, kLockExtension));
    QString kept;
    if (files.exists(box)) {
        kept = box + u'.' + tag;
        // rename() replaces an existing target, so this search is what protects files kept
        // earlier: with tag "bad" and "notes.tarn.bad" taken, it tries "notes.tarn.bad-2" next.
        for (int n = 2; files.exists(kept); ++n) kept = box + u'.' + tag + u'-' + QString::number(n);
        files.rename(box, kept);
    }
    files.remove(boxFilePath(lower, kCompactionExtension));
    lock->releaseAndRemove();
    return kept;
}

}  // namespace brevlin::tarn
