/*
 * Drives libmpv through its asynchronous client API and turns its events into the player's
 * published ones. A wakeup from libmpv queues drain, which empties the event queue; property
 * changes update the snapshot and are published, while replies complete the record that a waiting
 * command or property call left in m_pending. A failed load is held back until its log lines are
 * in, may be followed by a separate HTTP request to learn the status, and is then told as one
 * error text. Coroutines can outlive the engine, so after a wait they check a QPointer or the
 * pending record before touching members.
 */
#include "app/player/engine/MpvEngine.h"

#include "app/core/AppLogger.h"
#include "app/core/net/Http.h"
#include "app/player/engine/StreamAddress.h"

#include <QMetaObject>
#include <QPointer>
#include <clocale>
#include <cmath>
#include <mpv/client.h>

namespace brevlin {

namespace {

const QString kTag = QString::fromUtf8("MpvEngine");
const QString kDisposed = QString::fromUtf8("Engine disposed");


enum ReplyKind : uint64_t { kObserve = 0 };

// Within the no-video wait of an open: a server that refused answers again at once.
constexpr std::chrono::milliseconds kProbeTimeout{3000};

// Starts a task whose result nobody needs; QCoro tasks run on and free themselves.
template <typename T>
void detach(QCoro::Task<T> task) {
    // The task is a parameter, not a capture, so it moves into the coroutine frame and lives until
    // it is done; a captured one would go with the lambda at the end of this statement.
    [](QCoro::Task<T> t) -> QCoro::Task<void> { co_await t; }(std::move(task));
}

// The status of a refused request in a probe's answer, however it ended once its headers came.
std::optional<int> refusedStatus(const HttpResult &r) {
    const int status = r.isSuccess() ? r.value().status : r.failure().status;
    if (status >= 400) return status;
    return std::nullopt;
}

QString mpvText(int error) { return QString::fromUtf8(mpv_error_string(error)); }

bool isUnknownOption(int error) {
    return error == MPV_ERROR_OPTION_NOT_FOUND || error == MPV_ERROR_PROPERTY_NOT_FOUND;
}

// Lines of the audio output never describe the stream.
bool isAudioOutput(const QString &prefix) { return prefix == QLatin1String("ao") || prefix.startsWith(QLatin1String("ao/")); }

// libmpv's level names as its numeric levels (mpv_log_level).
int logLevelNumber(const QString &name) {
    static const std::pair<const char *, int> levels[] = {{"no", 0},  {"fatal", 10}, {"error", 20}, {"warn", 30},
                                                          {"info", 40}, {"v", 50},    {"debug", 60}, {"trace", 70}};
    for (const auto &[n, level] : levels)
        if (name == QLatin1String(n)) return level;
    return 20;
}

const mpv_node *mapValue(const mpv_node &map, const char *key) {
    if (map.format != MPV_FORMAT_NODE_MAP) return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (qstrcmp(map.u.list->keys[i], key) == 0) return &map.u.list->values[i];
    return nullptr;
}

std::optional<QString> nodeText(const mpv_node *n) {
    if (!n || n->format != MPV_FORMAT_STRING) return std::nullopt;
    return QString::fromUtf8(n->u.string);
}

// Sorts the engine's track entries into three lists. Ids become text because vid, aid and sid are
// observed as text: an audio entry with id 2 is found by aid "2". An entry without an integer id
// or a type is left out.
TrackLists parseTrackList(const mpv_node &node) {
    TrackLists lists;
    if (node.format != MPV_FORMAT_NODE_ARRAY) return lists;
    for (int i = 0; i < node.u.list->num; ++i) {
        const mpv_node &t = node.u.list->values[i];
        const mpv_node *id = mapValue(t, "id");
        const auto type = nodeText(mapValue(t, "type"));
        if (!id || id->format != MPV_FORMAT_INT64 || !type) continue;
        MediaTrack track{QString::number(id->u.int64), nodeText(mapValue(t, "title")), nodeText(mapValue(t, "lang"))};
        if (*type == QLatin1String("video")) lists.video.push_back(track);
        else if (*type == QLatin1String("audio")) lists.audio.push_back(track);
        else if (*type == QLatin1String("sub")) lists.subtitle.push_back(track);
    }
    return lists;
}

// An id that is not in the list comes back as a bare track, so "no", "auto" and a selection that
// arrives before its track list still have a value to publish.
MediaTrack findTrack(const std::vector<MediaTrack> &tracks, const QString &id) {
    for (const auto &t : tracks)
        if (t.id == id) return t;
    return MediaTrack{id, {}, {}};
}

// Builds an mpv_node list of strings whose storage lives as long as this object.
struct NodeList {
    // The nodes point into bytes, and node points at list inside this object, so it must not be
    // copied or moved and must stay alive until libmpv has taken the value.
    explicit NodeList(const QStringList &items) {
        for (const auto &s : items) bytes.push_back(s.toUtf8());
        for (auto &b : bytes) {
            mpv_node n{};
            n.format = MPV_FORMAT_STRING;
            n.u.string = b.data();
            values.push_back(n);
        }
        // Taken after the last push_back, because growth would move the array.
        list.num = int(values.size());
        list.values = values.data();
        list.keys = nullptr;
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = &list;
    }
    std::vector<QByteArray> bytes;
    std::vector<mpv_node> values;
    mpv_node_list list{};
    mpv_node node{};
};

}  // namespace

MpvCore::~MpvCore() {
    if (m_handle) mpv_terminate_destroy(m_handle);
}

// The options a new engine starts with, in the order create applies them. Video starts off with a
// null output, and attachVideoOutput later turns both on. For headless use a second "vid" is
// appended; being later, it overrides the "no" at the top.
QList<std::pair<QString, QString>> MpvEngine::creationOptions(const MpvEngineConfig &config) {
    const QString buffer = QString::number(config.demuxerBufferBytes);
    QList<std::pair<QString, QString>> o{
        {"vid", "no"},
        {"idle", "yes"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"audio-display", "no"},
        {"network-timeout", "5"},
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"dither", "no"},
        {"cache", "yes"},
        {"cache-on-disk", "yes"},
        {"hr-seek", "yes"},
        {"hr-seek-framedrop", "no"},
        {"correct-downscaling", "no"},
        {"linear-downscaling", "no"},
        {"sigmoid-upscaling", "no"},
        {"hdr-compute-peak", "no"},
        {"subs-fallback", "yes"},
        {"subs-with-matching-audio", "yes"},
        {"osc", "no"},
        {"osd-level", "0"},
        {"title", config.title},
        {"demuxer-max-bytes", buffer},
        {"demuxer-max-back-bytes", buffer},
        {"vo", "null"},
        {"demuxer-lavf-o", QString::fromUtf8("seg_max_retry=5,strict=experimental,allowed_extensions=ALL,protocol_whitelist=[%1]")
                               .arg(QLatin1String(kNetworkProtocolWhitelist))},
        {"sub-ass", "no"},
        {"sub-visibility", "no"},
        {"secondary-sub-visibility", "no"},
        // Nothing on the machine runs or is read on a provider's say-so.
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        // References stay on (HLS needs them); the demuxer's protocol whitelist keeps them off disk.
        {"load-unsafe-playlists", "no"},
        {"tls-verify", "yes"},
        {"terminal", "no"},
    };
    // Without a view to wait for, video is decoded from the start (and shown nowhere).
    if (config.headless) o.append({{QString::fromUtf8("ao"), QString::fromUtf8("null")}, {QString::fromUtf8("vid"), QString::fromUtf8("auto")}});
    return o;
}

