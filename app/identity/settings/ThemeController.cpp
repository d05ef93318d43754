/*
 * Holds the theme variant in force and reads the stored choice once, at construction. Dark applies
 * until the read ends and stays if it fails or names no known variant; listeners hear of a change
 * only when the variant really differs.
 */
#include "app/identity/settings/ThemeController.h"

#include "app/core/AppLogger.h"
#include "app/core/UseCase.h"

#include <QPointer>

namespace brevlin {

const ThemeVariant &themeVariantById(const std::optional<QString> &id) {
    for (const ThemeVariant *v : {&darkThemeVariant(), &lightThemeVariant()})
        if (id && v->id == *id) return *v;
    return darkThemeVariant();
}

// The coroutine runs at once up to its first suspension. If the load finishes without suspending,
// loadFinished fires before anyone can connect, so check loaded() as well.
ThemeController::ThemeController(std::shared_ptr<ThemePrefsStore> store) : m_store(std::move(store)) { loadTheme(); }

QCoro::Task<void> ThemeController::loadTheme() {
    // The controller may be destroyed while the load is suspended. The local `store` keeps the
    // store alive meanwhile, and no member is touched before `self` is checked, on the error path
    // too.
    QPointer self(this);
    auto store = m_store;
    std::optional<ThemePrefs> prefs;
    std::exception_ptr error;
    try {
        prefs = co_await store->load();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    // Set before either signal, so slots already see loaded() as true.
    m_loaded = true;
    if (error) {
        logError(QStringLiteral("Theme choice unreadable: ") + errorText(error), QStringLiteral("ThemeController"));
    } else {
        const ThemeVariant &next = themeVariantById(prefs.value_or(ThemePrefs{}).variantId);
        if (next.id != m_variant->id) {
            m_variant = &next;
            emit stateChanged();
        }
    }
    emit loadFinished();
}

}  // namespace brevlin
