/*
 * Stores the session marker and the cached user as plain strings in protected storage and decides
 * on reading what counts as valid. The marker is one string that confirm builds and isConfirmed
 * takes apart, both using the same clock. The user is spread over six keys, and "user_id" alone
 * decides whether there is a user. Saving and clearing hand all six operations to whenAll without
 * a rollback, so a failure can leave some keys changed and others not.
 */
#include "app/identity/auth/AuthStores.h"

#include "app/core/Async.h"

#include <array>

namespace brevlin {

namespace {
// The largest distance from the epoch that a date can have.
constexpr qint64 kMaxDateMillis = 8'640'000'000'000'000LL;

const QString kUserId = QStringLiteral("user_id");
const QString kEmail = QStringLiteral("user_email");
const QString kDisplayName = QStringLiteral("user_display_name");
const QString kPhotoUrl = QStringLiteral("user_photo_url");
const QString kEmailVerified = QStringLiteral("user_email_verified");
const QString kHasPassword = QStringLiteral("user_has_password");

// readCachedUser compares with exactly "true", so both sides must keep this spelling.
QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// Undoes what saveCachedUser does to a missing name or photo, which it stores as an empty string.
std::optional<QString> nonEmpty(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return std::nullopt;
    return text;
}
}  // namespace

QCoro::Task<bool> SessionConfirmationStore::isConfirmed(QString userId) {
    const auto read = co_await m_storage->read(kKey);
    if (!read.isSuccess() || !read.value()) co_return false;
    const QString &marker = *read.value();
    // Split at the last bar, because the number never holds one while an id might:
    // "a|b|1700000000000" gives the id "a|b".
    const qsizetype bar = marker.lastIndexOf(QLatin1Char('|'));
    // Refuses a marker without a bar (-1) and one with an empty id (0).
    if (bar <= 0) co_return false;
    if (marker.left(bar) != userId) co_return false;
    bool ok = false;
    const qint64 millis = marker.mid(bar + 1).toLongLong(&ok);
    // The range test must precede the multiplication below: 8.64e15 ms times 1000 is 8.64e18,
    // which still fits the signed 64-bit limit of about 9.22e18.
    if (!ok || millis > kMaxDateMillis || millis < -kMaxDateMillis) co_return false;
    const int64_t elapsedMicros = m_clock->now().microsSinceEpoch() - millis * 1000;
    // A marker from the future, as after the clock was set back, would otherwise stay valid for
    // longer than 12 hours.
    if (elapsedMicros < 0) co_return false;
    // The limit is 43,200,000,000 microseconds; a marker exactly that old has already expired.
    co_return elapsedMicros < std::chrono::duration_cast<std::chrono::microseconds>(kValidity).count();
}

// There is a single key, so confirming one user replaces the marker of another.
QCoro::Task<void> SessionConfirmationStore::confirm(QString userId) {
    const qint64 millis = m_clock->now().microsSinceEpoch() / 1000;
    (void)co_await m_storage->write(kKey, userId + QLatin1Char('|') + QString::number(millis));
}

QCoro::Task<void> SessionConfirmationStore::clear() { (void)co_await m_storage->remove(kKey); }

QCoro::Task<Result<std::optional<AuthUser>>> CachedUserStore::readCachedUser() {
    const auto fail = [](const ProtectedStorageError &e) {
        return Result<std::optional<AuthUser>>::failure(Failure{QStringLiteral("Failed to get cached user: ") + e.message});
    };
    const auto id = co_await m_storage->read(kUserId);
    if (!id.isSuccess()) co_return fail(id.failure());
    // No id means no cached user, whatever the other keys hold; they are not read.
    if (!id.value()) co_return Result<std::optional<AuthUser>>::success(std::nullopt);
    std::array<std::optional<QString>, 5> values;
    // The order is tied to the indexes used below, from 0 for the e-mail to 4 for the password
    // flag; a new key belongs at the end.
    const std::array<QString, 5> keys = {kEmail, kDisplayName, kPhotoUrl, kEmailVerified, kHasPassword};
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto r = co_await m_storage->read(keys[i]);
        // One unreadable key fails the whole read, so no half-filled user is returned. A key that
        // is merely absent leaves its value empty.
        if (!r.isSuccess()) co_return fail(r.failure());
        values[i] = r.value();
    }
    AuthUser user;
    user.id = *id.value();
    user.email = values[0].value_or(QString());
    user.displayName = nonEmpty(values[1]);
    user.photoUrl = nonEmpty(values[2]);
    // An absent key or any text other than "true" counts as false.
    user.emailVerified = values[3] == QStringLiteral("true");
    user.hasPassword = values[4] == QStringLiteral("true");
    co_return Result<std::optional<AuthUser>>::success(std::move(user));
}

QCoro::Task<Result<Unit>> CachedUserStore::saveCachedUser(AuthUser user) {
    std::vector<QCoro::Task<StorageResult<Unit>>> writes;
    writes.push_back(m_storage->write(kUserId, user.id));
    writes.push_back(m_storage->write(kEmail, user.email));
    // Written even when there is no name, so that the name of a user saved earlier does not
    // survive under the new id.
    writes.push_back(m_storage->write(kDisplayName, user.displayName.value_or(QString())));
    writes.push_back(m_storage->write(kPhotoUrl, user.photoUrl.value_or(QString())));
    writes.push_back(m_storage->write(kEmailVerified, flag(user.emailVerified)));
    writes.push_back(m_storage->write(kHasPassword, flag(user.hasPassword)));
    // All results are in before the first failure is reported.
    for (const auto &r : co_await whenAll(std::move(writes)))
        if (!r.isSuccess()) co_return resultFailure(QStringLiteral("Failed to save user: ") + r.failure().message);
    co_return resultSuccess();
}

QCoro::Task<Result<Unit>> CachedUserStore::clearCachedUser() {
    std::vector<QCoro::Task<StorageResult<Unit>>> removals;
    // Must name every key that saveCachedUser writes; a key missing here would outlive the
    // sign-out.
    for (const QString &key : {kUserId, kEmail, kDisplayName, kPhotoUrl, kEmailVerified, kHasPassword})
        removals.push_back(m_storage->remove(key));
    for (const auto &r : co_await whenAll(std::move(removals)))
        if (!r.isSuccess()) co_return resultFailure(QStringLiteral("Failed to clear user: ") + r.failure().message);
    co_return resultSuccess();
}

}  // namespace brevlin
