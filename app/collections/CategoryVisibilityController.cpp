/*
 * Keeps the whole status in one variant and replaces it on every change, so the getters read the
 * current alternative and one signal serves them all. A load runs from the account selection to
 * the stored entries, then to the cached category lists, and only then publishes a loaded state. A
 * switch edits the hidden set first, saves afterwards and takes back its own edit if the save
 * fails. After a wait for a service the code checks that the controller still exists before it
 * uses a member again.
 */
#include "app/collections/CategoryVisibilityController.h"

#include <QVariantMap>
#include <algorithm>

namespace brevlin {

namespace {
// What each kind of source can hold: portals carry channels and movies, playlists channels only.
std::vector<StreamType> contentTypesOf(AccountSourceType source) {
    // The order is the tab order, and loadFor falls back to the first type when the selected one
    // is not offered: a playlist account loaded while movies are selected opens on live.
    switch (source) {
    case AccountSourceType::stalker: return {StreamType::movie, StreamType::live};
    case AccountSourceType::m3u: return {StreamType::live};
    case AccountSourceType::xtream: break;
    }
    return {StreamType::movie, StreamType::series, StreamType::live};
}
}  // namespace

CategoryVisibilityController::CategoryVisibilityController(Services services, QObject *parent)
    : QObject(parent), m_s(std::move(services)) {}

bool CategoryVisibilityController::isLoading() const {
    // The initial state counts as loading, so after a reset this stays true until a load ends,
    // even if none has been started.
    return std::holds_alternative<CategoryVisibilityInitial>(m_state) || std::holds_alternative<CategoryVisibilityLoading>(m_state);
}

QString CategoryVisibilityController::errorMessage() const {
    const auto *error = std::get_if<CategoryVisibilityError>(&m_state);
    return error ? error->message : QString();
}

QString CategoryVisibilityController::selectedType() const {
    const auto *loaded = std::get_if<CategoryVisibilityState>(&m_state);
    return toName(loaded ? loaded->selectedType : StreamType::movie);
}

QStringList CategoryVisibilityController::types() const {
    QStringList out;
    if (const auto *loaded = std::get_if<CategoryVisibilityState>(&m_state))
        for (StreamType t : loaded->types) out << toName(t);
    return out;
}

QVariantList CategoryVisibilityController::categories() const {
    QVariantList out;
    const auto *loaded = std::get_if<CategoryVisibilityState>(&m_state);
    if (!loaded) return out;
    for (const auto &c : loaded->categoriesOf(loaded->selectedType)) {
        const QString id = c.id;
        out.push_back(QVariantMap{{QStringLiteral("id"), id},
                                  {QStringLiteral("name"), QString(c.name)},
                                  {QStringLiteral("visible"), isCategoryVisible(m_state, loaded->selectedType, id)}});
    }
    return out;
}

void CategoryVisibilityController::safeEmit(CategoryVisibilityStatus next) {
    // Closing freezes the state: a coroutine still under way runs on, but its result is neither
    // stored nor signalled.
    if (m_closed) return;
    m_state = std::move(next);
    emit stateChanged();
}

void CategoryVisibilityController::reset() {
    // The selection goes first because a listener may call load() from within the signal, and that
    // load must resolve the account anew instead of getting the cached one.
    m_s.account->reset();
    safeEmit(CategoryVisibilityInitial{});
}

void CategoryVisibilityController::selectType(const QString &contentType) {
    const auto *loaded = std::get_if<CategoryVisibilityState>(&m_state);
    const StreamType type = streamTypeByName(contentType);
    if (!loaded || loaded->selectedType == type) return;
    if (std::find(loaded->types.begin(), loaded->types.end(), type) == loaded->types.end()) return;
    // Edited as a copy, since `loaded` is const and points into the very variant that safeEmit
    // replaces.
    CategoryVisibilityState next = *loaded;
    next.selectedType = type;
    safeEmit(std::move(next));
}

QCoro::Task<void> CategoryVisibilityController::load() {
    // A reload leaves the loaded state on screen while it runs; from the initial or error state
    // the loading state is shown.
    if (!isLoaded()) safeEmit(CategoryVisibilityLoading{});
    // The wait can outlast the controller. The pointer then reads null, and nothing reached
    // through `this` may be used.
    QPointer<QObject> self(this);
    const auto accountId = co_await m_s.account->resolve();
    if (!self) co_return;
    if (!accountId) {
        safeEmit(CategoryVisibilityError{QStringLiteral("No source selected")});
        co_return;
    }
    co_await loadFor(*accountId);
}

QCoro::Task<void> CategoryVisibilityController::loadFor(QString accountId) {
    const QString loadFailed = QStringLiteral("Failed to load category visibility");
    QPointer<QObject> self(this);
    const auto *shown = std::get_if<CategoryVisibilityState>(&m_state);
    const StreamType selected = shown ? shown->selectedType : StreamType::movie;
    auto params = std::make_optional(AccountIdParams{accountId});
    auto result = co_await m_s.load->call(std::move(params));
    // Tested before the result is looked at, so a failure for an account that has been left is
    // neither logged nor shown.
    if (!self || !m_s.account->isStill(accountId)) co_return;
    if (!result) {
        const QString message = result.failure().message;
        m_s.logger->logError(loadFailed + QStringLiteral(": ") + message, kTag);
        // A failure without a message gets the general text, because an empty errorMessage is also
        // what the states without an error give.
        safeEmit(CategoryVisibilityError{message.isEmpty() ? loadFailed : message});
        co_return;
    }
    CatalogCategories categories;
    const auto account = m_s.account->account();
    if (account && m_s.cachedCategories) {
        auto cached = co_await m_s.cachedCategories(account->credentials);
        if (!self || !m_s.account->isStill(accountId)) co_return;
        // A failed read of the cached lists is no error here: the lists stay empty and the hidden
        // set is still published.
        if (cached) categories = std::move(cached).value();
    }
    CategoryVisibilityState next{accountId, selected, {}, categories.movieCategories, categories.seriesCategories,
                                 categories.liveCategories};
    if (account) next.types = contentTypesOf(account->credentials.sourceType);
    if (std::find(next.types.begin(), next.types.end(), next.selectedType) == next.types.end())
        next.selectedType = next.types.front();
    // Only hidden categories are recorded, so one without a stored entry counts as shown.
    for (const auto &entry : result.value())
        if (!entry.isVisible) next.hidden.insert(collectionItemKey(entry.contentType, entry.categoryId));
    safeEmit(std::move(next));
}

QCoro::Task<void> CategoryVisibilityController::setVisibility(QString categoryId, StreamType contentType, bool visible) {
    QPointer<QObject> self(this);
    const auto accountId = co_await m_s.account->resolve();
    if (!self) co_return;
    if (!accountId) {
        m_s.logger->logError(QStringLiteral("Cannot save category visibility without a selected account"), kTag);
        co_return;
    }
    const QString key = collectionItemKey(contentType, categoryId);
    bool shownBefore = true;
    // With nothing loaded the save still goes out, but there is no edit on screen that a failure
    // would have to undo.
    const bool changedOnScreen = std::holds_alternative<CategoryVisibilityState>(m_state);
    if (const auto *loaded = std::get_if<CategoryVisibilityState>(&m_state)) {
        shownBefore = !loaded->hidden.contains(key);
        CategoryVisibilityState next = *loaded;
        if (visible) next.hidden.remove(key);
        else next.hidden.insert(key);
        safeEmit(std::move(next));
    }
    auto params = std::make_optional(CategoryVisibilitySaveParams{*accountId, contentType, categoryId, visible});
    const auto result = co_await m_s.save->call(std::move(params));
    if (!self) co_return;
    if (result) {
        // Reported only once the store has accepted the change, and without the category's id.
        if (m_s.analytics)
            m_s.analytics(QStringLiteral("category_visibility_change"),
                          Json{{"content_type", toStd(toName(contentType))}, {"enabled", visible}});
        co_return;
    }
    m_s.logger->logError(QStringLiteral("Failed to set visibility for ") + categoryId + QStringLiteral(": ") +
                             result.failure().message,
                         kTag);
    // Only this category goes back: changes of other categories made meanwhile stand.
    const auto *loaded = std::get_if<CategoryVisibilityState>(&m_state);
    // isStill asks about the selected account, the id comparison about the state on screen. The
    // two can differ while another account loads, since the old loaded state stays up until then.
    if (!changedOnScreen || !loaded || !m_s.account->isStill(*accountId) || loaded->accountId != *accountId) co_return;
    CategoryVisibilityState rolledBack = *loaded;
    // Returns to the remembered value, not to the opposite of `visible`: a failed request to show
    // a category that was already shown leaves it shown. If hiding A fails after B was hidden too,
    // {A, B} becomes {B}.
    if (shownBefore) rolledBack.hidden.remove(key);
    else rolledBack.hidden.insert(key);
    safeEmit(std::move(rolledBack));
}

}  // namespace brevlin
