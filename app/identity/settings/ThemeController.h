#pragma once
// The theme variant in force: dark until the stored choice ("ThemePrefs") is read once at
// start. No screen changes the choice; a stored one is honoured. A read failure keeps dark.
// UI thread only.

#include "app/frame/theme/ThemeVariant.h"
#include "app/identity/SettingsStores.h"

#include <QObject>

namespace brevlin {

// The variant with the id (ids compare exactly); dark for none or an unknown id.
const ThemeVariant &themeVariantById(const std::optional<QString> &id);

class ThemeController : public QObject {
    Q_OBJECT
public:
    // Starts loadTheme.
    explicit ThemeController(std::shared_ptr<ThemePrefsStore> store);

    const ThemeVariant &state() const { return *m_variant; }
    bool loaded() const { return m_loaded; }

signals:
    void stateChanged();
    void loadFinished();

private:
    QCoro::Task<void> loadTheme();

    std::shared_ptr<ThemePrefsStore> m_store;
    const ThemeVariant *m_variant = &darkThemeVariant();
    bool m_loaded = false;
};

}  // namespace brevlin
