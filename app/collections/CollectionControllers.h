#pragma once
// The state holders of the selected account's favourites, watch later and continue watching,
// shared by the home, browse, detail and favourites screens and the player (one of each at the
// application root).
//
// Loads: forceLoad loads now; refreshIfStale loads only when the last load is 300 s old (a failed
// load, a missing account and reset open the gate again). A loaded list stays on screen while it
// reloads and when a reload fails. Every answer that arrives for an account other than the
// selected one is dropped without a trace.
//
// Toggles (favourites, watch later) are optimistic: with a loaded list the key flips at once;
// the backend calls of one item run one after another in call order, each with the membership
// wanted at its own call, and only the last queued one may set the key back when it fails. A
// successful add puts the stored entry into the items at once, a successful removal drops it, so
// the favourites page shows the change without waiting for the next load. Toggling before the
// list is loaded lets the backend decide and reloads afterwards.
//
// After close() nothing is emitted and a queued toggle that has not started calls nothing.
// UI thread only.

#include "app/collections/AccountSelection.h"
#include "app/collections/CollectionUseCases.h"
#include "app/core/Clock.h"
#include "app/core/Json.h"
#include "app/core/Timing.h"
#include "app/records/CollectionStates.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace brevlin {

inline constexpr std::chrono::seconds kCollectionRefreshGate{300};

// Records an analytics event; may be empty.
using AnalyticsEvent = std::function<void(QString name, Json parameters)>;

// What favourites and watch later show to QML; the typed state is in the subclasses.
class CollectionListController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided at the application root")
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QStringList keys READ keys NOTIFY stateChanged)
public:
    using QObject::QObject;

    virtual bool isLoaded() const = 0;
    // Initial or loading.
    virtual bool isLoading() const = 0;
    // The error state's message; empty in every other state.
    virtual QString errorMessage() const = 0;
    // The loaded keys ("movie:123"); empty unless loaded.
    virtual QStringList keys() const = 0;

    // Whether the item is in the list (by the keys); false unless loaded.
    Q_INVOKABLE bool contains(const QString &streamType, const QString &streamId) const;
    Q_INVOKABLE virtual void forceLoad() = 0;
    Q_INVOKABLE virtual void refreshIfStale() = 0;
    Q_INVOKABLE virtual void reset() = 0;
    // Starts a toggle of the item (type by its name: "movie", "series" or "live").
    Q_INVOKABLE virtual void toggleItem(const QString &streamType, const QString &streamId) = 0;

signals:
    void stateChanged();
};

template <typename Tag>
struct StreamListControllerTexts;

// Favourites and watch later.
template <typename Tag>
class StreamListController : public CollectionListController {
public:
    using Entry = StreamCollectionEntry<Tag>;
    using State = StreamListState<Tag>;
    using Loaded = StreamListLoaded<Tag>;
    using LoadUseCase = UseCase<std::optional<AccountIdParams>, std::vector<Entry>>;
    using ToggleUseCase = UseCase<std::optional<CollectionToggleParams>, CollectionToggleOutcome<Tag>>;

    struct Services {
        std::shared_ptr<Clock> clock = systemClock();
        std::shared_ptr<LoadUseCase> load;
        std::shared_ptr<ToggleUseCase> toggle;
        std::shared_ptr<const AppLogger> logger;
        AnalyticsEvent analytics;
        std::shared_ptr<AccountSelection> account;
    };

    explicit StreamListController(Services services, QObject *parent = nullptr);

    const State &state() const { return m_state; }
    // Loads now; completes when the load has ended (or was dropped).
    QCoro::Task<void> load();
    // Adds the item when it is not in the list, removes it when it is; completes when this
    // toggle's backend call has finished.
    QCoro::Task<void> toggle(QString streamId, StreamType streamType);
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

    bool isLoaded() const override { return std::holds_alternative<Loaded>(m_state); }
    bool isLoading() const override;
    QString errorMessage() const override;
    QStringList keys() const override;
    void forceLoad() override { load(); }
    void refreshIfStale() override;
    void reset() override;
    void toggleItem(const QString &streamType, const QString &streamId) override {
        toggle(streamId, streamTypeByName(streamType));
    }

private:
    struct PendingToggle {
        quint64 serial = 0;
        SharedTask<Unit> task;
    };