Result<std::unique_ptr<MpvEngine>> MpvEngine::create(MpvEngineConfig config) {
    // libmpv parses numbers with the C locale and refuses to start under another one.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *h = mpv_create();
    if (!h) return resultFailure(QString::fromUtf8("Media engine could not be created"));
    // From here on the handle is destroyed with the core, also on the failure return below.
    auto core = std::make_shared<MpvCore>(h);
    for (const auto &[name, value] : creationOptions(config)) {
        const int rc = mpv_set_option_string(h, name.toUtf8().constData(), value.toUtf8().constData());
        if (rc < 0) logError(QString::fromUtf8("Engine option %1 skipped: %2").arg(name, mpvText(rc)), kTag);
    }
    // The HTTP status of a failed request is only logged as a warning; warnings are asked for so
    // that line can be kept, and every other line above the configured level is dropped.
    const QString requested = logLevelNumber(config.logLevel) < 30 ? QString::fromUtf8("warn") : config.logLevel;
    mpv_request_log_messages(h, requested.toUtf8().constData());
    const int rc = mpv_initialize(h);
    if (rc < 0) return resultFailure(QString::fromUtf8("Media engine could not start: ") + mpvText(rc));
    auto engine = std::unique_ptr<MpvEngine>(new MpvEngine(std::move(core), std::move(config)));
    return Result<std::unique_ptr<MpvEngine>>::success(std::move(engine));
}

