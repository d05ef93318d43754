/*
 * Moves player settings and track choices between the preference stores and their users. A call
 * goes from a use case's execute, which rejects absent input, to PlayerSettingsStore, which turns
 * exceptions of the stores into failure results. PlayerSettingsController keeps the settings in
 * memory: one load at construction fills them, and later changes are shown first and saved in the
 * background. The flags m_changed, m_loadDone and m_closed settle what happens when load, change
 * and close overlap.
 */
#include "app/identity/settings/PlayerSettingsUseCases.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <cmath>
#include <stdexcept>

namespace brevlin {

namespace {
const QString kTag = QStringLiteral("PlayerSettingsStore");

QString what(std::exception_ptr error) { return errorText(error); }
}  // namespace

double usableSubtitleScale(double scale) {
    // Both ends are allowed: 1.5 stays, while 1.6, 0.5, NaN and infinity give the default of a
    // fresh PlayerSettings.
    const bool usable = std::isfinite(scale) && scale >= PlayerSettingsController::kMinScale &&
                        scale <= PlayerSettingsController::kMaxScale;
    return usable ? scale : PlayerSettings{}.subtitleScale;
}

PlayerSettingsStore::PlayerSettingsStore(std::shared_ptr<PreferenceStore<PlayerSettings>> settings,
                                         std::shared_ptr<PreferenceStore<TrackChoice>> choices,
                                         std::shared_ptr<const AppLogger> logger)
    : m_settings(std::move(settings)), m_choices(std::move(choices)), m_logger(std::move(logger)) {}

QCoro::Task<Result<PlayerSettings>> PlayerSettingsStore::loadPlayerSettings() {
    auto store = m_settings;
    std::optional<PlayerSettings> stored;
    // Carries the exception out of the catch block; still null after the try, it means the load
    // went through.
    std::exception_ptr error;
    try {
        stored = co_await store->load();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        m_logger->logError(QStringLiteral("Player settings unreadable: ") + what(error), kTag);
        co_return Result<PlayerSettings>::failure(Failure{QStringLiteral("Settings unreadable")});
    }
    // Nothing stored is not an error: the caller gets a success with default settings.
    co_return Result<PlayerSettings>::success(stored.value_or(PlayerSettings{}));
}

QCoro::Task<Result<bool>> PlayerSettingsStore::savePlayerSettings(PlayerSettings settings) {
    auto store = m_settings;
    std::exception_ptr error;
    try {
        co_await store->save(std::move(settings));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        m_logger->logError(QStringLiteral("Player settings not saved: ") + what(error), kTag);
        co_return Result<bool>::failure(Failure{QStringLiteral("Settings not saved")});
    }
    co_return Result<bool>::success(true);
}

QCoro::Task<Result<TrackChoice>> PlayerSettingsStore::loadTrackChoice(QString key) {
    auto store = m_choices;
    std::optional<TrackChoice> stored;
    std::exception_ptr error;
    try {
        stored = co_await store->read(std::move(key));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        m_logger->logError(QStringLiteral("Track choice unreadable: ") + what(error), kTag);
        co_return Result<TrackChoice>::failure(Failure{QStringLiteral("Track choice unreadable")});
    }
    // A key without a stored choice answers a default TrackChoice, as a success.
    co_return Result<TrackChoice>::success(stored.value_or(TrackChoice{}));
}

QCoro::Task<Result<bool>> PlayerSettingsStore::saveTrackChoice(QString key, TrackChoice choice) {
    auto store = m_choices;
    std::exception_ptr error;
    try {
        co_await store->write(std::move(key), std::move(choice));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        m_logger->logError(QStringLiteral("Track choice not saved: ") + what(error), kTag);
        co_return Result<bool>::failure(Failure{QStringLiteral("Track choice not saved")});
    }
    co_return Result<bool>::success(true);
}

QCoro::Task<Result<PlayerSettings>> LoadPlayerSettings::execute(NoParams) {
    // This copy keeps the PlayerSettingsStore alive while its coroutine is suspended; that
    // coroutine still reads m_logger after a failed await.
    auto store = m_store;
    co_return co_await store->loadPlayerSettings();
}

QCoro::Task<Result<bool>> SavePlayerSettings::execute(std::optional<PlayerSettings> settings) {
    if (!settings) co_return Result<bool>::failure(Failure{QStringLiteral("Settings required")});
    auto store = m_store;
    co_return co_await store->savePlayerSettings(std::move(*settings));
}

QCoro::Task<Result<TrackChoice>> LoadTrackChoice::execute(std::optional<QString> key) {
    // An absent or empty key is refused before the store is reached, so no choice is looked up
    // under an empty name.
    if (!key || key->isEmpty()) co_return Result<TrackChoice>::failure(Failure{QStringLiteral("Key required")});
    auto store = m_store;
    co_return co_await store->loadTrackChoice(std::move(*key));
}

QCoro::Task<Result<bool>> SaveTrackChoice::execute(std::optional<TrackChoiceSaveRequest> request) {
    if (!request || request->key.isEmpty()) co_return Result<bool>::failure(Failure{QStringLiteral("Key required")});
    auto store = m_store;
    co_return co_await store->saveTrackChoice(std::move(request->key), std::move(request->choice));
}

PlayerSettingsController::PlayerSettingsController(std::shared_ptr<LoadPlayerSettings> load,
                                                   std::shared_ptr<SavePlayerSettings> save)
    : m_load(std::move(load)), m_save(std::move(save)) {
    loadOnStart();
}

QCoro::Task<void> PlayerSettingsController::loadOnStart() {
    QPointer self(this);
    auto load = m_load;
    auto result = co_await load->call();
    if (!self) co_return;
    // Set before loadFinished goes out, so loaded() called from a slot completes at once.
    m_loadDone = true;
    // A change made during the load wins as a whole record, so no stored field is mixed into it.
    if (!m_closed && !m_changed && result.isSuccess()) {
        PlayerSettings next = result.value();
        next.subtitleScale = usableSubtitleScale(next.subtitleScale);
        if (next != m_state) {
            m_state = next;
            emit stateChanged();
        }
    }
    // Sent after a failed load and after close() too, or callers waiting in loaded() would not
    // resume.
    emit loadFinished();
}

QCoro::Task<void> PlayerSettingsController::loaded() {
    // loadFinished comes once, so a wait begun after the load would never end.
    if (m_loadDone) co_return;
    co_await qCoro(this, &PlayerSettingsController::loadFinished);
}

void PlayerSettingsController::updatePlayerSettings(PlayerSettings settings) {
    // Set even when the values are equal, so a load still running cannot replace this choice.
    m_changed = true;
    if (!m_closed && settings != m_state) {
        m_state = settings;
        emit stateChanged();
    }
    // Saves also after close() or with equal settings: close() stops changes of the state, not the
    // writing.
    save(std::move(settings));
}

QCoro::Task<void> PlayerSettingsController::save(PlayerSettings settings) {
    // The use case and the settings live in the coroutine's frame and no member is touched after
    // the await, so a save can outlast the controller.
    auto saver = m_save;
    std::optional<PlayerSettings> input = std::move(settings);
    (void)co_await saver->call(std::move(input));
}

void PlayerSettingsController::setSubtitleScale(double scale) {
    // The setters change one field of a copy, because updatePlayerSettings compares and saves
    // whole records.
    PlayerSettings next = m_state;
    next.subtitleScale = scale;
    updatePlayerSettings(next);
}

void PlayerSettingsController::setAutoPlayNext(bool on) {
    PlayerSettings next = m_state;
    next.autoPlayNext = on;
    updatePlayerSettings(next);
}

void PlayerSettingsController::setSubtitleBackground(bool on) {
    PlayerSettings next = m_state;
    next.subtitleBackground = on;
    updatePlayerSettings(next);
}

void PlayerSettingsController::setAspect(const QString &fit) {
    // Picking the present aspect neither saves nor sets m_changed, so a load still running may
    // replace it.
    if (fit == m_state.aspect) return;
    PlayerSettings next = m_state;
    next.aspect = fit;
    updatePlayerSettings(next);
}

void PlayerSettingsController::toggleLightMode() {
    PlayerSettings next = m_state;
    // Flips the value in memory, so two quick calls cancel out without waiting for the first save.
    next.lightMode = !next.lightMode;
    updatePlayerSettings(next);
}

}  // namespace brevlin
