/*
 * Drives a TV player, picture-in-picture and an HDR test over named channels that answer each call
 * with a ChannelReply. TV player commands go through invoke(), which waits for the surface, stamps
 * the current generation and turns the reply into a Result; dispose() alone sends directly. Events
 * come back through onNativeEvent(), which drops other generations, and onState() turns a report
 * into the snapshot and the streams. Times are microseconds on this side and milliseconds on the
 * channels.
 */
#include "app/player/native/NativeChannels.h"

#include "app/core/AppLogger.h"

#include <algorithm>
#include <cmath>

namespace brevlin {

namespace {
const QString kTvPlayer = QStringLiteral("com.brevlin.iptv/tv_player/");
const QString kPictureInPicture = QStringLiteral("com.brevlin.iptv/picture_in_picture");
const QString kHdrTest = QStringLiteral("com.brevlin.iptv/native_hdr_test");

// Gives the bare completion a value, so that invoke() can tell a finished wait from a timeout by
// what withTimeout() returns.
QCoro::Task<bool> waitFor(Completion c) {
    co_await c;
    co_return true;
}

// insert() replaces, so of two headers with exactly the same name the last one is sent; names that
// differ in case stay separate entries.
QVariantMap headerMap(const HeaderList &headers) {
    QVariantMap m;
    for (const auto &[k, v] : headers) m.insert(k, v);
    return m;
}

// Integer division cuts toward zero: 1,999 microseconds become 1 millisecond.
qint64 millis(int64_t micros) { return micros / 1000; }

// An absent key and a null value both give none, while an empty text is kept as a text.
std::optional<QString> optionalText(const QVariantMap &m, const char *key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
}
}  // namespace

// The channel name is ignored and handlers are dropped, so no events arrive from these channels;
// each request for a channel makes a new object.
NativeChannelFactory desktopNativeChannels() {
    class Unanswered final : public NativeChannel {
    public:
        QCoro::Task<ChannelReply> invoke(QString, QVariantMap) override { co_return ChannelReply{}; }
        void setHandler(std::function<void(const QString &, const QVariant &)>) override {}
    };
    return [](const QString &) { return std::make_shared<Unanswered>(); };
}

// ---- TV player ----------------------------------------------------------------------------------

NativeTvPlayer::NativeTvPlayer(NativeChannelFactory channels, QString id, std::chrono::milliseconds surfaceWait)
    : m_channel(channels(kTvPlayer + id)), m_id(std::move(id)), m_surfaceWait(surfaceWait) {
    // A default TrackLists holds the pseudo-tracks "auto" and "no"; here the lists start empty,
    // because onState() fills them with the reported tracks alone.
    m_snapshot.tracks = TrackLists{{}, {}, {}};
    m_channel->setHandler([this](const QString &method, const QVariant &arg) { onNativeEvent(method, arg); });
}

NativeTvPlayer::~NativeTvPlayer() { dispose(); }

// Lets the commands waiting in invoke() go on; later ones find the completion done and skip the
// wait.
void NativeTvPlayer::surfaceCreated() { m_surfaceReady.complete(); }

QCoro::Task<Result<Unit>> NativeTvPlayer::invoke(QString method, QVariantMap arguments) {
    // Taken before the wait, so a newer open() or stop() outdates this command. If one open()
    // waits with generation 1 and a second raises it to 2, the first ends as cancelled and only
    // the second reaches the channel.
    const int g = m_generation;
    if (!m_surfaceReady.isDone()) {
        auto wait = waitFor(m_surfaceReady);
        const auto ready = co_await withTimeout(std::move(wait), m_surfaceWait);
        if (!ready) {
            // A command outdated during the wait reports cancellation, not the timeout, and sends
            // no error event, as the trouble no longer concerns what is playing.
            if (m_disposed || g != m_generation) co_return resultFailure(QStringLiteral("Playback cancelled"));
            m_events.errors.publish(QStringLiteral("native_surface_timeout"));
            co_return resultFailure(QStringLiteral("native_surface_timeout"));
        }
    }
    if (m_disposed || g != m_generation) co_return resultFailure(QStringLiteral("Playback cancelled"));
    // The generation travels with the command so that the events it leads to can name it;
    // onNativeEvent() accepts only those that carry the current one.
    arguments.insert(QStringLiteral("generation"), g);
    // The local copy shares ownership of the channel for as long as the call is awaited.
    auto channel = m_channel;
    const ChannelReply reply = co_await channel->invoke(method, arguments);
    if (reply.kind == ChannelReply::Kind::success) co_return resultSuccess();
    const QString code = reply.kind == ChannelReply::Kind::missing ? QStringLiteral("native_surface_unavailable") : reply.errorCode;
    // The caller gets the failure in any case, but the error stream hears of it only while the
    // command's generation is still current.
    if (!m_disposed && g == m_generation) m_events.errors.publish(code);
    co_return resultFailure(code);
}

QCoro::Task<Result<Unit>> NativeTvPlayer::open(QString url, HeaderList headers) {
    return openAt(std::move(url), std::move(headers), 0, std::nullopt);
}

QCoro::Task<Result<Unit>> NativeTvPlayer::openAt(QString url, HeaderList headers, int64_t position, std::optional<QString> language) {
    // Raised before invoke() reads it: commands still waiting for the surface are cancelled, and
    // late events of the previous file no longer match.
    ++m_generation;
    // Unknown again until a state report with a duration above zero says whether the new file can
    // be sought.
    m_seekable.reset();
    QVariantMap args{{QStringLiteral("url"), url},
                     {QStringLiteral("headers"), headerMap(headers)},
                     {QStringLiteral("positionMs"), millis(position)},
                     {QStringLiteral("play"), true},
                     {QStringLiteral("preferredLanguage"), language ? QVariant(*language) : QVariant()}};
    co_return co_await invoke(QStringLiteral("open"), std::move(args));
}

QCoro::Task<Result<Unit>> NativeTvPlayer::stop() {
    // An open() still waiting for the surface is cancelled, and late events of the stopped file
    // are dropped. The stop command itself carries the new generation and waits for the surface
    // like the others.
    ++m_generation;
    co_return co_await invoke(QStringLiteral("stop"), {});
}
QCoro::Task<Result<Unit>> NativeTvPlayer::play() { co_return co_await invoke(QStringLiteral("play"), {}); }
QCoro::Task<Result<Unit>> NativeTvPlayer::pause() { co_return co_await invoke(QStringLiteral("pause"), {}); }
// Only sends the request; m_position changes when the next state report arrives.
QCoro::Task<Result<Unit>> NativeTvPlayer::seek(int64_t position) {
    QVariantMap args{{QStringLiteral("positionMs"), millis(position)}};
    co_return co_await invoke(QStringLiteral("seek"), std::move(args));
}
QCoro::Task<Result<Unit>> NativeTvPlayer::setVolume(double volume) {
    QVariantMap args{{QStringLiteral("volume"), std::clamp(volume, 0.0, 100.0)}};
    co_return co_await invoke(QStringLiteral("volume"), std::move(args));
}
// Only the kind and the id are sent, so the pseudo-tracks travel as the plain ids "auto" and "no".
QCoro::Task<Result<Unit>> NativeTvPlayer::setTrack(TrackKind kind, MediaTrack track) {
    const QString type = kind == TrackKind::audio ? QStringLiteral("audio") : kind == TrackKind::subtitle ? QStringLiteral("subtitle") : QStringLiteral("video");
    QVariantMap args{{QStringLiteral("type"), type}, {QStringLiteral("id"), track.id}};
    co_return co_await invoke(QStringLiteral("track"), std::move(args));
}
QCoro::Task<Result<Unit>> NativeTvPlayer::sendPresentation(QString fit, double scale, bool background) {
    QVariantMap args{{QStringLiteral("fit"), fit}, {QStringLiteral("subtitleScale"), scale}, {QStringLiteral("subtitleBackground"), background}};
    co_return co_await invoke(QStringLiteral("presentation"), std::move(args));
}
// Unlike stop() it keeps the generation, so events of the current file are still accepted
// afterwards.
QCoro::Task<Result<Unit>> NativeTvPlayer::prepareToExit() { co_return co_await invoke(QStringLiteral("prepareToExit"), {}); }

void NativeTvPlayer::dispose() {
    // The destructor calls this too, so a second run must do nothing.
    if (m_disposed) return;
    // Set before the surface wait is completed below, so that commands resumed by it see the
    // disposal and do not reach the channel.
    m_disposed = true;
    ++m_generation;
    m_surfaceReady.complete();  // waiting commands end with "Playback cancelled"
    // The handler captures this object, so it has to leave the channel before the object goes.
    m_channel->setHandler({});
    // Sent directly, without a generation; a missing native side or an error is of no matter.
    [](std::shared_ptr<NativeChannel> c) -> QCoro::Task<void> { co_await c->invoke(QStringLiteral("dispose"), {}); }(m_channel);
}

void NativeTvPlayer::onNativeEvent(const QString &method, const QVariant &argument) {
    if (m_disposed) return;
    const QVariantMap args = argument.toMap();
    // A missing generation reads as 0 and is compared like any other.
    if (args.value(QStringLiteral("generation")).toInt() != m_generation) return;
    if (method == QLatin1String("error")) m_events.errors.publish(args.value(QStringLiteral("code")).toString());
    else if (method == QLatin1String("handOff")) m_handOff = true;
    else if (method == QLatin1String("state")) onState(args);
}

// Works in three steps: read the report, store all of it in the members and the snapshot, then
// publish. A listener that calls snapshot() from an event thus finds the whole new state, not half
// of it.
void NativeTvPlayer::onState(const QVariantMap &a) {
    const int64_t position = a.value(QStringLiteral("positionMs")).toLongLong() * 1000;
    const int64_t duration = a.value(QStringLiteral("durationMs")).toLongLong() * 1000;
    // A report without a duration leaves the earlier answer as it was, so a file still loading
    // does not count as unseekable.
    if (a.contains(QStringLiteral("seekable")) && !a.value(QStringLiteral("seekable")).isNull() && duration > 0)
        m_seekable = a.value(QStringLiteral("seekable")).toBool();
    bool tracksChanged = false;
    const QVariant tracks = a.value(QStringLiteral("tracks"));
    const QVariant version = a.value(QStringLiteral("tracksVersion"));
    const bool hasVersion = version.isValid() && !version.isNull();
    if (tracks.isValid() && !tracks.isNull()) {
        // Tracks are rebuilt unless the report repeats the last version: versions 3, 3, 4 rebuild
        // on the first and third. A list without a version counts as changed and clears the
        // remembered one.
        tracksChanged = !(hasVersion && m_lastTracksVersion && *m_lastTracksVersion == version.toInt());
        m_lastTracksVersion = hasVersion ? std::optional(version.toInt()) : std::nullopt;
    }
    const bool playing = a.value(QStringLiteral("playing")).toBool();
    const bool buffering = a.value(QStringLiteral("buffering")).toBool();
    const bool completed = a.value(QStringLiteral("completed")).toBool();
    const double volume = a.value(QStringLiteral("volume")).toDouble();
    const int width = a.value(QStringLiteral("width")).toInt();
    if (tracksChanged) {
        TrackLists lists{{}, {}, {}};
        // Starts from "no" rather than the default "auto", so a kind without a selected track
        // reads as switched off.
        TrackSelection sel{MediaTrack::noTrack(), MediaTrack::noTrack(), MediaTrack::noTrack()};
        for (const QVariant &v : tracks.toList()) {
            const QVariantMap t = v.toMap();
            const QString type = t.value(QStringLiteral("type")).toString();
            MediaTrack track{t.value(QStringLiteral("id")).toString(), optionalText(t, "title"), optionalText(t, "language")};
            const bool selected = t.value(QStringLiteral("selected")).toBool();
            auto add = [&](std::vector<MediaTrack> &list, MediaTrack &chosen) {
                list.push_back(track);
                // If several tracks of a kind are marked selected, the last one wins.
                if (selected) chosen = track;
            };
            if (type == QLatin1String("video")) add(lists.video, sel.video);
            else if (type == QLatin1String("audio")) add(lists.audio, sel.audio);
            else if (type == QLatin1String("subtitle")) add(lists.subtitle, sel.subtitle);
        }
        m_snapshot.tracks = lists;
        m_snapshot.track = sel;
    }
    m_position = position;
    m_duration = duration;
    m_snapshot.playing = playing;
    m_snapshot.videoWidth = width;
    // The report has a single width, which serves as both the decoded and the shown one.
    m_snapshot.pictureWidth = width;
    m_events.position.publish(position);
    m_events.duration.publish(duration);
    m_events.playing.publish(playing);
    m_events.buffering.publish(buffering);
    if (tracksChanged) {
        // The selection goes out before the lists, but the snapshot already holds both.
        m_events.track.publish(m_snapshot.track);
        m_events.tracks.publish(m_snapshot.tracks);
    }
    m_events.videoWidth.publish(width);
    m_events.completed.publish(completed);
    m_events.volume.publish(volume);
}

// ---- picture-in-picture -------------------------------------------------------------------------

QVariantMap pictureInPictureConfigMap(const PictureInPictureConfig &c) {
    return {{QStringLiteral("enabled"), c.enabled},         {QStringLiteral("autoEnter"), c.autoEnter},
            {QStringLiteral("playing"), c.playing},         {QStringLiteral("seekable"), c.seekable},
            {QStringLiteral("width"), c.width},             {QStringLiteral("height"), c.height},
            {QStringLiteral("frameLeft"), c.frame.left()},  {QStringLiteral("frameTop"), c.frame.top()},
            {QStringLiteral("frameWidth"), c.frame.width()}, {QStringLiteral("frameHeight"), c.frame.height()},
            {QStringLiteral("playLabel"), c.playLabel},     {QStringLiteral("pauseLabel"), c.pauseLabel},
            {QStringLiteral("rewindLabel"), c.rewindLabel}, {QStringLiteral("forwardLabel"), c.forwardLabel}};
}

PictureInPicture::PictureInPicture(NativeChannelFactory channels) : m_channel(channels(kPictureInPicture)) {
    m_channel->setHandler([this](const QString &method, const QVariant &arg) {
        if (method == QLatin1String("modeChanged")) m_mode.publish(arg.toBool());
        else if (method == QLatin1String("transitioning")) m_transitioning.publish(arg.toBool());
        else if (method == QLatin1String("action")) {
            // Action names that fromName() does not know are ignored.
            if (const auto a = fromName<PictureInPictureAction>(arg.toString())) m_actions.publish(*a);
        }
    });
}

// A pending call() can keep the channel alive longer than this object, so the handler that
// captures it is removed here.
PictureInPicture::~PictureInPicture() { m_channel->setHandler({}); }

QCoro::Task<ChannelReply> PictureInPicture::call(QString method, QVariantMap arguments) {
    // Held locally because the reply may come after this object is gone; no member is touched
    // after the await.
    auto channel = m_channel;
    co_return co_await channel->invoke(std::move(method), std::move(arguments));
}

// The reply is dropped, as in reportDrawn() and reportProgress(); only enter() and exit() log a
// failure.
QCoro::Task<void> PictureInPicture::configure(PictureInPictureConfig config) {
    co_await call(QStringLiteral("configure"), pictureInPictureConfigMap(config));
}
QCoro::Task<void> PictureInPicture::reportDrawn() { co_await call(QStringLiteral("drawn"), {}); }
QCoro::Task<void> PictureInPicture::reportProgress(int64_t position, int64_t duration) {
    QVariantMap args{{QStringLiteral("positionMs"), millis(position)}, {QStringLiteral("durationMs"), millis(duration)}};
    co_await call(QStringLiteral("progress"), std::move(args));
}
// False covers both a failed call, which is logged, and a successful reply whose value is not
// true, which is not.
QCoro::Task<bool> PictureInPicture::enter() {
    const ChannelReply r = co_await call(QStringLiteral("enter"), {});
    if (r.kind != ChannelReply::Kind::success) {
        logError(QStringLiteral("Failed to enter picture-in-picture: ") +
                 (r.kind == ChannelReply::Kind::missing ? QStringLiteral("no native side") : r.errorCode));
        co_return false;
    }
    co_return r.value.toBool();
}
QCoro::Task<void> PictureInPicture::exit() {
    const ChannelReply r = co_await call(QStringLiteral("exit"), {});
    if (r.kind != ChannelReply::Kind::success)
        logError(QStringLiteral("Failed to leave picture-in-picture: ") +
                 (r.kind == ChannelReply::Kind::missing ? QStringLiteral("no native side") : r.errorCode));
}

// ---- HDR test -----------------------------------------------------------------------------------

NativeHdrTest::NativeHdrTest(NativeChannelFactory channels, std::function<QString(const QString &)> localize)
    : m_channel(channels(kHdrTest)), m_localize(std::move(localize)) {}

QCoro::Task<Result<Unit>> NativeHdrTest::open(QString url, QString title, int64_t position, HeaderList headers) {
    QVariantMap labels;
    for (const char *name : {"title", "hint", "error", "decoder", "format", "display", "hdr_capabilities", "frames", "position"}) {
        // The label "title" is looked up as "player_native_test_title"; without a localizer the
        // key itself is sent as the text.
        const QString key = QStringLiteral("player_native_test_") + QString::fromLatin1(name);
        labels.insert(QString::fromLatin1(name), m_localize ? m_localize(key) : key);
    }
    QVariantMap args{{QStringLiteral("url"), url},         {QStringLiteral("title"), title},
                     {QStringLiteral("positionMs"), millis(position)}, {QStringLiteral("headers"), headerMap(headers)},
                     {QStringLiteral("showStats"), false}, {QStringLiteral("labels"), labels}};
    auto channel = m_channel;
    const ChannelReply r = co_await channel->invoke(QStringLiteral("open"), std::move(args));
    if (r.kind == ChannelReply::Kind::missing) co_return resultFailure(QStringLiteral("Native test unavailable"));
    if (r.kind == ChannelReply::Kind::error) co_return resultFailure(r.errorCode);
    // The type is checked as well, because toBool() would also accept a number such as 1; only a
    // real boolean true counts as opened, and other successful replies count as cancelled.
    if (r.value.toBool() != true || r.value.typeId() != QMetaType::Bool) co_return resultFailure(QStringLiteral("Native test cancelled"));
    co_return resultSuccess();
}

// Unlike open() it ignores the reply's value: a successful reply is enough.
QCoro::Task<Result<Unit>> NativeHdrTest::close() {
    auto channel = m_channel;
    const ChannelReply r = co_await channel->invoke(QStringLiteral("close"), {});
    if (r.kind == ChannelReply::Kind::missing) co_return resultFailure(QStringLiteral("Native test unavailable"));
    if (r.kind == ChannelReply::Kind::error) co_return resultFailure(r.errorCode);
    co_return resultSuccess();
}

}  // namespace brevlin