MpvEngine::MpvEngine(std::shared_ptr<MpvCore> core, MpvEngineConfig config)
    : m_core(std::move(core)), m_config(std::move(config)), m_logLevel(logLevelNumber(m_config.logLevel)) {
    observeProperties();
    // libmpv may call this from any thread and forbids client calls inside it, so it does no more
    // than queue drain. drain is found by name at run time: renaming it breaks this without a
    // compile error.
    mpv_set_wakeup_callback(
        m_core->handle(),
        [](void *ctx) { QMetaObject::invokeMethod(static_cast<MpvEngine *>(ctx), "drain", Qt::QueuedConnection); },
        this);
}

MpvEngine::~MpvEngine() { dispose(); }

// A second call finds no core and returns, so the destructor can follow an explicit dispose. The
// core goes before the waiting calls are completed, so that code they resume finds the engine
// disposed and starts nothing new on it.
void MpvEngine::dispose() {
    if (!m_core) return;
    // Once this returns no wakeup callback runs any more, so no queued call can outlive us.
    mpv_set_wakeup_callback(m_core->handle(), nullptr, nullptr);
    m_core.reset();
    endProbe();
    // Moved to a local first: code resumed by complete may reach m_pending while the loop runs.
    auto pending = std::move(m_pending);
    for (auto &[id, p] : pending) {
        p->disposed = true;
        p->done.complete();
    }
}

void MpvEngine::observeProperties() {
    struct Observed {
        const char *name;
        mpv_format format;
    };
    static const Observed table[] = {
        {"time-pos", MPV_FORMAT_DOUBLE},   {"duration", MPV_FORMAT_DOUBLE},    {"pause", MPV_FORMAT_FLAG},
        {"idle-active", MPV_FORMAT_FLAG},  {"eof-reached", MPV_FORMAT_FLAG},   {"paused-for-cache", MPV_FORMAT_FLAG},
        {"track-list", MPV_FORMAT_NODE},   {"vid", MPV_FORMAT_STRING},         {"aid", MPV_FORMAT_STRING},
        {"sid", MPV_FORMAT_STRING},        {"width", MPV_FORMAT_INT64},        {"dwidth", MPV_FORMAT_INT64},
        {"volume", MPV_FORMAT_DOUBLE},     {"sub-text", MPV_FORMAT_STRING},
    };
    // Each format must fit the cast onProperty makes for that name: "width" is observed as INT64
    // and read as int64_t, "duration" as a double. libmpv also reports the current value once
    // after registration, which fills the snapshot at the start.
    for (const auto &o : table) mpv_observe_property(m_core->handle(), kObserve, o.name, o.format);
}

