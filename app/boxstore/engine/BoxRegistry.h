#pragma once
// The engine's entry point: the home folder, the boxes that are open (by lower-case name), the
// type adapters and the secure random source. The program uses the one process-wide registry
// (instance()); tests make their own over an in-memory or fault-injecting file system.

#include "app/boxstore/engine/Box.h"
#include "app/boxstore/engine/BoxCipher.h"
#include "app/boxstore/engine/FileSystem.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace brevlin::tarn {

class OpeningObserver;
class TypeRegistry;

struct OpenBoxOptions {
    // Encrypts every value written and checks every frame under this key.
    std::shared_ptr<BoxCipher> cipher = nullptr;
    // A damaged tail is cut off when on; with it off opening fails and leaves the file alone.
    bool crashRecovery = true;
    // With bytes the box lives in memory over them (no file, no lock, no cipher).
    std::optional<QByteArray> bytes = std::nullopt;
    // Sees the entries of the file as the opening makes them; never called when the box is open
    // already (it is shared then) or lives in memory. Kept until the opening is over.
    std::shared_ptr<OpeningObserver> observer = nullptr;
};

class BoxRegistry {
public:
    explicit BoxRegistry(std::shared_ptr<FileSystem> files = makePosixFileSystem());
    ~BoxRegistry();
    BoxRegistry(const BoxRegistry &) = delete;
    BoxRegistry &operator=(const BoxRegistry &) = delete;

    static BoxRegistry &instance();

    // Sets the home folder; box files lie directly in it ("<name>.tarn", ".tarnc", ".lock").
    void init(const QString &path);
    std::optional<QString> homePath() const;
    // "<home>/<name><extension>" for the lower-cased name.
    QString boxFilePath(const QString &name, const QString &extension) const;

    // Opens (or returns the open) box of the lower-cased name. Throws TarnError: state when the
    // box is open for another value type or under another key (or none), when no home folder is
    // set; locked when another process has the box open; corrupt when the file cannot be read
    // (see crashRecovery); io when a file cannot be opened.
    QCoro::Task<std::shared_ptr<Box>> openBox(QString name, BoxValueType type = BoxValueType::dynamic,
                                              OpenBoxOptions options = {});
    // The open box; TarnError(state) when none is open or it is open for another value type.
    std::shared_ptr<Box> box(const QString &name, BoxValueType type = BoxValueType::dynamic) const;
    bool isBoxOpen(const QString &name) const;
    // Deletes an open box through the box; otherwise deletes "<name>.tarn", ".tarnc" and ".lock"
    // after taking the box's lock, so a box another process has open is refused (locked).
    QCoro::Task<void> deleteBoxFromDisk(QString name);
    // Renames the box file of a box that is not open to "<name>.tarn.<tag>" beside it ("-2",
    // "-3" ... appended while that name is taken) and gives its path, or an empty text when there
    // is no box file; a leftover "<name>.tarnc" is deleted so that the next opening starts
    // empty. Done under the box's lock: a box another process has open is refused (locked), and
    // an open one here with TarnError(state).
    QString keepBoxFileAside(const QString &name, const QString &tag);

    QByteArray generateSecureKey() const;
    const TypeRegistry &types() const;
    FileSystem &files() const;

private:
    std::shared_ptr<RegistryState> m_state;
};

}  // namespace brevlin::tarn
