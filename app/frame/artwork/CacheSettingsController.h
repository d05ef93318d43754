#pragma once
// The state holder of the artwork cache row in the settings (one per row): measures the cache
// folder and empties it after the user confirms, which also drops the active account's
// catalogue cache. When emptying fails, the row leaves its busy state and clearFailed carries the
// key of the message to show.

#include "app/core/seams/StartupSeams.h"
#include "app/frame/artwork/ArtworkCache.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace brevlin {

struct CacheSettingsState {
    std::optional<qint64> size;
    bool calculating = false;
    bool clearing = false;
    bool cleared = false;
    bool operator==(const CacheSettingsState &) const = default;
};

class CacheSettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(bool clearing READ clearing NOTIFY stateChanged)
    Q_PROPERTY(QString subtitleKey READ subtitleKey NOTIFY stateChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY stateChanged)
public:
    // Asks the user to confirm (true: go on); a dismissal answers false.
    using Confirm = std::function<QCoro::Task<bool>()>;

    CacheSettingsController(ArtworkCache *cache, std::shared_ptr<ActiveAccountCacheClearing> clearAccountCache,
                            Confirm confirm);

    const CacheSettingsState &state() const { return m_state; }
    bool clearing() const { return m_state.clearing; }
    // The key of the row's subtitle; "settings_cache_subtitle" takes sizeText as its size.
    QString subtitleKey() const;
    QString sizeText() const { return formatByteSize(m_state.size.value_or(0)); }

    Q_INVOKABLE void loadArtworkCacheSize();
    // Does nothing while clearing, and nothing unless the user confirms.
    Q_INVOKABLE void confirmClearArtworkCache() { doConfirmClear(); }
    void close() { m_closed = true; }

    static constexpr const char *kClearFailedKey = "settings_cache_clear_failed";

signals:
    void stateChanged();
    void clearFailed(const QString &messageKey);

private:
    QCoro::Task<void> doConfirmClear();
    QCoro::Task<void> doLoadSize();
    void safeEmit(CacheSettingsState next);

    QPointer<ArtworkCache> m_cache;
    std::shared_ptr<ActiveAccountCacheClearing> m_clearAccountCache;
    Confirm m_confirm;
    CacheSettingsState m_state;
    bool m_closed = false;
};

}  // namespace brevlin
