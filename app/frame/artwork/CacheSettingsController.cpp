/*
 * Measures and empties the artwork cache for a settings row, keeping what the row shows in one
 * state value. Each operation copies that state, changes the copy and hands it to safeEmit, which
 * stores it and signals. The slow work is awaited, so the controller may be gone when it returns;
 * a QPointer to itself is tested before any member is touched again.
 */
#include "app/frame/artwork/CacheSettingsController.h"

#include "app/core/AppLogger.h"

namespace brevlin {

CacheSettingsController::CacheSettingsController(ArtworkCache *cache,
                                                 std::shared_ptr<ActiveAccountCacheClearing> clearAccountCache,
                                                 Confirm confirm)
    : m_cache(cache), m_clearAccountCache(std::move(clearAccountCache)), m_confirm(std::move(confirm)) {}

void CacheSettingsController::safeEmit(CacheSettingsState next) {
    if (m_closed || next == m_state) return;
    m_state = std::move(next);
    emit stateChanged();
}

// The order of the tests ranks the states: clearing hides all others, and a row not yet measured
// reads as calculating.
QString CacheSettingsController::subtitleKey() const {
    if (m_state.clearing) return QStringLiteral("settings_cache_clearing");
    if (m_state.cleared) return QStringLiteral("settings_cache_cleared");
    if (m_state.calculating || !m_state.size) return QStringLiteral("settings_cache_calculating");
    return QStringLiteral("settings_cache_subtitle");
}

void CacheSettingsController::loadArtworkCacheSize() { doLoadSize(); }

QCoro::Task<void> CacheSettingsController::doLoadSize() {
    QPointer self(this);
    CacheSettingsState s = m_state;
    s.calculating = true;
    s.cleared = false;
    safeEmit(s);
    std::optional<qint64> size;
    if (QPointer<ArtworkCache> cache = m_cache) {
        auto measured = cache->measureOffThread();
        size = co_await measured;
    }
    if (!self) co_return;
    s = m_state;
    // No folder, an unreadable one and a missing cache all show as 0.
    s.size = size.value_or(0);
    s.calculating = false;
    safeEmit(s);
}

QCoro::Task<void> CacheSettingsController::doConfirmClear() {
    if (m_state.clearing || !m_confirm) co_return;
    QPointer self(this);
    const bool confirmed = co_await m_confirm();
    // Clearing is tested again because a second confirmation may have been accepted while this one
    // was open.
    if (!self || !confirmed || m_state.clearing) co_return;

    CacheSettingsState s = m_state;
    s.clearing = true;
    s.cleared = false;
    safeEmit(s);
    Result<Unit> emptied = resultFailure(QStringLiteral("No artwork cache"));
    if (QPointer<ArtworkCache> cache = m_cache) {
        auto cleared = cache->clearOffThread();
        emptied = co_await cleared;
    }
    if (!self) co_return;
    if (emptied.isFailure()) {
        logError(QStringLiteral("Clearing the artwork cache failed: ") + emptied.failure().message,
                 QStringLiteral("CacheSettingsController"));
        s.clearing = false;
        safeEmit(s);
        // Unlike safeEmit, a direct emit does not look at m_closed, so it is tested here.
        if (!m_closed) emit clearFailed(QString::fromLatin1(kClearFailedKey));
        co_return;
    }
    // The local copy keeps the object alive through the call even if the controller is deleted
    // meanwhile. This point is reached only once the artwork is gone, so a failed clear leaves the
    // account's cache alone.
    auto clearAccount = m_clearAccountCache;
    co_await clearAccount->call();
    if (!self) co_return;
    s.size = 0;
    s.clearing = false;
    s.cleared = true;
    safeEmit(s);
}

}  // namespace brevlin
