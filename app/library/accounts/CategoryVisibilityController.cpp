/*
 * Keeps the set of hidden categories for the selected account and publishes it as a state that
 * listeners read after stateChanged. load() finds the account, and loadFor() joins the saved
 * entries with the cached category lists into one new state. setVisibility() shows the change
 * first, then saves it, and takes it back if the save fails. Code that resumes after a wait checks
 * that the controller still exists and, before it publishes loaded data or takes a change back,
 * that the same account is still selected.
 */
#include "app/library/accounts/CategoryVisibilityController.h"

#include <QPointer>

namespace brevlin {

// The reference points into this state object, so it must not be kept past the state's
// replacement.
const QList<MediaCategory> &AccountCategoryVisibilityState::categoriesOf(StreamType type) const {
    switch (type) {
    case StreamType::series: return seriesCategories;
    case StreamType::live: return liveCategories;
    case StreamType::movie: break;
    }
    return movieCategories;
}

// The type is part of the key because one id, such as 12, may occur under both live and series.
QString hiddenCategoryKey(StreamType type, const QString &categoryId) { return toName(type) + QLatin1Char(':') + categoryId; }

// Until a state is loaded, categories count as visible.
bool isCategoryVisible(const AccountCategoryVisibilityValue &state, StreamType type, const QString &categoryId) {
    const auto *loaded = std::get_if<AccountCategoryVisibilityState>(&state);
    return !loaded || !loaded->hidden.contains(hiddenCategoryKey(type, categoryId));
}

AccountCategoryVisibilityController::AccountCategoryVisibilityController(AccountCategoryVisibilityServices services,
                                                           std::shared_ptr<LoadActiveAccount> activeAccount, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_resolver(std::move(activeAccount), m_services.logger, QStringLiteral("category visibility")) {}

void AccountCategoryVisibilityController::emitState(AccountCategoryVisibilityValue state) {
    // An equal state raises no signal. The new one is stored before the signal, so a slot that
    // reads the state sees it.
    if (state == m_state) return;
    m_state = std::move(state);
    emit stateChanged();
}

void AccountCategoryVisibilityController::reset() {
    // The resolver goes first, so a slot that starts a load on the signal below does not get the
    // old account.
    m_resolver.reset();
    emitState(AccountCategoryVisibilityInitial{});
}

QCoro::Task<void> AccountCategoryVisibilityController::load() {
    // Turns null if the controller is deleted during a wait; touching a member after that would be
    // undefined behaviour.
    QPointer self(this);
    // A reload keeps the shown lists until the new ones are ready.
    if (!std::holds_alternative<AccountCategoryVisibilityState>(m_state)) emitState(AccountCategoryVisibilityLoading{});
    const auto accountId = co_await m_resolver.resolve();
    if (!self) co_return;
    if (!accountId) {
        emitState(AccountCategoryVisibilityError{QStringLiteral("No source selected")});
        co_return;
    }
    co_await loadFor(*accountId);
}

QCoro::Task<void> AccountCategoryVisibilityController::loadFor(QString accountId) {
    QPointer self(this);
    const auto *shown = std::get_if<AccountCategoryVisibilityState>(&m_state);
    // Copied out now, because m_state may be replaced during the wait and the pointer would then
    // be stale.
    const StreamType selected = shown ? shown->selectedType : StreamType::movie;
    const auto entries = co_await m_services.load(accountId);
    if (!self || m_resolver.selectedId() != accountId) co_return;  // a newer account took over
    if (!entries) {
        m_services.logger->logError(QStringLiteral("Failed to load category visibility: ") + entries.failure().message, kTag);
        const QString message = entries.failure().message;
        emitState(AccountCategoryVisibilityError{message.isEmpty() ? QStringLiteral("Failed to load category visibility") : message});
        co_return;
    }
    AccountCategoryVisibilityState next{accountId, selected, {}, {}, {}, {}};
    // Only hidden entries are recorded, so a category without a saved entry is visible.
    for (const auto &entry : entries.value())
        if (!entry.isVisible) next.hidden.insert(hiddenCategoryKey(entry.contentType, entry.categoryId));
    // The account is copied, so a reset during the wait cannot empty it. The lists are optional:
    // if they cannot be read they stay empty and the hidden set is still published.
    if (const auto account = m_resolver.selectedAccount(); account && m_services.cachedCategories) {
        const AccountCredentials credentials = account->credentials;
        const auto lists = co_await m_services.cachedCategories(credentials);
        if (!self || m_resolver.selectedId() != accountId) co_return;
        if (lists) {
            // The order is fixed by position: movies, series, live.
            next.movieCategories = lists.value()[0];
            next.seriesCategories = lists.value()[1];
            next.liveCategories = lists.value()[2];
        }
    }
    emitState(std::move(next));
}

void AccountCategoryVisibilityController::selectType(StreamType type) {
    const auto *shown = std::get_if<AccountCategoryVisibilityState>(&m_state);
    if (!shown || shown->selectedType == type) return;
    AccountCategoryVisibilityState next = *shown;
    next.selectedType = type;
    emitState(std::move(next));
}

QCoro::Task<void> AccountCategoryVisibilityController::setVisibility(QString categoryId, StreamType type, bool visible) {
    QPointer self(this);
    const auto accountId = co_await m_resolver.resolve();
    if (!self) co_return;
    if (!accountId) {
        m_services.logger->logError(QStringLiteral("Cannot save category visibility without a selected account"), kTag);
        co_return;
    }
    const QString key = hiddenCategoryKey(type, categoryId);
    // Stays empty when no state is loaded; the change is then saved without being shown, and a
    // failure has nothing to take back.
    std::optional<bool> wasHidden;
    if (const auto *shown = std::get_if<AccountCategoryVisibilityState>(&m_state)) {
        wasHidden = shown->hidden.contains(key);
        AccountCategoryVisibilityState next = *shown;
        if (visible) next.hidden.erase(key);
        else next.hidden.insert(key);
        emitState(std::move(next));
    }
    // A named argument: GCC 12 destroys temporaries inside a co_await expression twice.
    const AccountCategoryVisibilityChange change{*accountId, type, categoryId, visible};
    const auto saved = co_await m_services.save(change);
    if (!self) co_return;
    if (saved) {
        // Reported only after the save has succeeded, and only if a handler was supplied.
        if (m_services.analytics)
            m_services.analytics(QStringLiteral("category_visibility_change"),
                                 Json{{"content_type", toStd(toName(type))}, {"enabled", visible}});
        co_return;
    }
    m_services.logger->logError(QStringLiteral("Failed to set visibility for ") + categoryId + QStringLiteral(": ") +
                                    saved.failure().message,
                                kTag);
    // Only this key goes back, and only on the account it was changed for.
    const auto *shown = std::get_if<AccountCategoryVisibilityState>(&m_state);
    if (!wasHidden || !shown || m_resolver.selectedId() != accountId || shown->accountId != *accountId) co_return;
    // Starts from the current state, not the one from before the save. With A hidden, B is hidden
    // and then C while B is being saved; if B's save fails, A and C stay hidden.
    AccountCategoryVisibilityState next = *shown;
    if (*wasHidden) next.hidden.insert(key);
    else next.hidden.erase(key);
    emitState(std::move(next));
}

}  // namespace brevlin
