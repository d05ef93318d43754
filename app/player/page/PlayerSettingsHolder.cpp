/*
 * Keeps one settings value in memory between an injected load and an injected save coroutine.
 * Loaded and updated values both pass through sanitized before they are compared with the current
 * one, so changed is emitted only for a real difference.
 */
#include "app/player/page/PlayerSettingsHolder.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace brevlin {

PlayerSettingsHolder::PlayerSettingsHolder(Load load, Save save, QObject *parent)
    : QObject(parent), m_load(std::move(load)), m_save(std::move(save)) {}

PlayerSettings PlayerSettingsHolder::sanitized(PlayerSettings s) {
    // std::clamp lets NaN through, since comparisons with NaN are false, so the finite check comes
    // first; 2.0 becomes 1.5.
    s.subtitleScale = std::isfinite(s.subtitleScale) ? std::clamp(s.subtitleScale, 0.8, 1.5) : 1.0;
    return s;
}

void PlayerSettingsHolder::load() {
    if (m_loaded || !m_load) return;
    // Set before the first suspension, so a second call cannot start another load.
    m_loaded = true;
    doLoad();
}

QCoro::Task<void> PlayerSettingsHolder::doLoad() {
    QPointer self(this);
    auto loaded = co_await m_load();
    // A change made while loading wins over the stored value.
    if (!self || !loaded || m_pendingSaves > 0) co_return;
    const PlayerSettings next = sanitized(*loaded);
    if (next == m_settings) co_return;
    m_settings = next;
    emit changed();
}

void PlayerSettingsHolder::update(PlayerSettings settings) {
    settings = sanitized(std::move(settings));
    if (settings != m_settings) {
        m_settings = settings;
        emit changed();
    }
    if (!m_save) return;
    ++m_pendingSaves;
    // The state goes in as parameters, which live in the coroutine frame; captures would die with
    // the temporary lambda.
    [](QPointer<PlayerSettingsHolder> self, Save save, PlayerSettings s) -> QCoro::Task<void> {
        co_await save(std::move(s));
        if (self) --self->m_pendingSaves;
    }(this, m_save, settings);
}

}  // namespace brevlin
