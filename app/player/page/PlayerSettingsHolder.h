#pragma once
// The player preferences as the player screen reads and changes them: loaded once, emitted at
// once on a change and saved afterwards. A stored subtitle scale that is not a finite number in
// the offered range is brought into it on load, before anything draws with it.

#include "app/records/SettingsRecords.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

namespace brevlin {

class PlayerSettingsHolder : public QObject {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<std::optional<PlayerSettings>>()>;
    using Save = std::function<QCoro::Task<void>(PlayerSettings)>;

    PlayerSettingsHolder(Load load, Save save, QObject *parent = nullptr);

    const PlayerSettings &current() const { return m_settings; }
    void load();
    void update(PlayerSettings settings);

    static PlayerSettings sanitized(PlayerSettings settings);

signals:
    void changed();

private:
    QCoro::Task<void> doLoad();
    Load m_load;
    Save m_save;
    PlayerSettings m_settings;
    bool m_loaded = false;
    int m_pendingSaves = 0;
};

}  // namespace brevlin
