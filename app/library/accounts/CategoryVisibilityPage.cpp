/*
 * Turns the visibility controller's state into plain names, texts and row maps for a screen, and
 * passes the user's choices back. The page keeps no copy: its getters read the controller's
 * variant at each call, and stateChanged is forwarded as changed to say when to read again.
 * Without a loaded state the rows are empty and the type is movie.
 */
#include "app/library/accounts/CategoryVisibilityPage.h"

#include "app/frame/router/AppRouter.h"

namespace brevlin {

CategoryVisibilityPage::CategoryVisibilityPage(std::shared_ptr<AccountCategoryVisibilityController> visibility,
                                               std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router)
    : ScreenController(std::move(logger), std::move(router)), m_visibility(std::move(visibility)) {
    connect(m_visibility.get(), &AccountCategoryVisibilityController::stateChanged, this, &CategoryVisibilityPage::changed);
}

void CategoryVisibilityPage::onStart() {
    ScreenController::onStart();
    // The task is not awaited: its outcome arrives through the controller's state, not through
    // this call.
    m_visibility->load();
}

QString CategoryVisibilityPage::phase() const {
    const auto &s = m_visibility->state();
    if (std::holds_alternative<AccountCategoryVisibilityState>(s)) return QStringLiteral("ready");
    if (std::holds_alternative<AccountCategoryVisibilityError>(s)) return QStringLiteral("error");
    // Initial and Loading share this answer.
    return QStringLiteral("loading");
}

QString CategoryVisibilityPage::errorText() const {
    const auto *error = std::get_if<AccountCategoryVisibilityError>(&m_visibility->state());
    return error ? error->message : QString();
}

QString CategoryVisibilityPage::selectedType() const {
    const auto *shown = std::get_if<AccountCategoryVisibilityState>(&m_visibility->state());
    return toName(shown ? shown->selectedType : StreamType::movie);
}

QVariantList CategoryVisibilityPage::rows() const {
    QVariantList out;
    const auto *shown = std::get_if<AccountCategoryVisibilityState>(&m_visibility->state());
    if (!shown) return out;
    // The key carries the type: with "movie:7" hidden, id 7 is switched off among the movies while
    // id 7 among the series stays visible.
    for (const MediaCategory &c : shown->categoriesOf(shown->selectedType))
        out.push_back(QVariantMap{{QStringLiteral("id"), QString(c.id)},
                                  {QStringLiteral("name"), QString(c.name)},
                                  {QStringLiteral("visible"), !shown->hidden.contains(hiddenCategoryKey(shown->selectedType, c.id))}});
    return out;
}

void CategoryVisibilityPage::selectType(const QString &type) { m_visibility->selectType(streamTypeByName(type)); }

void CategoryVisibilityPage::setVisible(const QString &categoryId, bool visible) {
    // The type is read at the moment of the call, so the switch applies to the list then selected.
    m_visibility->setVisibility(categoryId, streamTypeByName(selectedType()), visible);
}

void CategoryVisibilityPage::back() {
    if (isActive()) router().popIfPossible();
}

}  // namespace brevlin