    void safeEmit(State next);
    QCoro::Task<void> loadFor(QString accountId);
    QCoro::Task<Unit> applyToggle(SharedTask<Unit> previous, QString accountId, QString streamId, StreamType streamType,
                                  std::optional<bool> wanted, quint64 serial);

    Services m_s;
    RefreshThrottle m_throttle;
    State m_state;
    std::map<QString, PendingToggle> m_pendingToggles;
    quint64 m_nextSerial = 0;
    bool m_closed = false;
};

// QML sees it as a CollectionListController.
class FavoritesController final : public StreamListController<FavoriteTag> {
public:
    static inline const QString kTag = QStringLiteral("FavoritesController");
    using StreamListController::StreamListController;
};

// QML sees it as a CollectionListController.
class WatchLaterController final : public StreamListController<WatchLaterTag> {
public:
    static inline const QString kTag = QStringLiteral("WatchLaterController");
    using StreamListController::StreamListController;
};

// What a clear-history request did.
struct ProgressRemoval {
    int removed = 0;               // entries removed from the list (0: there was nothing to clear)
    std::optional<QString> error;  // why nothing was removed, when something failed
    bool operator==(const ProgressRemoval &) const = default;
};

class ContinueWatchingController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided at the application root")
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
public:
    static inline const QString kTag = QStringLiteral("ContinueWatchingController");

    struct Services {
        std::shared_ptr<Clock> clock = systemClock();
        std::shared_ptr<UseCase<std::optional<AccountIdParams>, std::vector<ContinueWatchingEntry>>> load;
        std::shared_ptr<UseCase<std::optional<ProgressSaveParams>, ContinueWatchingEntry>> save;
        std::shared_ptr<UseCase<std::optional<ProgressDeleteParams>, Unit>> remove;
        std::shared_ptr<const AppLogger> logger;
        std::shared_ptr<AccountSelection> account;
    };

    explicit ContinueWatchingController(Services services, QObject *parent = nullptr);

    const ContinueWatchingState &state() const { return m_state; }
    QCoro::Task<void> load();
    // Records that the selected account watched the item up to `duration` whole seconds of
    // `totalDuration`; the list gains or updates the entry once the store has it.
    QCoro::Task<void> saveProgress(QString streamId, StreamType streamType, int64_t duration,
                                   std::optional<QString> seriesId = {}, std::optional<int64_t> totalDuration = {});
    // Removes every progress entry of the title (`id` is the series id for a series, else the
    // stream id). With nothing loaded yet it loads first, so the history is cleared all the same.
    QCoro::Task<ProgressRemoval> removeProgress(QString id, StreamType streamType);
    void close() { m_closed = true; }

    bool isLoaded() const { return std::holds_alternative<ContinueWatchingLoaded>(m_state); }
    bool isLoading() const;
    QString errorMessage() const;
    // The watched share of the item, 0..1; -1 when there is no entry or no length.
    Q_INVOKABLE double progressOf(const QString &streamType, const QString &streamId) const;
    // The saved position in seconds; 0 when there is none.
    Q_INVOKABLE qint64 resumeSecondsOf(const QString &streamType, const QString &streamId) const;
    Q_INVOKABLE void forceLoad() { load(); }
    Q_INVOKABLE void refreshIfStale();
    Q_INVOKABLE void reset();
    // Starts removeProgress; progressRemoved reports the outcome.
    Q_INVOKABLE void clearHistory(const QString &id, const QString &streamType);

signals:
    void stateChanged();
    void progressRemoved(const QString &id, int removed, const QString &error);

private:
    void safeEmit(ContinueWatchingState next);
    QCoro::Task<void> loadFor(QString accountId);

    Services m_s;
    RefreshThrottle m_throttle;
    ContinueWatchingState m_state;
    bool m_closed = false;
};

}  // namespace brevlin
