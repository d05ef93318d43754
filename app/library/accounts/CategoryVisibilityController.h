#pragma once
// The categories the user has hidden in the active account's catalogue, per content type, and the
// test the browse and search screens apply to every category (isCategoryVisible). One instance
// for the program; the home page resets it when it starts, so it follows the account that was
// active then.
//
// A switch turns at once; when its save fails only that category's key goes back to what it was,
// so toggles made while the save was in flight stay on screen as they are in storage. Results
// for an account that is no longer the resolved one are dropped. UI thread only.
#include "app/library/accounts/AccountUseCases.h"
#include "app/records/CollectionRecords.h"
#include "app/records/ContentRecords.h"
#include <QObject>
#include <functional>
#include <set>
#include <variant>

namespace brevlin {

struct AccountCategoryVisibilityInitial {
    bool operator==(const AccountCategoryVisibilityInitial &) const = default;
};
struct AccountCategoryVisibilityLoading {
    bool operator==(const AccountCategoryVisibilityLoading &) const = default;
};
struct AccountCategoryVisibilityState {
    QString accountId;
    StreamType selectedType = StreamType::movie;
    std::set<QString> hidden;  // "<type>:<category id>"
    QList<MediaCategory> movieCategories, seriesCategories, liveCategories;
    const QList<MediaCategory> &categoriesOf(StreamType type) const;
    bool operator==(const AccountCategoryVisibilityState &) const = default;
};
struct AccountCategoryVisibilityError {
    QString message;
    bool operator==(const AccountCategoryVisibilityError &) const = default;
};
using AccountCategoryVisibilityValue =
    std::variant<AccountCategoryVisibilityInitial, AccountCategoryVisibilityLoading, AccountCategoryVisibilityState, AccountCategoryVisibilityError>;

struct AccountCategoryVisibilityChange {
    QString accountId;
    StreamType contentType = StreamType::movie;
    QString categoryId;
    bool visible = true;
};

// "<type>:<id>", the key favourites and the browse screens share.
QString hiddenCategoryKey(StreamType type, const QString &categoryId);
// False only for a loaded state that holds the category's key: before a load nothing is hidden.
bool isCategoryVisible(const AccountCategoryVisibilityValue &state, StreamType type, const QString &categoryId);

struct AccountCategoryVisibilityServices {
    std::function<QCoro::Task<Result<std::vector<CategoryVisibilityEntry>>>(QString accountId)> load;
    std::function<QCoro::Task<Result<Unit>>(AccountCategoryVisibilityChange)> save;
    // The three cached category lists of an account (movies, series, live).
    std::function<QCoro::Task<Result<std::array<QList<MediaCategory>, 3>>>(AccountCredentials)> cachedCategories;
    std::shared_ptr<const AppLogger> logger;
    std::function<void(QString event, Json parameters)> analytics;
};

class AccountCategoryVisibilityController : public QObject {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("AccountCategoryVisibilityController");

    AccountCategoryVisibilityController(AccountCategoryVisibilityServices services, std::shared_ptr<LoadActiveAccount> activeAccount,
                                 QObject *parent = nullptr);

    const AccountCategoryVisibilityValue &state() const { return m_state; }
    QCoro::Task<void> load();
    void selectType(StreamType type);
    QCoro::Task<void> setVisibility(QString categoryId, StreamType type, bool visible);
    void reset();

signals:
    void stateChanged();

private:
    void emitState(AccountCategoryVisibilityValue state);
    QCoro::Task<void> loadFor(QString accountId);

    AccountCategoryVisibilityServices m_services;
    SelectedAccountResolver m_resolver;
    AccountCategoryVisibilityValue m_state;
};

}  // namespace brevlin
