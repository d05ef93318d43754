#pragma once
// What is on now and next per channel row, for every channel list on screen. One instance for the
// whole screen tree (the registry's); each NowNextLine asks for its own stream key and picks its
// entry from the state.
//
// requestNowNext is ignored for an empty key, after close, for a key fetched less than 600 s ago
// and for a key whose fetch is under way; otherwise the fetch goes through the scheduler (one at
// a time, 400 ms apart). A fetch loads the active account and asks the guide use case; a failure
// of either stores an entry without a guide. At most 500 entries are kept, the oldest fetches
// going first. close() moves the generation and disposes the scheduler: results that arrive
// later are dropped. UI thread only.

#include "app/core/AppLogger.h"
#include "app/core/Clock.h"
#include "app/core/Timing.h"
#include "app/core/UseCase.h"
#include "app/library/epg/EpgNowNextScheduler.h"
#include "app/library/epg/GuidePipeline.h"
#include "app/records/IptvAccount.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace brevlin {

struct NowNextEntry {
    std::optional<EpgProgram> current;
    std::optional<EpgProgram> next;
    DateTime fetchedAt;
    bool hasGuide = false;
    QList<EpgProgram> programmes;  // pruneOldNowNext at fetchedAt
    bool operator==(const NowNextEntry &) const = default;
};

struct NowNextState {
    QHash<QString, NowNextEntry> entries;  // by stream key
    QSet<QString> pending;
    bool operator==(const NowNextState &) const = default;
};

class NowNextController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application root")

public:
    static inline const QString kTag = QStringLiteral("NowNextController");
    static constexpr int64_t kRefetchAfterSeconds = 600;
    static constexpr qsizetype kMaxEntries = 500;

    using GuideCall = UseCase<std::optional<EpgRequest>, EpgData>;
    using ActiveAccountCall = UseCase<NoParams, ActiveAccount>;

    struct Services {
        std::shared_ptr<GuideCall> epgForChannel;
        std::shared_ptr<ActiveAccountCall> loadActiveAccount;
        std::shared_ptr<const AppLogger> logger;
        std::shared_ptr<Clock> clock = systemClock();
        EpgNowNextScheduler::Settings scheduler{};
    };

    explicit NowNextController(Services services, QObject *parent = nullptr);
    ~NowNextController() override;

    Q_INVOKABLE void requestNowNext(const QString &epgChannelId, const QString &channelName, const QString &streamKey,
                                    bool background = false);
    Q_INVOKABLE void cancelBackground(const QString &streamKey);
    // Forgets every entry and drops the answers still on their way (another account's guide is
    // not this one's); requests after it fetch anew.
    void reset();
    void close();
    bool isClosed() const { return m_closed; }

    const NowNextState &state() const { return m_state; }
    std::optional<NowNextEntry> entry(const QString &streamKey) const;
    // The minute tick the lines' progress follows.
    MinuteClock &minuteClock() { return m_minuteClock; }
    Clock &clock() const { return *m_services.clock; }
    const EpgNowNextScheduler &scheduler() const { return m_scheduler; }

signals:
    void stateChanged();

private:
    QCoro::Task<void> fetchNowNext(QString epgChannelId, QString channelName, QString streamKey);
    void store(const QString &streamKey, const std::optional<EpgData> &guide, quint64 generation);
    void safeEmit(NowNextState next);
    bool isCurrent(quint64 generation) const { return !m_closed && generation == m_generation; }

    const Services m_services;
    EpgNowNextScheduler m_scheduler;
    MinuteClock m_minuteClock;
    quint64 m_generation = 0;
    bool m_closed = false;
    NowNextState m_state;
};

}  // namespace brevlin