void MpvEngine::drain() {
    QPointer self(this);
    // One queued call may stand for many events, so the queue is read until it is empty. A
    // listener may dispose or delete the engine from within handleEvent, so both are checked
    // before the next read.
    while (self && m_core) {
        mpv_event *e = mpv_wait_event(m_core->handle(), 0);
        if (!e || e->event_id == MPV_EVENT_NONE) break;
        handleEvent(*e);
    }
    // libmpv hands out queued events before the log lines written ahead of them, so a failed
    // file's status line arrives after its end-file event; only an empty queue means it is in.
    if (self && m_core && m_failedEnd) publishFailure(*std::exchange(m_failedEnd, std::nullopt));
}

// The event and its data belong to libmpv and last until the next mpv_wait_event, so whatever is
// kept is copied here.
void MpvEngine::handleEvent(const mpv_event &e) {
    switch (e.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *p = static_cast<mpv_event_property *>(e.data);
        onProperty(p->name, p->format, p->data);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *m = static_cast<mpv_event_log_message *>(e.data);
        onLog(QString::fromUtf8(m->prefix), QString::fromUtf8(m->text).trimmed(), int(m->log_level));
        break;
    }
    case MPV_EVENT_START_FILE:
        // From here on an end event with this id concerns the current file; until then open's -1
        // turns away the end of the file being replaced.
        m_currentEntry = static_cast<mpv_event_start_file *>(e.data)->playlist_entry_id;
        break;
    case MPV_EVENT_END_FILE: {
        const auto *f = static_cast<mpv_event_end_file *>(e.data);
        onEndFile(f->reason, f->error, f->playlist_entry_id);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        // The first restart after a load means the file plays, so the lines gathered while it
        // opened are dropped. libmpv sends the same event after a seek, when m_loading is already
        // false.
        m_loading = false;
        m_attempt.reset();
        updateBuffering();
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        auto it = m_pending.find(e.reply_userdata);
        if (it == m_pending.end()) break;
        auto pending = it->second;
        m_pending.erase(it);
        pending->error = e.error;
        if (e.event_id == MPV_EVENT_GET_PROPERTY_REPLY && e.error >= 0) {
            const auto *p = static_cast<mpv_event_property *>(e.data);
            if (p->format == MPV_FORMAT_STRING && p->data) pending->value = QString::fromUtf8(*static_cast<char **>(p->data));
        }
        pending->done.complete();
        break;
    }
    default:
        break;
    }
}

void MpvEngine::onProperty(const char *name, int format, void *data) {
    const QLatin1String n(name);
    // libmpv reports an unavailable property with format NONE. The readers below then give false,
    // 0 or the fallback text; position and volume are not published in that case, while the
    // duration goes out as 0.
    const bool has = format != MPV_FORMAT_NONE && data;
    auto flag = [&] { return has && *static_cast<int *>(data) != 0; };
    auto real = [&] { return has ? *static_cast<double *>(data) : 0.0; };
    auto text = [&](const char *fallback) {
        return has ? QString::fromUtf8(*static_cast<char **>(data)) : QString::fromLatin1(fallback);
    };
    if (n == QLatin1String("time-pos")) {
        if (has) m_events.position.publish(int64_t(std::llround(real() * 1e6)));
    } else if (n == QLatin1String("duration")) {
        m_events.duration.publish(int64_t(std::llround(real() * 1e6)));
    } else if (n == QLatin1String("pause")) {
        m_pause = flag();
        updatePlaying();
    } else if (n == QLatin1String("idle-active")) {
        m_idle = flag();
        updatePlaying();
    } else if (n == QLatin1String("eof-reached")) {
        const bool eof = flag();
        // m_eof is shared with onEndFile, which reports the same end by another event; whichever
        // comes first publishes it and the other stays quiet.
        if (eof != m_eof) m_events.completed.publish(eof);
        m_eof = eof;
    } else if (n == QLatin1String("paused-for-cache")) {
        m_pausedForCache = flag();
        updateBuffering();
    } else if (n == QLatin1String("track-list")) {
        m_snapshot.tracks = has ? parseTrackList(*static_cast<mpv_node *>(data)) : TrackLists{};
        m_events.tracks.publish(m_snapshot.tracks);
        updateSelection();
    } else if (n == QLatin1String("vid")) {
        m_vid = text("no");
        // Kept through a later "no", so that attachVideoOutput can go back to the track last
        // shown.
        if (m_vid != QLatin1String("no") && m_vid != QLatin1String("auto")) m_shownVideo = m_vid;
        updateSelection();
    } else if (n == QLatin1String("aid")) {
        m_aid = text("no");
        updateSelection();
    } else if (n == QLatin1String("sid")) {
        m_sid = text("no");
        updateSelection();
    } else if (n == QLatin1String("width")) {
        const int w = has ? int(*static_cast<int64_t *>(data)) : 0;
        if (w != m_snapshot.videoWidth) {
            m_snapshot.videoWidth = w;
            m_events.videoWidth.publish(w);
        }
    } else if (n == QLatin1String("dwidth")) {
        m_snapshot.pictureWidth = has ? int(*static_cast<int64_t *>(data)) : 0;
    } else if (n == QLatin1String("volume")) {
        if (has) m_events.volume.publish(real());
    } else if (n == QLatin1String("sub-text")) {
        // The engine draws no subtitles itself (sub-visibility is off); the player shows this.
        m_events.subtitleText.publish(text(""));
    }
}

