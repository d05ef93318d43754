#pragma once
// The libmpv engine behind PlaybackBackend.
//
// Threads: the handle is created, given its creation options and initialised synchronously in
// create(); from then on the UI thread only uses mpv's _async calls. mpv's wakeup callback runs on
// any thread and only posts a queued call to drain(), which empties the event queue on the UI
// thread. Replies are matched to their awaiting coroutine by a 64-bit id.
//
// Lifetime: the core is shared with the video items' nodes on the scene-graph thread (MpvCore),
// which share its one render context (MpvRenderShare) and free it before the core goes; the core
// is destroyed when all have let go. dispose() completes every pending call with "Engine
// disposed" and stops all events.
//
// Failures: a file that fails to load is told with what the engine logged while it opened and the
// HTTP status of a refused request. libmpv does not log the status of every refusal (of a 401
// without a challenge, or after a redirect, it logs none), so when an http(s) open fails with
// none known the engine asks the address once itself, with the same agent and headers, and takes
// the status of that answer before it tells the failure.
//
// Safety: creation turns off scripts, configuration files, the downloader hook and the default key
// bindings, verifies TLS, and gives the demuxer a protocol whitelist without file or data; open()
// refuses every address that isNetworkStreamAddress() refuses.

#include "app/core/Async.h"
#include "app/player/engine/AttemptRecord.h"
#include "app/player/engine/MpvRenderShare.h"
#include "app/player/engine/PlaybackBackend.h"

#include <QObject>
#include <QRegularExpression>
#include <map>
#include <memory>

struct mpv_handle;
struct mpv_event;

namespace brevlin {

class HttpClient;

// Owns the mpv core and its render context; shared by the engine and the video items' nodes.
class MpvCore {
public:
    explicit MpvCore(mpv_handle *handle) : m_handle(handle) {}
    ~MpvCore();
    MpvCore(const MpvCore &) = delete;
    MpvCore &operator=(const MpvCore &) = delete;
    mpv_handle *handle() const { return m_handle; }
    MpvRenderShare &renderShare() { return m_render; }

private:
    mpv_handle *m_handle;
    MpvRenderShare m_render;
};

struct MpvEngineConfig {
    QString title = QStringLiteral("Brevlin");
    QString logLevel = QStringLiteral("error");
    qint64 demuxerBufferBytes = 33554432;
    // No video output and null audio: the engine still decodes, for tests and benchmarks.
    bool headless = false;
};

class MpvEngine final : public QObject, public PlaybackBackend {
    Q_OBJECT
public:
    // Fails only when libmpv cannot create or initialise a player.
    static Result<std::unique_ptr<MpvEngine>> create(MpvEngineConfig config = {});
    ~MpvEngine() override;

    bool isLibmpv() const override { return true; }
    QCoro::Task<Result<Unit>> open(QString url, HeaderList headers) override;
    QCoro::Task<Result<Unit>> play() override;
    QCoro::Task<Result<Unit>> pause() override;
    QCoro::Task<Result<Unit>> stop() override;
    QCoro::Task<Result<Unit>> seek(int64_t positionMicros) override;
    QCoro::Task<Result<Unit>> setVolume(double volume) override;
    QCoro::Task<Result<Unit>> setRate(double rate) override;
    QCoro::Task<Result<Unit>> setTrack(TrackKind kind, MediaTrack track) override;
    QCoro::Task<Result<Unit>> setProperty(QString name, EngineValue value) override;
    QCoro::Task<std::optional<QString>> readProperty(QString name) override;
    void dispose() override;
    EngineSnapshot snapshot() const override { return m_snapshot; }

    // A view made a new render context: the picture goes to it. libmpv drops the video track
    // with the output when a view's context goes, so the track that was shown (or the file's
    // first) is taken again, unless video was turned off.
    QCoro::Task<void> attachVideoOutput();

    // For the video item's node; null after dispose().
    std::shared_ptr<MpvCore> core() const { return m_core; }
    bool isHeadless() const { return m_config.headless; }

    // The creation options in the order they are set (name, value).
    static QList<std::pair<QString, QString>> creationOptions(const MpvEngineConfig &config);

private:
    struct Pending {
        Completion done;
        int error = 0;
        bool disposed = false;
        std::optional<QString> value;
    };

    MpvEngine(std::shared_ptr<MpvCore> core, MpvEngineConfig config);
    void observeProperties();
    Q_INVOKABLE void drain();
    void handleEvent(const mpv_event &event);
    void onProperty(const char *name, int format, void *data);
    void onLog(const QString &prefix, const QString &text, int level);
    void onEndFile(int reason, int error, int64_t entryId);
    void publishFailure(int error);
    QCoro::Task<void> probeThenPublish(QString ending);
    void tellFailure(const QString &ending);
    void endProbe();
    void updatePlaying();
    void updateBuffering();
    void updateSelection();
    std::pair<uint64_t, std::shared_ptr<Pending>> newPending();
    QCoro::Task<Result<Unit>> awaitReply(uint64_t id, std::shared_ptr<Pending> pending, int started, QString what);
    QCoro::Task<Result<Unit>> command(QStringList args);
    QCoro::Task<Result<Unit>> setText(QString name, QString value);

    std::shared_ptr<MpvCore> m_core;
    MpvEngineConfig m_config;
    int m_logLevel;  // lines above it are dropped, but for the HTTP status of a failing open
    EngineSnapshot m_snapshot;
    uint64_t m_nextReply = 1;
    std::map<uint64_t, std::shared_ptr<Pending>> m_pending;

    // Raw property values that events are derived from.
    bool m_pause = true, m_idle = true, m_eof = false, m_pausedForCache = false;
    bool m_loading = false;  // from open() until playback (re)starts or the file ends
    bool m_lastBuffering = false, m_lastPlaying = false;
    QString m_vid = QStringLiteral("auto"), m_aid = QStringLiteral("auto"), m_sid = QStringLiteral("auto");
    QString m_shownVideo;     // the last video track of this file that was shown
    bool m_videoOff = false;  // video was turned off on purpose

    // The file being played: its entry id and what the engine said while it opens.
    int64_t m_currentEntry = -1;
    AttemptRecord m_attempt;
    // The error of a file that ended in failure, held until the log lines before it are read.
    std::optional<int> m_failedEnd;
    // The address and request headers of the open, for the probe of a failure without a status.
    QString m_openUrl;
    QList<std::pair<QByteArray, QByteArray>> m_openHeaders;
    std::shared_ptr<HttpClient> m_http;     // made for the first probe; a probe holds it to its end
    std::optional<Cancellation> m_probe;    // while a probe runs
};

}  // namespace brevlin
