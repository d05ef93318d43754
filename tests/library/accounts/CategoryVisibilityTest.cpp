/*
 * Drives the controller that holds which categories the active account hides, from loading through
 * toggles to failed or late answers. make() gives it scripted services that read the fixture's
 * fields when they are called, so a test steers them by setting waits, refusals and stored rows
 * before or after building the controller. The account itself is resolved through
 * LoadActiveAccount over the guest's list. The timing cases start a task, change that state while
 * it waits, and run it to its end later to fix the order in which answers arrive.
 */
#include "app/library/accounts/CategoryVisibilityController.h"
#include "tests/library/accounts/AccountsFixture.h"

#include <QCoro/QCoroTimer>

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::runTask;

CategoryVisibilityEntry entry(const char *account, StreamType type, const char *category, bool visible) {
    return {QString(), QString(), account, type, category, visible};
}

// The visibility store and the cached categories scripted per account; saves answer after a
// wait the test chooses, failing for the categories it names.
class CategoryVisibilityTest : public test::AccountsFixture {
public:
    // The base SetUp has to run first, since guest comes from it. Account a has a last use and b
    // has none, so a is the active one until a test gives b a later time.
    void SetUp() override {
        AccountsFixture::SetUp();
        guest->active = true;
        const DateTime now = DateTime::now();
        guest->accounts = {IptvAccount{"a", "A", AccountCredentials{"u", "p", "http://a.example"}, now, now},
                           IptvAccount{"b", "B", AccountCredentials{"u", "p", "http://b.example"}, now, std::nullopt}};
    }
    // The service lambdas capture the test itself, so the controller must not be used after the
    // test object is gone.
    std::unique_ptr<AccountCategoryVisibilityController> make() {
        AccountCategoryVisibilityServices s;
        s.load = [this](QString accountId) -> QCoro::Task<Result<std::vector<CategoryVisibilityEntry>>> {
            // The wait is fixed when the call starts, so a test can set loadWait to 0 for a second
            // load without shortening this one. failLoad and stored are read after the wait and
            // reflect that later moment.
            const auto wait = loadWait;
            if (wait.count()) co_await QCoro::sleepFor(wait);
            if (failLoad) co_return resultFailure(QStringLiteral("Failed to load category visibility"));
            std::vector<CategoryVisibilityEntry> out;
            for (const auto &e : stored)
                if (e.accountId == accountId) out.push_back(e);
            co_return Result<std::vector<CategoryVisibilityEntry>>::success(out);
        };
        s.save = [this](AccountCategoryVisibilityChange c) -> QCoro::Task<Result<Unit>> {
            // A category without an entry in saveWaits is answered without waiting, so a save
            // started later can finish before a slow one.
            const auto wait = saveWaits.contains(c.categoryId) ? saveWaits.at(c.categoryId) : 0ms;
            if (wait.count()) co_await QCoro::sleepFor(wait);
            if (refused.contains(c.categoryId)) co_return resultFailure(QStringLiteral("refused"));
            stored.push_back(entry("", c.contentType, "", c.visible));
            co_return resultSuccess();
        };
        s.cachedCategories = [this](AccountCredentials c) -> QCoro::Task<Result<std::array<QList<MediaCategory>, 3>>> {
            std::array<QList<MediaCategory>, 3> lists;
            // Slot 2 comes back as liveCategories. The server address serves as the category's
            // name, which shows whose credentials the controller asked with.
            lists[2] = {MediaCategory{"12", c.serverUrl}};
            co_return Result<std::array<QList<MediaCategory>, 3>>::success(lists);
        };
        s.logger = logger;
        s.analytics = [this](QString name, Json) { events.push_back(name); };
        return std::make_unique<AccountCategoryVisibilityController>(s, std::make_shared<LoadActiveAccount>(repo, logger));
    }
    // std::get throws when the state is still loading or an error, so a test that expects a loaded
    // state fails there instead of reading something else.
    static const AccountCategoryVisibilityState &loaded(const AccountCategoryVisibilityController &c) {
        return std::get<AccountCategoryVisibilityState>(c.state());
    }

    std::vector<CategoryVisibilityEntry> stored;
    std::chrono::milliseconds loadWait{0};
    std::map<QString, std::chrono::milliseconds> saveWaits;
    std::set<QString> refused;
    bool failLoad = false;
    std::vector<QString> events;
};

