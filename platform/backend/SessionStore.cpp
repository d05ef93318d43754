/*
 * Reads, writes and removes two separate entries in protected storage, the session as JSON text
 * and the verifier as plain text. Each method copies the shared storage pointer first, so the
 * storage stays alive while the coroutine waits, even if this object is destroyed.
 */
#include "platform/backend/SessionStore.h"

namespace brevlin {

QCoro::Task<StorageResult<std::optional<BackendSession>>> SessionStore::readSession(DateTime now) {
    auto storage = m_storage;
    const auto stored = co_await storage->read(QString::fromLatin1(kSessionKey));
    // Returned before any parsing, so a failed read never leads to the removal below.
    if (!stored) co_return StorageResult<std::optional<BackendSession>>::failure(stored.failure());
    if (!stored.value()) co_return StorageResult<std::optional<BackendSession>>::success(std::nullopt);
    const auto json = parseJson(stored.value()->toUtf8());
    auto session = json ? BackendSession::fromJson(*json, now) : std::nullopt;
    // An expired session is not removed here; it still parses and is returned, leaving the caller
    // to check the expiry.
    if (!session) co_await storage->remove(QString::fromLatin1(kSessionKey));
    co_return StorageResult<std::optional<BackendSession>>::success(std::move(session));
}

QCoro::Task<StorageResult<Unit>> SessionStore::writeSession(BackendSession session) {
    auto storage = m_storage;
    // Replaces the whole entry under one key.
    co_return co_await storage->write(QString::fromLatin1(kSessionKey), QString::fromUtf8(toJsonBytes(session.toJson())));
}

QCoro::Task<StorageResult<Unit>> SessionStore::removeSession() {
    auto storage = m_storage;
    co_return co_await storage->remove(QString::fromLatin1(kSessionKey));
}

QCoro::Task<StorageResult<std::optional<QString>>> SessionStore::readVerifier() {
    auto storage = m_storage;
    co_return co_await storage->read(QString::fromLatin1(kVerifierKey));
}

QCoro::Task<StorageResult<Unit>> SessionStore::writeVerifier(QString verifier) {
    auto storage = m_storage;
    co_return co_await storage->write(QString::fromLatin1(kVerifierKey), verifier);
}

QCoro::Task<StorageResult<Unit>> SessionStore::removeVerifier() {
    auto storage = m_storage;
    co_return co_await storage->remove(QString::fromLatin1(kVerifierKey));
}

}  // namespace brevlin
