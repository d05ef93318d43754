#pragma once
// What the frame asks of subsystems that sit above it (identity, guest mode, accounts). Each
// seam is registered in the ServiceLocator by the subsystem that provides it; until then the
// frame uses the do-nothing answer named below, so the start-up works on its own:
//   AuthStatusCheck        CheckAuthStatus (quick flag)          unregistered: not signed in
//   GuestSessionCheck      IsGuestSessionActive                  unregistered: no guest session
//   AccountListing         LoadAccounts, reduced to what the frame reads (last use and source
//                          type of each account, in list order)  unregistered: no accounts
//   ActiveAccountCacheClearing  loadActiveAccount + ClearAccountCache of its credentials
//                                                                unregistered: nothing to clear
//   StorageNoticeSource    the box storage's notices that protected storage is unavailable
//                                                                unregistered: no notices

#include "app/core/AccountSourceType.h"
#include "app/core/Async.h"
#include "app/core/DateTime.h"
#include "app/core/Result.h"
#include "app/core/ServiceLocator.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <vector>

namespace brevlin {

struct AccountSummary {
    std::optional<DateTime> lastUsedAt;
    AccountSourceType sourceType = AccountSourceType::xtream;
    bool operator==(const AccountSummary &) const = default;
};

class AuthStatusCheck {
public:
    virtual ~AuthStatusCheck() = default;
    virtual QCoro::Task<Result<bool>> call(bool quick) = 0;
};

class GuestSessionCheck {
public:
    virtual ~GuestSessionCheck() = default;
    virtual QCoro::Task<Result<bool>> call() = 0;
};

class AccountListing {
public:
    virtual ~AccountListing() = default;
    virtual QCoro::Task<Result<std::vector<AccountSummary>>> call() = 0;
};

class ActiveAccountCacheClearing {
public:
    virtual ~ActiveAccountCacheClearing() = default;
    // Clears the active account's catalogue cache, if there is an active account; never fails.
    virtual QCoro::Task<void> call() = 0;
};

class StorageNoticeSource {
public:
    virtual ~StorageNoticeSource() = default;
    // Calls `onNotice` with the notice's translation key for every notice, the latest one first
    // when there was one before.
    [[nodiscard]] virtual Subscription listen(std::function<void(const QString &key)> onNotice) = 0;
};

// Up while identity's guest-data dialogs run: the remote configuration's announcement and update
// prompts wait until it falls. Registered by the composition root; the application root listens.
class GuestMigrationSignal {
public:
    void set(bool on) {
        m_on = on;
        if (m_listener) m_listener(on);
    }
    bool isOn() const { return m_on; }
    // One listener; an empty function stops listening.
    void listen(std::function<void(bool)> listener) { m_listener = std::move(listener); }

private:
    bool m_on = false;
    std::function<void(bool)> m_listener;
};

// The registered seam, or the do-nothing one.
std::shared_ptr<AuthStatusCheck> authStatusCheck(ServiceLocator &registry);
std::shared_ptr<GuestSessionCheck> guestSessionCheck(ServiceLocator &registry);
std::shared_ptr<AccountListing> accountListing(ServiceLocator &registry);
std::shared_ptr<ActiveAccountCacheClearing> activeAccountCacheClearing(ServiceLocator &registry);

// The account with the latest use among the summaries, or none when none was used.
std::optional<AccountSummary> activeAccountOf(const std::vector<AccountSummary> &accounts);

}  // namespace brevlin