TEST_F(CategoryVisibilityTest, HiddenKeysAreTypedAndNothingIsHiddenBeforeALoad) {
    // Id 12 is hidden as live for a and as movie for b. Once a is loaded, live 12 is hidden but
    // movie 12 stays visible, because a key includes the type and b's row belongs to another
    // account. Movie 7 has a row too, but one that says visible.
    stored = {entry("a", StreamType::live, "12", false), entry("a", StreamType::movie, "7", true),
              entry("b", StreamType::movie, "12", false)};
    auto c = make();
    EXPECT_TRUE(isCategoryVisible(c->state(), StreamType::live, "12"));
    runTask(c->load());
    ASSERT_TRUE(std::holds_alternative<AccountCategoryVisibilityState>(c->state()));
    const auto &state = loaded(*c);
    EXPECT_EQ(state.accountId, "a");
    EXPECT_EQ(state.liveCategories.value(0).name, "http://a.example");
    struct Case {
        StreamType type;
        const char *id;
        bool visible;
    };
    for (const Case &k : {Case{StreamType::live, "12", false}, Case{StreamType::movie, "12", true}, Case{StreamType::movie, "7", true}})
        EXPECT_EQ(isCategoryVisible(c->state(), k.type, k.id), k.visible) << toName(k.type).toStdString() << k.id;

    c->selectType(StreamType::live);
    // The controller is already loaded here, so this also shows that a failed load replaces the
    // earlier state with the error.
    failLoad = true;
    runTask(c->load());
    ASSERT_TRUE(std::holds_alternative<AccountCategoryVisibilityError>(c->state()));
    EXPECT_EQ(std::get<AccountCategoryVisibilityError>(c->state()).message, "Failed to load category visibility");

    // failLoad is still set, yet the message is a different one: having no account is noticed
    // before the scripted load can give its own failure.
    guest->accounts.clear();
    repo->bumpAccountsGeneration();
    c->reset();
    runTask(c->load());
    EXPECT_EQ(std::get<AccountCategoryVisibilityError>(c->state()).message, "No source selected");
}

TEST_F(CategoryVisibilityTest, TheResolverKeepsTheIdItAnswered) {
    SelectedAccountResolver resolver(std::make_shared<LoadActiveAccount>(repo, logger), logger, "favorites");
    EXPECT_EQ(runTask(resolver.resolve()), QString("a"));
    EXPECT_EQ(runTask(resolver.resolve()), QString("a")) << "the cached answer, not an emptied one";
    EXPECT_TRUE(resolver.keyEquals("a"));
}

TEST_F(CategoryVisibilityTest, AFailedSaveRollsBackOnlyItsOwnKey) {
    auto c = make();
    runTask(c->load());
    refused = {"slow"};
    saveWaits = {{"slow", 150ms}};
    // Both switches turn off at once, and quick is saved while slow still waits its 150 ms. When
    // slow is refused, only its key may come back. Restoring a copy of the whole state from before
    // the toggle would turn quick on again as well.
    auto slow = c->setVisibility("slow", StreamType::movie, false);
    auto quick = c->setVisibility("quick", StreamType::movie, false);
    EXPECT_FALSE(isCategoryVisible(c->state(), StreamType::movie, "slow")) << "the switch turns at once";
    runTask(std::move(quick));
    runTask(std::move(slow));
    EXPECT_TRUE(isCategoryVisible(c->state(), StreamType::movie, "slow")) << "refused: back on";
    EXPECT_FALSE(isCategoryVisible(c->state(), StreamType::movie, "quick")) << "the toggle made meanwhile stays";
    // Two toggles leave one event, so events do not simply count turns of the switch.
    EXPECT_EQ(events, std::vector<QString>{"category_visibility_change"});
}

TEST_F(CategoryVisibilityTest, AnAnswerForThePreviousAccountIsDropped) {
    auto c = make();
    loadWait = 150ms;
    auto early = c->load();
    // Another account becomes active and home starts again before the first answer arrives.
    guest->accounts[1].lastUsedAt = DateTime::now().addSeconds(60);
    repo->bumpAccountsGeneration();
    c->reset();
    loadWait = 0ms;
    runTask(c->load());
    // Run to its end after the newer load, so that the answer for a arrives last, which is the
    // order in which it could overwrite b's state.
    runTask(std::move(early));
    EXPECT_EQ(loaded(*c).accountId, "b");
    EXPECT_EQ(loaded(*c).liveCategories.value(0).name, "http://b.example");
}

}  // namespace
}  // namespace brevlin
