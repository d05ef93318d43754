/*
 * Supplies catalogue entries with readable defaults and a source whose answers the test controls.
 * Each loader of the fake source hands its call to a Script, which records it and suspends the
 * caller until a value is set and its completion fires. Pumping the Qt event loop then lets the
 * resumed controller code run. Calls are numbered from 0 in the order they arrive, and tests
 * answer them by that number.
 */
#pragma once
// Catalogue builders and a scripted catalogue source for the browse tests. Each call of the
// source waits until the test answers it (or answers at once when an immediate value is set),
// so tests decide how loads interleave; pending calls are answered at teardown.

#include "app/browse/HomeContentController.h"
#include "app/browse/RecentSearchesController.h"
#include "app/core/Async.h"
#include "tests/support/Coro.h"

#include <QCoreApplication>
#include <memory>
#include <vector>

namespace brevlin::test {

inline Movie movie(QString id, QString name, double rating = 0, int64_t addedSecs = 0, QString category = QStringLiteral("1")) {
    Movie m;
    m.streamId = id;
    m.name = name;
    m.rating = rating;
    // Seconds become microseconds, so 100 is stored as 100,000,000. The default 0 is the epoch
    // itself, and a negative value lies before it.
    m.added = DateTime::fromMicros(addedSecs * DateTime::kMicrosPerSecond);
    m.categoryId = category;
    return m;
}

inline LiveStream channel(QString id, QString name, QList<Text> categories = {}, std::optional<QString> displayName = {}) {
    LiveStream c;
    c.streamId = Text(id);
    c.name = name;
    c.categoryIds = std::move(categories);
    // Reads the member because the parameter has just been moved from. Only a single category also
    // fills categoryId; a channel in both "A" and "B" leaves it unset.
    if (c.categoryIds.size() == 1) c.categoryId = c.categoryIds.front();
    if (displayName) c.displayName = Text(*displayName);
    return c;
}

inline Series series(QString id, QString name, SeasonEpisodes seasons = {}) {
    Series s;
    s.seriesId = id;
    s.name = name;
    s.seasonEpisodes = std::move(seasons);
    return s;
}

// The id also goes into the name and the URL, so accounts with different ids differ in their
// credentials too.
inline IptvAccount account(QString id = QStringLiteral("a1"), AccountSourceType type = AccountSourceType::xtream) {
    IptvAccount a;
    a.id = id;
    a.name = QStringLiteral("Line ") + id;
    a.credentials = AccountCredentials{QStringLiteral("user"), QStringLiteral("pass"),
                                       QStringLiteral("http://panel.test/") + id, type};
    a.lastUsedAt = DateTime::fromMicros(1);
    return a;
}

// Several rounds, because handling one event can queue another. It does not wait for work still
// running on another thread.
inline void settle(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

template <typename T>
class Script {
public:
    // A reply counts as answered once value is set; done only wakes the waiting caller.
    struct Reply {
        Completion done;
        std::optional<T> value;
    };
    std::optional<T> immediate;

    QCoro::Task<T> next() {
        auto reply = std::make_shared<Reply>();
        // Recorded before the immediate branch, so calls() also counts calls answered at once.
        m_calls.push_back(reply);
        if (immediate) {
            // Marks the call as answered, so pending() is false for it and answerPending skips it.
            reply->value = immediate;
            T copy = *immediate;  // QCoro moves from what it is given
            co_return copy;
        }
        co_await reply->done;
        T copy = *reply->value;
        co_return copy;
    }
    int calls() const { return int(m_calls.size()); }
    // The index is not checked: i must be below calls().
    bool pending(int i) const { return !m_calls[size_t(i)]->value; }
    void answer(int i, T value) {
        // The value has to be in place before complete(), since the resumed coroutine dereferences
        // it.
        m_calls[size_t(i)]->value = std::move(value);
        m_calls[size_t(i)]->done.complete();
        settle();
    }
    // Gives every waiting call its own copy of the value. Unlike answer, it does not pump events;
    // the caller has to settle afterwards.
    void answerPending(const T &value) {
        for (auto &c : m_calls)
            if (!c->value) {
                c->value = value;
                c->done.complete();
            }
    }

private:
    std::vector<std::shared_ptr<Reply>> m_calls;
};

using SnapshotResult = Result<CatalogSnapshot>;

class FakeCatalogueSource final : public HomeCatalogueSource {
public:
    Script<Result<ActiveAccount>> active;
    Script<SnapshotResult> cached, synced, refreshed;
    int resets = 0;

    // The account is answered at once, so a test has to script only the catalogue calls unless it
    // clears this.
    FakeCatalogueSource() { active.immediate = Result<ActiveAccount>::success(ActiveAccount{account()}); }
    ~FakeCatalogueSource() override { finish(); }

    // Fails whatever is still waiting, so suspended loads run to their end instead of staying
    // parked. Tests may call it early; the destructor calls it again, and calls already answered
    // are skipped.
    void finish() {
        const auto failed = SnapshotResult::failure(Failure{QStringLiteral("teardown")});
        active.answerPending(Result<ActiveAccount>::failure(Failure{QStringLiteral("teardown")}));
        cached.answerPending(failed);
        synced.answerPending(failed);
        refreshed.answerPending(failed);
        settle(10);
    }

    QCoro::Task<Result<ActiveAccount>> loadActiveAccount() override { return active.next(); }
    QCoro::Task<SnapshotResult> loadCachedCatalogue(AccountCredentials) override { return cached.next(); }
    // A cache read in steps hands its first screen over when the test calls `firstScreen`.
    bool inSteps = false;
    // Empty until a stepped load has been requested, so tests check it before calling it.
    std::function<QCoro::Task<void>(CatalogSnapshot)> firstScreen;
    QCoro::Task<SnapshotResult> loadCachedCatalogueInSteps(AccountCredentials c, std::function<QCoro::Task<void>(CatalogSnapshot)> first) override {
        // Both paths draw on the cached script: the final catalogue is answered through cached
        // either way, and without inSteps the callback is dropped unused.
        if (!inSteps) return loadCachedCatalogue(std::move(c));
        firstScreen = std::move(first);
        return cached.next();
    }
    QCoro::Task<SnapshotResult> syncCatalogue(AccountCredentials) override { return synced.next(); }
    QCoro::Task<SnapshotResult> refreshCatalogue(AccountCredentials) override { return refreshed.next(); }
    QCoro::Task<Result<Unit>> resetLocalSecureStorage() override {
        ++resets;
        co_return resultSuccess();
    }
};

// The recent-search store behind a search surface, in memory.
struct RecentStore {
    QStringList terms;
    int records = 0;
    // The returned functions capture this, so the store must outlive them and must not be moved.
    RecentSearchCalls calls() {
        return {[this]() -> QCoro::Task<Result<QStringList>> { co_return resultSuccess(terms); },
                [this](std::optional<QString> t) -> QCoro::Task<Result<QStringList>> {
                    ++records;
                    // The newest term goes first, with no trimming or merging of duplicates. The
                    // term must hold a value.
                    terms.prepend(*t);
                    co_return resultSuccess(terms);
                },
                [this]() -> QCoro::Task<Result<QStringList>> {
                    terms.clear();
                    co_return resultSuccess(terms);
                }};
    }
};

inline SnapshotResult ok(CatalogSnapshot s) { return SnapshotResult::success(std::move(s)); }
inline SnapshotResult failed(QString key) { return SnapshotResult::failure(Failure{std::move(key)}); }

}  // namespace brevlin::test
