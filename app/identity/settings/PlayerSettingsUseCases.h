#pragma once
// The player settings and remembered track choices as the settings screens and the player reach
// them: the store over the two preference stores (failures logged, then reported by a short
// fixed text), the four use cases, and the process-wide PlayerSettingsController.
//
// The controller starts with the defaults and loads the stored settings once; a change made
// before that load ends wins over the stored value. A stored subtitle scale that is not a finite
// number within the offered range reaches the screen as the default. UI thread only.

#include "app/boxstore/storage/PreferenceStore.h"
#include "app/core/UseCase.h"
#include "app/records/SettingsRecords.h"
#include "app/records/TrackChoice.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

class PlayerSettingsStore {
public:
    PlayerSettingsStore(std::shared_ptr<PreferenceStore<PlayerSettings>> settings,
                        std::shared_ptr<PreferenceStore<TrackChoice>> choices, std::shared_ptr<const AppLogger> logger);

    QCoro::Task<Result<PlayerSettings>> loadPlayerSettings();
    QCoro::Task<Result<bool>> savePlayerSettings(PlayerSettings settings);
    QCoro::Task<Result<TrackChoice>> loadTrackChoice(QString key);
    QCoro::Task<Result<bool>> saveTrackChoice(QString key, TrackChoice choice);

private:
    std::shared_ptr<PreferenceStore<PlayerSettings>> m_settings;
    std::shared_ptr<PreferenceStore<TrackChoice>> m_choices;
    std::shared_ptr<const AppLogger> m_logger;
};

struct TrackChoiceSaveRequest {
    QString key;
    TrackChoice choice;
    bool operator==(const TrackChoiceSaveRequest &) const = default;
};

class LoadPlayerSettings final : public UseCase<NoParams, PlayerSettings> {
public:
    LoadPlayerSettings(std::shared_ptr<PlayerSettingsStore> store, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("LoadPlayerSettings")), m_store(std::move(store)) {}

protected:
    QCoro::Task<Result<PlayerSettings>> execute(NoParams) override;

private:
    std::shared_ptr<PlayerSettingsStore> m_store;
};

class SavePlayerSettings final : public UseCase<std::optional<PlayerSettings>, bool> {
public:
    SavePlayerSettings(std::shared_ptr<PlayerSettingsStore> store, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("SavePlayerSettings")), m_store(std::move(store)) {}

protected:
    QCoro::Task<Result<bool>> execute(std::optional<PlayerSettings> settings) override;

private:
    std::shared_ptr<PlayerSettingsStore> m_store;
};

class LoadTrackChoice final : public UseCase<std::optional<QString>, TrackChoice> {
public:
    LoadTrackChoice(std::shared_ptr<PlayerSettingsStore> store, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("LoadTrackChoice")), m_store(std::move(store)) {}

protected:
    QCoro::Task<Result<TrackChoice>> execute(std::optional<QString> key) override;

private:
    std::shared_ptr<PlayerSettingsStore> m_store;
};

class SaveTrackChoice final : public UseCase<std::optional<TrackChoiceSaveRequest>, bool> {
public:
    SaveTrackChoice(std::shared_ptr<PlayerSettingsStore> store, std::shared_ptr<const AppLogger> logger)
        : UseCase(std::move(logger), QStringLiteral("SaveTrackChoice")), m_store(std::move(store)) {}

protected:
    QCoro::Task<Result<bool>> execute(std::optional<TrackChoiceSaveRequest> request) override;

private:
    std::shared_ptr<PlayerSettingsStore> m_store;
};

class PlayerSettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(double subtitleScale READ subtitleScale NOTIFY stateChanged)
    Q_PROPERTY(bool lightMode READ lightMode NOTIFY stateChanged)
    Q_PROPERTY(bool autoPlayNext READ autoPlayNext NOTIFY stateChanged)
    Q_PROPERTY(bool subtitleBackground READ subtitleBackground NOTIFY stateChanged)
    Q_PROPERTY(QString aspect READ aspect NOTIFY stateChanged)
public:
    static constexpr double kMinScale = 0.8;
    static constexpr double kMaxScale = 1.5;

    // Starts the start-up load.
    PlayerSettingsController(std::shared_ptr<LoadPlayerSettings> load, std::shared_ptr<SavePlayerSettings> save);

    const PlayerSettings &state() const { return m_state; }
    double subtitleScale() const { return m_state.subtitleScale; }
    bool lightMode() const { return m_state.lightMode; }
    bool autoPlayNext() const { return m_state.autoPlayNext; }
    bool subtitleBackground() const { return m_state.subtitleBackground; }
    QString aspect() const { return m_state.aspect; }
    // Completes when the start-up load has ended (at once after it).
    QCoro::Task<void> loaded();

    // Emits at once, then saves; a failed save is only logged.
    void updatePlayerSettings(PlayerSettings settings);
    Q_INVOKABLE void setSubtitleScale(double scale);
    Q_INVOKABLE void setAutoPlayNext(bool on);
    Q_INVOKABLE void setSubtitleBackground(bool on);
    Q_INVOKABLE void setAspect(const QString &fit);
    Q_INVOKABLE void toggleLightMode();
    void close() { m_closed = true; }

signals:
    void stateChanged();
    void loadFinished();

private:
    QCoro::Task<void> loadOnStart();
    QCoro::Task<void> save(PlayerSettings settings);

    std::shared_ptr<LoadPlayerSettings> m_load;
    std::shared_ptr<SavePlayerSettings> m_save;
    PlayerSettings m_state;
    bool m_changed = false;
    bool m_loadDone = false;
    bool m_closed = false;
};

// A scale the player can draw with: a finite number within the offered range, else the default.
double usableSubtitleScale(double scale);

}  // namespace brevlin
