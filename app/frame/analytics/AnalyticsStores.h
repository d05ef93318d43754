#pragma once
// The stores behind analytics, over protected storage:
// - AnalyticsIdStore: the installation's anonymous id ("analytics_anon_id", a random UUID made
//   at the first request and kept for good) and the user's consent ("analytics_enabled": only
//   the exact text "false" withdraws it; no stored value is consent).
// - AnalyticsProfileStore: the on-device usage profile; load gives none when nothing (readable)
//   is stored and throws when the store fails.
// When protected storage cannot be read, the id is made for this run and kept in memory, so
// analytics and crash keys still work; a failed consent read counts as no stored choice.

#include "app/core/seams/ProtectedStorage.h"
#include "app/frame/analytics/AnalyticsProfile.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace brevlin {

class AnalyticsIdStore {
public:
    explicit AnalyticsIdStore(std::shared_ptr<ProtectedStorage> storage) : m_storage(std::move(storage)) {}

    QCoro::Task<QString> anonymousId();
    QCoro::Task<bool> readConsent();
    QCoro::Task<void> saveConsent(bool consent);

private:
    std::shared_ptr<ProtectedStorage> m_storage;
    std::optional<QString> m_anonId;
};

class AnalyticsProfileStore {
public:
    virtual ~AnalyticsProfileStore() = default;
    virtual QCoro::Task<std::optional<AnalyticsProfile>> load() = 0;
    virtual QCoro::Task<void> save(AnalyticsProfile profile) = 0;
};

// The profile as JSON text under "analytics_profile".
class ProtectedAnalyticsProfileStore final : public AnalyticsProfileStore {
public:
    explicit ProtectedAnalyticsProfileStore(std::shared_ptr<ProtectedStorage> storage) : m_storage(std::move(storage)) {}
    QCoro::Task<std::optional<AnalyticsProfile>> load() override;
    QCoro::Task<void> save(AnalyticsProfile profile) override;

private:
    std::shared_ptr<ProtectedStorage> m_storage;
};

}  // namespace brevlin