void MpvEngine::updatePlaying() {
    const bool playing = !m_pause && !m_idle;
    m_snapshot.playing = playing;
    if (playing == m_lastPlaying) return;
    m_lastPlaying = playing;
    m_events.playing.publish(playing);
}

// Opening and running out of cache count as one state, so an overlap of the two publishes one true
// and one false.
void MpvEngine::updateBuffering() {
    const bool buffering = m_loading || m_pausedForCache;
    if (buffering == m_lastBuffering) return;
    m_lastBuffering = buffering;
    m_events.buffering.publish(buffering);
}

// Runs on a change of the list or of one of the three ids, in whatever order they come. If aid "2"
// arrives before the list, a bare track 2 is published, and a second event follows once the list
// supplies its title or language.
void MpvEngine::updateSelection() {
    const TrackSelection sel{findTrack(m_snapshot.tracks.video, m_vid), findTrack(m_snapshot.tracks.audio, m_aid),
                             findTrack(m_snapshot.tracks.subtitle, m_sid)};
    if (sel == m_snapshot.track) return;
    m_snapshot.track = sel;
    m_events.track.publish(sel);
}

void MpvEngine::onLog(const QString &prefix, const QString &text, int level) {
    if (text.isEmpty() || isAudioOutput(prefix)) return;
    const QString line = prefix + QString::fromUtf8(": ") + text;
    // While a file opens, its lines wait for the end-of-file verdict, which says more (the HTTP
    // status, the engine's reason). A file that starts playing drops them: among them are the
    // hardware decoders libmpv tried and fell back from by itself, which are no failure.
    if (m_loading || m_failedEnd || m_probe) {
        m_attempt.addLine(line, level <= m_logLevel);
        return;
    }
    if (level <= m_logLevel) m_events.errors.publish(line);
}

void MpvEngine::onEndFile(int reason, int error, int64_t entryId) {
    if (entryId != m_currentEntry) return;  // a file we already replaced
    m_loading = false;
    updateBuffering();
    if (reason == MPV_END_FILE_REASON_ERROR) {
        m_failedEnd = error;  // told once the log lines before it are in (drain)
        return;
    }
    m_attempt.reset();
    if (reason == MPV_END_FILE_REASON_EOF) {
        if (!m_eof) m_events.completed.publish(true);
        m_eof = true;
    }
}

