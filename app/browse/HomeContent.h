#pragma once
// The states of the home route's catalogue (HomeContentController) and the loads it is built on.
//
// HomeCatalogueSource is the narrow door to the content library and the account store: the
// active account, the cached catalogue, the source sync (cached or forced) and the reset of local
// protected storage. The program's one sits over the library's use cases; tests pass fakes.

#include "app/core/Result.h"
#include "app/records/ContentRecords.h"
#include "app/records/IptvAccount.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace brevlin {

struct HomeRefreshNotice {
    int id = 0;
    int newItemCount = 0;
    bool changed = false;
    bool failed = false;
    bool operator==(const HomeRefreshNotice &) const = default;
};

struct HomeInitial {
    bool operator==(const HomeInitial &) const = default;
};
struct HomeLoading {
    bool operator==(const HomeLoading &) const = default;
};
struct HomeLoaded {
    IptvAccount account;
    // Shared, never changed in place: readers compare list objects to skip work.
    std::shared_ptr<const CatalogSnapshot> snapshot;
    bool refreshing = false;
    std::optional<HomeRefreshNotice> notice;

    HomeLoaded withRefreshing(bool v, std::optional<HomeRefreshNotice> n = std::nullopt) const {
        auto c = *this;
        c.refreshing = v;
        c.notice = n;
        return c;
    }
    bool operator==(const HomeLoaded &o) const {
        return account == o.account && refreshing == o.refreshing && notice == o.notice &&
               (snapshot == o.snapshot || (snapshot && o.snapshot && *snapshot == *o.snapshot));
    }
};
// Home's first screen before the whole cached catalogue is read: the categories and the movies
// of `account`'s snapshot, whose series and channels are still empty. Not a catalogue: whatever
// needs the whole one (search, the detail, the other sections) waits for HomeLoaded, whose movie
// list is then this very list.
struct HomeFirstScreen {
    IptvAccount account;
    std::shared_ptr<const CatalogSnapshot> snapshot;
};
struct HomeError {
    QString message;
    bool operator==(const HomeError &) const = default;
};

using HomeContentState = std::variant<HomeInitial, HomeLoading, HomeLoaded, HomeError>;

inline const HomeLoaded *loadedOf(const HomeContentState &s) { return std::get_if<HomeLoaded>(&s); }

class HomeCatalogueSource {
public:
    virtual ~HomeCatalogueSource() = default;
    // A protected-storage failure carries "home_error_secure_storage_unavailable".
    virtual QCoro::Task<Result<ActiveAccount>> loadActiveAccount() = 0;
    virtual QCoro::Task<Result<CatalogSnapshot>> loadCachedCatalogue(AccountCredentials credentials) = 0;
    // The same with home's first screen handed to `firstScreen` (on this thread) as soon as it
    // is read: the categories and the movies, when there are movies, in a snapshot without
    // series and channels; the rest is read once the task it gives back is done (the first
    // screen on show), and the snapshot then answered holds that same movie list. Without a
    // first step of its own, the source answers in one.
    virtual QCoro::Task<Result<CatalogSnapshot>> loadCachedCatalogueInSteps(AccountCredentials credentials,
                                                                            std::function<QCoro::Task<void>(CatalogSnapshot)> firstScreen) {
        (void)firstScreen;
        return loadCachedCatalogue(std::move(credentials));
    }
    // From the source, writing the cache; failures carry the network error keys.
    virtual QCoro::Task<Result<CatalogSnapshot>> syncCatalogue(AccountCredentials credentials) = 0;
    // The same with the cache bypassed.
    virtual QCoro::Task<Result<CatalogSnapshot>> refreshCatalogue(AccountCredentials credentials) = 0;
    virtual QCoro::Task<Result<Unit>> resetLocalSecureStorage() = 0;
};

// New movies, series and channels of `fresh` by identity key (not counting changed or removed
// ones, nor categories).
int countCatalogChanges(const CatalogSnapshot &fresh, const CatalogSnapshot &shown);

}  // namespace brevlin
