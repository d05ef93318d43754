#include "app/core/seams/StartupSeams.h"

namespace brevlin {

namespace {

struct NotSignedIn final : AuthStatusCheck {
    QCoro::Task<Result<bool>> call(bool) override { co_return resultSuccess(false); }
};
struct NoGuest final : GuestSessionCheck {
    QCoro::Task<Result<bool>> call() override { co_return resultSuccess(false); }
};
struct NoAccounts final : AccountListing {
    QCoro::Task<Result<std::vector<AccountSummary>>> call() override {
        co_return Result<std::vector<AccountSummary>>::success({});
    }
};
struct NothingToClear final : ActiveAccountCacheClearing {
    QCoro::Task<void> call() override { co_return; }
};

template <typename Seam, typename Fallback>
std::shared_ptr<Seam> seamOr(ServiceLocator &registry) {
    // The locator is asked on each call and the fallback is not registered, so a seam registered
    // later is found by the next call, but a caller that kept a fallback goes on using it.
    if (registry.isRegistered<Seam>()) return registry.resolve<Seam>();
    return std::make_shared<Fallback>();
}

}  // namespace

std::shared_ptr<AuthStatusCheck> authStatusCheck(ServiceLocator &r) { return seamOr<AuthStatusCheck, NotSignedIn>(r); }
std::shared_ptr<GuestSessionCheck> guestSessionCheck(ServiceLocator &r) { return seamOr<GuestSessionCheck, NoGuest>(r); }
std::shared_ptr<AccountListing> accountListing(ServiceLocator &r) { return seamOr<AccountListing, NoAccounts>(r); }
std::shared_ptr<ActiveAccountCacheClearing> activeAccountCacheClearing(ServiceLocator &r) {
    return seamOr<ActiveAccountCacheClearing, NothingToClear>(r);
}

std::optional<AccountSummary> activeAccountOf(const std::vector<AccountSummary> &accounts) {
    std::optional<AccountSummary> best;
    for (const AccountSummary &a : accounts) {
        if (!a.lastUsedAt) continue;
        // Only a strictly later use replaces the best so far, so a tie keeps list order: uses at
        // 10:00, 12:00 and 12:00 give the second account.
        if (!best || best->lastUsedAt->isBefore(*a.lastUsedAt)) best = a;
    }
    return best;
}

}  // namespace brevlin
