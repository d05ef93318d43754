#include "app/boxstore/storage/BoxStorageService.h"

#include "app/core/UseCase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace brevlin {

using tarn::BoxCipher;
using tarn::TarnError;
using tarn::TarnErrorKind;

namespace {

// Either base64 alphabet, padded or not; exactly 32 bytes. The reason never quotes the text.
Result<QByteArray> decodeKey(const QString &text) {
    for (QChar c : text)
        if (c.unicode() > 0x7f) return resultFailure(QStringLiteral("FormatException: Invalid character in key text"));
    QByteArray standard = text.toLatin1();
    standard.replace('-', '+').replace('_', '/');
    auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::Base64Encoding |
                                                               QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return resultFailure(QStringLiteral("FormatException: Invalid base64 key text"));
    if (decoded.decoded.size() != BoxCipher::kKeyLength)
        return resultFailure(QStringLiteral("FormatException: wrong key length"));
    return Result<QByteArray>::success(decoded.decoded);
}

QString textOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const TarnError &e) {
        return e.toString();
    } catch (...) {
        return errorText(error);
    }
}

// Contents that cannot be decoded under the key: the only case that justifies starting over.
bool isUndecodable(const TarnError &e) { return e.kind() == TarnErrorKind::corrupt; }

// "unreadable-20250131T235959Z": when the box was found unreadable.
QString unreadableTag() {
    return QStringLiteral("unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

}  // namespace

BoxPtr OpenBoxes::openOne(const QString &name) const {
    auto it = m_boxes.find(name);
    if (it == m_boxes.end()) return nullptr;
    if (it->second->isOpen()) return it->second;
    m_boxes.erase(it);
    return nullptr;
}

BoxStorageService::BoxStorageService(std::shared_ptr<ProtectedStorage> storage,
                                     std::shared_ptr<tarn::BoxRegistry> registry,
                                     std::shared_ptr<const AppLogger> logger,
                                     std::function<std::optional<QString>()> boxFolder)
    : m_storage(std::move(storage)),
      m_registry(std::move(registry)),
      m_logger(std::move(logger)),
      m_boxFolder(std::move(boxFolder)) {}

std::optional<QString> BoxStorageService::defaultBoxFolder() {
#if defined(Q_OS_LINUX)
    // Program data, not the user's documents: key names are stored in clear.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#endif
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

// ---- engine and key ---------------------------------------------------------------------------

QCoro::Task<void> BoxStorageService::initializeOnce() {
    if (m_initialized) co_return;
    const auto folder = m_boxFolder ? m_boxFolder() : std::nullopt;
    if (!folder) {
        logError(QStringLiteral("Tarn initialization failed: the platform gives no folder for the boxes"));
        co_return;
    }
    m_registry->init(*folder);
    m_initialized = true;
}

QCoro::Task<BoxStorageService::KeyResult> BoxStorageService::loadEncryptionKey() {
    if (m_cachedKey) co_return KeyResult::success(*m_cachedKey);
    // Every caller that arrives while a load runs waits for that one load.
    if (!m_pendingKey.isValid() || m_pendingKey.isDone()) m_pendingKey = SharedTask<KeyResult>(readOrCreateKey());
    co_return co_await m_pendingKey.get();
}

QCoro::Task<BoxStorageService::KeyResult> BoxStorageService::readOrCreateKey() {
    ++m_keyLoads;
    const quint64 generation = m_keyGeneration;  // a reset while this load waits drops its key
    const auto fail = [this](SecureStorageFailureReason reason, const QString &line) {
        logError(line);
        return KeyResult::failure(SecureStorageFailure::of(reason));
    };
    auto stored = co_await m_storage->read(kKeyName);
    if (stored.isFailure())
        co_return fail(SecureStorageFailureReason::unavailable,
                       QStringLiteral("Tarn encryption key unavailable: ") + stored.failure().message);
    if (stored.value()) {
        auto key = decodeKey(*stored.value());
        if (key.isFailure())
            co_return fail(SecureStorageFailureReason::corruptKey,
                           QStringLiteral("Tarn encryption key is corrupt: ") + key.failure().message);
        if (generation == m_keyGeneration) m_cachedKey = key.value();
        co_return KeyResult::success(key.value());
    }
    // Only a positive "not found" gets here: a read that failed returned above.
    const QByteArray fresh = m_registry->generateSecureKey();
    if (fresh.size() != BoxCipher::kKeyLength)
        co_return fail(SecureStorageFailureReason::unavailable,
                       QStringLiteral("Tarn encryption key unavailable: the secure random source failed"));
    const QString text = QString::fromLatin1(fresh.toBase64(QByteArray::Base64UrlEncoding));
    auto written = co_await m_storage->write(kKeyName, text);
    if (written.isFailure())
        co_return fail(SecureStorageFailureReason::unavailable,
                       QStringLiteral("Tarn encryption key unavailable: ") + written.failure().message);
    if (generation == m_keyGeneration) m_cachedKey = fresh;
    co_return KeyResult::success(fresh);
}

// ---- opening ----------------------------------------------------------------------------------

QCoro::Task<BoxPtr> BoxStorageService::openProtectedBox(QString name, std::shared_ptr<tarn::OpeningObserver> observer) {
    co_await initializeOnce();
    auto key = co_await loadEncryptionKey();
    std::shared_ptr<BoxCipher> cipher = key.isSuccess() ? BoxCipher::create(key.value()) : nullptr;
    const QString lower = name.toLower();

    auto found = m_fallbackBoxes.find(lower);
    if (found != m_fallbackBoxes.end() && !found->second->isOpen()) {
        m_fallbackBoxes.erase(found);
        found = m_fallbackBoxes.end();
    }
    if (found == m_fallbackBoxes.end()) {
        if (cipher) co_return co_await openWithRecreate(name, cipher, observer);
        co_return co_await openFallback(name, key.isFailure() ? std::optional(key.failure()) : std::nullopt);
    }
    BoxPtr fallback = found->second;
    if (!cipher) co_return fallback;

    // The key is back: what was written meanwhile goes into the encrypted file, over entries of
    // the same keys.
    tarn::BoxEntries entries;
    const auto keys = fallback->keys();
    const auto values = fallback->values();
    for (size_t i = 0; i < keys.size(); ++i) entries.emplace_back(keys[i], values[i]);
    m_fallbackBoxes.erase(lower);
    co_await fallback->close();
    BoxPtr box;
    std::exception_ptr failure;
    try {
        // Not observed: the entries put below would be missing from what an observer saw.
        box = co_await openWithRecreate(name, cipher);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The file box cannot be opened now (a held lock, I/O): keep the entries in memory for
        // the next attempt and report the error.
        BoxPtr kept = co_await openMemoryBox(name);
        if (!entries.empty()) co_await kept->putAll(std::move(entries));
        m_fallbackBoxes[lower] = kept;
        std::rethrow_exception(failure);
    }
    if (!entries.empty()) co_await box->putAll(std::move(entries));
    co_return box;
}

QCoro::Task<BoxPtr> BoxStorageService::openFallback(QString name, std::optional<SecureStorageFailure> reason) {
    // Opening the file without the key would write preferences and catalogues in the clear, and
    // the key's return would then cut that file to nothing: memory holds them for this run.
    logError(QStringLiteral("Box %1 cannot be read without the encryption key and the key is unavailable; "
                            "keeping the file and using memory for now")
                 .arg(name));
    BoxPtr box = co_await openMemoryBox(name);
    m_fallbackBoxes[name.toLower()] = box;
    m_notices.publish(reason.value_or(SecureStorageFailure::of(SecureStorageFailureReason::unavailable)));
    co_return box;
}

QCoro::Task<BoxPtr> BoxStorageService::openMemoryBox(QString name) {
    return m_registry->openBox(name, tarn::BoxValueType::dynamic,
                               tarn::OpenBoxOptions{.cipher = nullptr, .crashRecovery = true, .bytes = QByteArray()});
}

QCoro::Task<BoxPtr> BoxStorageService::openWithRecreate(QString name, std::shared_ptr<BoxCipher> cipher,
                                                        std::shared_ptr<tarn::OpeningObserver> observer) {
    return openRecreatingUndecodable(name, std::move(cipher), QStringLiteral("Recreating unreadable box ") + name,
                                     std::move(observer));
}

QCoro::Task<BoxPtr> BoxStorageService::openRecreatingUndecodable(QString name, std::shared_ptr<BoxCipher> cipher,
                                                                 QString line,
                                                                 std::shared_ptr<tarn::OpeningObserver> observer) {
    const tarn::OpenBoxOptions options{.cipher = cipher, .crashRecovery = true, .bytes = std::nullopt, .observer = observer};
    std::exception_ptr failure;
    bool underAnotherKey = false;
    try {
        co_return co_await m_registry->openBox(name, tarn::BoxValueType::dynamic, options);
    } catch (const TarnError &e) {
        underAnotherKey = e.kind() == TarnErrorKind::unreadable;
        // A held lock, I/O or permission error: reported, file kept.
        if (!isUndecodable(e) && !underAnotherKey) throw;
        failure = std::current_exception();
    }
    if (underAnotherKey) {
        // Written under an earlier key (a reset or lost keyring) or damaged at its start: the
        // entries may still be read with that key, so the file is kept rather than deleted.
        const QString kept = m_registry->keepBoxFileAside(name, unreadableTag());
        logError(line + QStringLiteral(": ") + textOf(failure) + QStringLiteral(" Kept the old file as ") +
                 QFileInfo(kept).fileName());
    } else {
        logError(line + QStringLiteral(": ") + textOf(failure));
        co_await m_registry->deleteBoxFromDisk(name);
    }
    co_return co_await m_registry->openBox(name, tarn::BoxValueType::dynamic, options);
}

QCoro::Task<BoxStorageService::BoxResult> BoxStorageService::openSensitiveBox(QString name) {
    co_await initializeOnce();
    auto key = co_await loadEncryptionKey();
    if (key.isFailure()) co_return BoxResult::failure(key.failure());
    BoxPtr box = co_await openRecreatingUndecodable(
        name, BoxCipher::create(key.value()),
        QStringLiteral("Recreating undecryptable sensitive box %1 under a valid key").arg(name));
    co_return BoxResult::success(std::move(box));
}

bool BoxStorageService::isFallbackBox(const BoxPtr &box) const {
    if (!box) return false;
    auto it = m_fallbackBoxes.find(box->name().toLower());
    return it != m_fallbackBoxes.end() && it->second == box;
}

// ---- deleting ---------------------------------------------------------------------------------

QCoro::Task<void> BoxStorageService::deleteBoxFile(QString name) {
    // Callers delete before their first open (the legacy account box): without the box folder
    // the deletion could not find the file.
    co_await initializeOnce();
    std::exception_ptr failure;
    try {
        // A fallback box lives in memory only: close it so the file itself can go.
        if (auto it = m_fallbackBoxes.find(name.toLower()); it != m_fallbackBoxes.end()) {
            BoxPtr fallback = it->second;
            m_fallbackBoxes.erase(it);
            if (fallback->isOpen()) co_await fallback->close();
        }
        co_await m_registry->deleteBoxFromDisk(name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) logError(QStringLiteral("Failed to delete box %1 from disk: %2").arg(name, textOf(failure)));
}

QCoro::Task<int> BoxStorageService::sweepLegacyBoxes(std::function<bool(const QString &)> predicate) {
    co_await initializeOnce();
    std::optional<QString> home;
    try {
        home = m_registry->homePath();
    } catch (...) {
    }
    if (!home || home->isEmpty()) co_return -1;
    const QDir folder(*home);
    if (!folder.exists()) co_return 0;
    if (!QFileInfo(*home).isReadable()) co_return -1;
    int count = 0;
    std::exception_ptr failure;
    try {
        const auto entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const auto &entry : entries) {
            const QString file = entry.fileName().toLower();
            if (!file.endsWith(QStringLiteral(".tarn"))) continue;
            const QString box = file.chopped(5);
            if (!predicate(box)) continue;
            co_await deleteBoxFile(box);
            ++count;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logError(QStringLiteral("Sweeping legacy boxes failed: ") + textOf(failure));
        co_return 0;
    }
    co_return count;
}

QCoro::Task<void> BoxStorageService::resetBoxStorage(std::vector<QString> names) {
    m_cachedKey.reset();
    m_pendingKey = {};
    ++m_keyGeneration;
    auto removed = co_await m_storage->remove(kKeyName);
    if (removed.isFailure())
        logError(QStringLiteral("Failed to delete Tarn encryption key during reset: ") + removed.failure().message);
    for (const auto &name : names) co_await deleteBoxFile(name);
}

}  // namespace brevlin