// Only a plain loading failure of an HTTP address with no status in its log lines is followed by a
// probe, because libmpv's "loading failed" does not say why. Other failures are told at once.
void MpvEngine::publishFailure(int error) {
    const QString ending = error == MPV_ERROR_UNKNOWN_FORMAT ? QString::fromUtf8("failed to recognize file format") : mpvText(error);
    if (error == MPV_ERROR_LOADING_FAILED && !m_attempt.httpStatus() && isHttpUrl(QUrl(m_openUrl))) {
        detach(probeThenPublish(ending));
        return;
    }
    tellFailure(ending);
}

// Requests the same address with the headers of the open, to learn the status behind a failed
// load. Without a refusal in the answer, the failure is still told in the engine's words.
QCoro::Task<void> MpvEngine::probeThenPublish(QString ending) {
    QPointer self(this);
    if (!m_http) m_http = std::make_shared<HttpClient>();
    // A local owner keeps the client alive through the wait even if the engine goes meanwhile.
    const std::shared_ptr<HttpClient> http = m_http;
    endProbe();
    m_probe.emplace();
    HttpRequest request;
    request.url = QUrl(m_openUrl);
    request.headers = m_openHeaders;
    request.timeout = kProbeTimeout;
    request.redirects = RedirectPolicy::anyHttp;  // as the engine follows them
    request.maxBodyBytes = 65536;                  // enough for the body of a redirect or a refusal
    request.cancellation = *m_probe;
    // Checked after the wait instead of m_probe, which may by then be empty or belong to a newer
    // attempt.
    const Cancellation mine = *m_probe;
    const HttpResult answer = co_await http->send(std::move(request));
    // A new open, a stop or the engine's end cancelled it: that attempt is no longer the current one.
    if (!self || mine.isCancelled()) co_return;
    m_probe.reset();
    if (const auto status = refusedStatus(answer)) m_attempt.addStatus(*status);
    tellFailure(ending);
}

void MpvEngine::tellFailure(const QString &ending) {
    // The text is taken and the record emptied before publishing, because a listener may open the
    // next stream or delete the engine from within the event.
    m_attempt.close(ending);
    const QString text = m_attempt.text();
    m_attempt.reset();
    m_events.errors.publish(text);
}

void MpvEngine::endProbe() {
    if (auto probe = std::exchange(m_probe, std::nullopt)) probe->cancel();
}

// The id travels through libmpv as reply_userdata and leads handleEvent back to the record. The
// map and the waiting coroutine share ownership, so the record outlives its entry and the engine.
std::pair<uint64_t, std::shared_ptr<MpvEngine::Pending>> MpvEngine::newPending() {
    const uint64_t id = m_nextReply++;
    auto p = std::make_shared<Pending>();
    m_pending.emplace(id, p);
    return {id, p};
}

QCoro::Task<Result<Unit>> MpvEngine::awaitReply(uint64_t id, std::shared_ptr<Pending> pending, int started, QString what) {
    // A negative return means that libmpv did not take the request and no reply will come; waiting
    // here would not end until the engine is disposed.
    if (started < 0) {
        m_pending.erase(id);
        pending->error = started;
    } else {
        co_await pending->done;
    }
    // Only the pending record is touched after the wait: the engine may be gone by now.
    if (pending->disposed) co_return resultFailure(kDisposed);
    if (pending->error < 0) co_return resultFailure(what + QString::fromUtf8(": ") + mpvText(pending->error));
    co_return resultSuccess();
}

QCoro::Task<Result<Unit>> MpvEngine::command(QStringList args) {
    if (!m_core) co_return resultFailure(kDisposed);
    // argv points into bytes, so bytes is filled before the first pointer is taken. libmpv copies
    // the arguments before it returns, so both need to last only through the call, not the wait.
    std::vector<QByteArray> bytes;
    for (const auto &a : args) bytes.push_back(a.toUtf8());
    std::vector<const char *> argv;
    for (const auto &b : bytes) argv.push_back(b.constData());
    argv.push_back(nullptr);
    auto [id, pending] = newPending();
    const int rc = mpv_command_async(m_core->handle(), id, argv.data());
    co_return co_await awaitReply(id, pending, rc, args.value(0));
}

