#pragma once
// BoxStorageService: the one door from the program to the box engine. It initialises the engine
// once in the box folder (defaultBoxFolder), owns the box key (32 random bytes kept in
// protected storage under "mtwbRpobjszqneBybsmjnWbu" as base64url text, cached in memory), opens
// boxes encrypted under that key with a recovery policy for each kind of box, deletes and sweeps
// box files, and resets the key.
//
// Protected boxes (preferences, catalogue caches): opened under the key. Without the key a
// protected box is never opened in the clear: it becomes an empty in-memory fallback box for the
// run, its file untouched, and unavailableNotices() tells the program so. The first open of that
// name once the key can be read copies the fallback's entries into the encrypted file box.
//
// Sensitive boxes (the account cache): opened only under the key; without it the key's failure
// is returned and nothing is opened.
//
// Recovery: a box is deleted and created again empty only when its contents cannot be decoded
// under the key (TarnError kind corrupt). A box file whose frames fail from the first on (written
// under an earlier key, as after a keyring reset, or damaged at its start: kind unreadable) is
// not deleted: it is renamed to "<name>.tarn.unreadable-<UTC time as yyyyMMddTHHmmssZ>" beside
// the new empty box ("-2", "-3" ... appended when taken), and the log line names it. Nothing
// deletes those files; the sweep counts only ".tarn" files. A held lock (another running copy),
// an I/O or permission error (a box file that is a symbolic link among them), or a box already
// open under another key is passed to the caller unchanged and no file is touched.
//
// The key: only a read that positively reports absence creates a new key; a failed read never
// does, and a stored key that does not decode is reported and never replaced. Concurrent first
// loads share one pending load, so one key is ever created. Log lines never quote the key.
//
// UI thread only. One instance per process (ServiceLocator), living to the end of the process.

#include "app/boxstore/engine/Tarn.h"
#include "app/boxstore/storage/SecureStorageFailure.h"
#include "app/core/AppLogger.h"
#include "app/core/Async.h"
#include "app/core/seams/ProtectedStorage.h"

#include <QByteArray>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace brevlin {

using BoxPtr = std::shared_ptr<tarn::Box>;

// A map of open boxes by the name their store uses. A closed box is dropped at the next open.
class OpenBoxes {
public:
    BoxPtr openOne(const QString &name) const;
    void keep(const QString &name, BoxPtr box) { m_boxes[name] = std::move(box); }
    void forget(const QString &name) { m_boxes.erase(name); }

private:
    mutable std::map<QString, BoxPtr> m_boxes;
};

class BoxStorageService {
public:
    static inline const QString kKeyName = QStringLiteral("mtwbRpobjszqneBybsmjnWbu");
    static inline const QString kTag = QStringLiteral("BoxStorageService");

    using KeyResult = Result<QByteArray, SecureStorageFailure>;
    using BoxResult = Result<BoxPtr, SecureStorageFailure>;

    // `boxFolder` gives the folder of the box files, or none when the platform has none.
    BoxStorageService(std::shared_ptr<ProtectedStorage> storage, std::shared_ptr<tarn::BoxRegistry> registry,
                      std::shared_ptr<const AppLogger> logger,
                      std::function<std::optional<QString>()> boxFolder = defaultBoxFolder);

    // On Linux the program's data folder (XDG data home, "<XDG_DATA_HOME>/<org>/<app>"), which
    // the engine creates owner-only (0700) with owner-only files (0600); elsewhere the user's
    // Documents folder.
    static std::optional<QString> defaultBoxFolder();

    // Never fails towards the caller; a failed initialisation is retried at the next call.
    QCoro::Task<void> initializeOnce();
    QCoro::Task<KeyResult> loadEncryptionKey();
    // Encrypted file box, or the in-memory fallback when the key is unavailable. Errors of the
    // final open (a held lock, I/O) reach the caller. The observer sees the entries of a file
    // that this call opens (tarn::OpenBoxOptions::observer).
    QCoro::Task<BoxPtr> openProtectedBox(QString name, std::shared_ptr<tarn::OpeningObserver> observer = nullptr);
    QCoro::Task<BoxPtr> openWithRecreate(QString name, std::shared_ptr<tarn::BoxCipher> cipher,
                                         std::shared_ptr<tarn::OpeningObserver> observer = nullptr);
    QCoro::Task<BoxResult> openSensitiveBox(QString name);
    // True when `box` is the fallback box registered under its name.
    bool isFallbackBox(const BoxPtr &box) const;

    // Deletes a box and its files; errors are logged and swallowed.
    QCoro::Task<void> deleteBoxFile(QString name);
    // Deletes every box whose file name ends in ".tarn" and whose box name the predicate accepts;
    // the count, 0 after an error, -1 when there is no readable box folder.
    QCoro::Task<int> sweepLegacyBoxes(std::function<bool(const QString &)> predicate);
    // Forgets and deletes the box key, then deletes the named boxes in order.
    QCoro::Task<void> resetBoxStorage(std::vector<QString> names);

    // Publishes (and replays to late listeners) when a protected box had to fall back to memory
    // because the key is unavailable, so the program can tell the user that storage is
    // unavailable and changes last only for this run.
    Broadcast<SecureStorageFailure> &unavailableNotices() { return m_notices; }

    tarn::BoxRegistry &registry() const { return *m_registry; }
    // The maps of open boxes that the preference stores and the account cache share.
    OpenBoxes &preferenceBoxes() { return m_preferenceBoxes; }
    OpenBoxes &accountBoxes() { return m_accountBoxes; }
    // The once-per-process flag of the account cache's legacy clean-up.
    bool &legacyAccountBoxDeleted() { return m_legacyAccountBoxDeleted; }

    // Test hook: the number of key loads that reached protected storage.
    int TEST_keyLoads() const { return m_keyLoads; }

private:
    QCoro::Task<KeyResult> readOrCreateKey();
    // Opens under the key; on undecodable contents logs `line`, deletes the box and opens anew.
    QCoro::Task<BoxPtr> openRecreatingUndecodable(QString name, std::shared_ptr<tarn::BoxCipher> cipher,
                                                  QString line, std::shared_ptr<tarn::OpeningObserver> observer = nullptr);
    QCoro::Task<BoxPtr> openFallback(QString name, std::optional<SecureStorageFailure> reason);
    QCoro::Task<BoxPtr> openMemoryBox(QString name);
    void logError(const QString &text) const { m_logger->logError(text, kTag); }

    // Fixed after construction.
    const std::shared_ptr<ProtectedStorage> m_storage;
    const std::shared_ptr<tarn::BoxRegistry> m_registry;
    const std::shared_ptr<const AppLogger> m_logger;
    const std::function<std::optional<QString>()> m_boxFolder;

    bool m_initialized = false;
    std::optional<QByteArray> m_cachedKey;
    quint64 m_keyGeneration = 0;
    SharedTask<KeyResult> m_pendingKey;
    std::map<QString, BoxPtr> m_fallbackBoxes;  // by lower-case name
    Broadcast<SecureStorageFailure> m_notices{true};
    OpenBoxes m_preferenceBoxes;
    OpenBoxes m_accountBoxes;
    bool m_legacyAccountBoxDeleted = false;
    int m_keyLoads = 0;
};

}  // namespace brevlin
