/*
 * Keeps the anonymous id, the consent and the usage profile in protected storage. The id store
 * answers even when a read fails, with an id made on the spot or with consent given. The profile
 * store throws AnalyticsProfileError for a failed read, unreadable JSON or a failed write, and
 * gives none only for a missing value, so callers can tell absence from failure.
 */
#include "app/frame/analytics/AnalyticsStores.h"

#include <QUuid>

namespace brevlin {

namespace {
const QString kAnonIdKey = QStringLiteral("analytics_anon_id");
const QString kConsentKey = QStringLiteral("analytics_enabled");
const QString kProfileKey = QStringLiteral("analytics_profile");
}  // namespace

QCoro::Task<QString> AnalyticsIdStore::anonymousId() {
    if (m_anonId) co_return *m_anonId;
    auto storage = m_storage;
    const auto stored = co_await storage->read(kAnonIdKey);
    if (m_anonId) co_return *m_anonId;  // a concurrent caller got there first
    // An empty stored text counts as absent and is replaced by a new id.
    if (stored.isSuccess() && stored.value() && !stored.value()->isEmpty()) {
        m_anonId = *stored.value();
        co_return *m_anonId;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Set before the write suspends, so a caller arriving meanwhile gets this id and does not make
    // a second one.
    m_anonId = id;
    // Written only when the read told a real absence: a store that failed may hold an id.
    if (stored.isSuccess()) co_await storage->write(kAnonIdKey, id);
    co_return id;
}

QCoro::Task<bool> AnalyticsIdStore::readConsent() {
    const auto stored = co_await m_storage->read(kConsentKey);
    co_return !(stored.isSuccess() && stored.value() && *stored.value() == QLatin1String("false"));
}

QCoro::Task<void> AnalyticsIdStore::saveConsent(bool consent) {
    co_await m_storage->write(kConsentKey, consent ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<std::optional<AnalyticsProfile>> ProtectedAnalyticsProfileStore::load() {
    const auto stored = co_await m_storage->read(kProfileKey);
    if (stored.isFailure()) throw AnalyticsProfileError(stored.failure().message.toStdString());
    if (!stored.value()) co_return std::nullopt;
    const auto json = parseJson(stored.value()->toUtf8());
    if (!json) throw AnalyticsProfileError("analytics profile is not JSON");
    co_return AnalyticsProfile::fromJson(*json);
}

QCoro::Task<void> ProtectedAnalyticsProfileStore::save(AnalyticsProfile profile) {
    const auto written = co_await m_storage->write(kProfileKey, QString::fromUtf8(toJsonBytes(profile.toJson())));
    if (written.isFailure()) throw AnalyticsProfileError(written.failure().message.toStdString());
}

}  // namespace brevlin