QCoro::Task<Result<Unit>> MpvEngine::setText(QString name, QString value) {
    co_return co_await setProperty(std::move(name), EngineValue(std::move(value)));
}

QCoro::Task<Result<Unit>> MpvEngine::setProperty(QString name, EngineValue value) {
    if (!m_core) co_return resultFailure(kDisposed);
    const QByteArray key = name.toUtf8();
    auto [id, pending] = newPending();
    int rc;
    if (const auto *text = std::get_if<QString>(&value)) {
        QByteArray bytes = text->toUtf8();
        char *data = bytes.data();
        rc = mpv_set_property_async(m_core->handle(), id, key.constData(), MPV_FORMAT_STRING, &data);
    } else {
        NodeList list(std::get<QStringList>(value));
        rc = mpv_set_property_async(m_core->handle(), id, key.constData(), MPV_FORMAT_NODE, &list.node);
    }
    auto result = co_await awaitReply(id, pending, rc, name);
    // A property this libmpv does not know is logged and counted as set, so that one missing
    // feature does not fail an open. The engine may be gone here, so only the record and locals
    // are read.
    if (result.isFailure() && isUnknownOption(pending->error)) {
        logError(QString::fromUtf8("Engine option %1 skipped: %2").arg(name, mpvText(pending->error)), kTag);
        co_return resultSuccess();
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> MpvEngine::readProperty(QString name) {
    if (!m_core) co_return std::nullopt;
    auto [id, pending] = newPending();
    const int rc = mpv_get_property_async(m_core->handle(), id, name.toUtf8().constData(), MPV_FORMAT_STRING);
    auto result = co_await awaitReply(id, pending, rc, name);
    if (result.isFailure()) co_return std::nullopt;
    co_return pending->value;
}

// Sets the request headers, clears what belonged to the previous attempt, loads the address and
// lets it play. Success means that the commands were accepted: a stream that cannot be opened is
// reported later through the errors event.
QCoro::Task<Result<Unit>> MpvEngine::open(QString url, HeaderList headers) {
    if (!m_core) co_return resultFailure(kDisposed);
    if (!isNetworkStreamAddress(url)) co_return resultFailure(QString::fromUtf8("Refused stream address: not a network protocol"));
    QPointer self(this);
    QStringList fields;
    QList<std::pair<QByteArray, QByteArray>> sent;  // as the request carries them
    for (const auto &[name, value] : headers) {
        if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0) continue;
        if (auto h = cleanRequestHeader(name, value)) {
            fields.append(h->first + QString::fromUtf8(": ") + h->second);
            sent.append({h->first.toUtf8(), h->second.toUtf8()});
        }
    }
    const auto agent = headerValue(headers, QString::fromUtf8("User-Agent"));
    if (auto clean = agent ? cleanRequestHeader(QString::fromUtf8("User-Agent"), *agent) : std::nullopt) {
        sent.prepend({clean->first.toUtf8(), clean->second.toUtf8()});
        auto r = co_await setText(QString::fromUtf8("user-agent"), clean->second);
        if (!self) co_return resultFailure(kDisposed);
        if (r.isFailure()) co_return r;
    }
    // Set even when empty, so headers of the previous stream do not go to this one.
    auto fieldsSet = co_await setProperty(QString::fromUtf8("http-header-fields"), EngineValue(fields));
    if (!self) co_return resultFailure(kDisposed);
    if (fieldsSet.isFailure()) co_return fieldsSet;
    // The reset comes after the waits above and right before loadfile: until here the old file may
    // still be running and its events change these fields.
    endProbe();
    m_attempt.reset();
    m_failedEnd.reset();
    m_openUrl = url;
    m_openHeaders = std::move(sent);
    m_shownVideo.clear();
    m_loading = true;
    // The end of the file this one replaces must not pass for the verdict on this one.
    m_currentEntry = -1;
    m_eof = false;
    updateBuffering();
    QStringList load;  // braced lists inside a coroutine trip up g++ 12
    load << QString::fromUtf8("loadfile") << url << QString::fromUtf8("replace");
    auto loaded = co_await command(load);
    if (!self) co_return resultFailure(kDisposed);
    // The command itself was refused, so no end event will come to clear the loading state.
    if (loaded.isFailure()) {
        m_loading = false;
        updateBuffering();
        co_return loaded;
    }
    // The engine is created paused, and keep-open pauses it at the end of a file, so a load alone
    // would not play.
    co_return co_await setText(QString::fromUtf8("pause"), QString::fromUtf8("no"));
}

QCoro::Task<Result<Unit>> MpvEngine::play() { co_return co_await setText(QString::fromUtf8("pause"), QString::fromUtf8("no")); }
QCoro::Task<Result<Unit>> MpvEngine::pause() { co_return co_await setText(QString::fromUtf8("pause"), QString::fromUtf8("yes")); }

QCoro::Task<Result<Unit>> MpvEngine::stop() {
    // A probe still under way is dropped, so its failure is not told after the stop.
    endProbe();
    m_loading = false;
    updateBuffering();
    QStringList args;
    args << QString::fromUtf8("stop");
    co_return co_await command(args);
}

QCoro::Task<Result<Unit>> MpvEngine::seek(int64_t positionMicros) {
    QStringList args;
    // libmpv takes seconds: 90500000 µs is sent as "90.500000". The fixed format keeps a large
    // position from being written with an exponent.
    args << QString::fromUtf8("seek") << QString::number(double(positionMicros) / 1e6, 'f', 6) << QString::fromUtf8("absolute");
    co_return co_await command(args);
}

QCoro::Task<Result<Unit>> MpvEngine::setVolume(double volume) {
    co_return co_await setText(QString::fromUtf8("volume"), QString::number(volume, 'f', 3));
}

QCoro::Task<Result<Unit>> MpvEngine::setRate(double rate) {
    co_return co_await setText(QString::fromUtf8("speed"), QString::number(rate, 'f', 3));
}

QCoro::Task<Result<Unit>> MpvEngine::setTrack(TrackKind kind, MediaTrack track) {
    // Noted before the wait, so an attachVideoOutput already running sees that video is to stay
    // off.
    if (kind == TrackKind::video) m_videoOff = track.id == QLatin1String("no");
    const QString name = kind == TrackKind::video   ? QString::fromUtf8("vid")
                         : kind == TrackKind::audio ? QString::fromUtf8("aid")
                                                    : QString::fromUtf8("sid");
    co_return co_await setText(name, track.id);
}

// Connects libmpv to the application's own renderer. Selecting the track comes last, so that the
// decoder it starts finds the output and the decoding mode in place.
QCoro::Task<void> MpvEngine::attachVideoOutput() {
    QPointer self(this);
    // Named values: g++ 12 frees temporaries of a co_await expression twice.
    const QString vo = QString::fromUtf8("vo"), libmpv = QString::fromUtf8("libmpv");
    const QString hwdec = QString::fromUtf8("hwdec"), automatic = QString::fromUtf8("auto");
    co_await setText(vo, libmpv);
    if (!self) co_return;
    co_await setText(hwdec, automatic);
    if (!self || m_videoOff) co_return;
    // The track last shown is taken again, else the first real one, else libmpv chooses. open
    // clears m_shownVideo, so an id from an earlier stream is not reused.
    QString vid = m_shownVideo;
    for (const auto &t : m_snapshot.tracks.video)
        if (vid.isEmpty() && t.isReal()) vid = t.id;
    if (vid.isEmpty()) vid = automatic;
    const QString name = QString::fromUtf8("vid");
    co_await setText(name, vid);
}

}  // namespace brevlin
