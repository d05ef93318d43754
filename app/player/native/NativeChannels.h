#pragma once
// The program's side of three native message channels: the TV player
// ("com.brevlin.iptv/tv_player/<id>", a PlaybackBackend), the HDR test player
// ("com.brevlin.iptv/native_hdr_test") and picture-in-picture ("com.brevlin.iptv/picture_in_picture").
// The desktop build has no native side for any of them: calls then fail as the formats below
// say, and nothing else changes.
//
// Threads: UI thread. Every TV-player command carries the player's generation; an open or a stop
// starts a new one, so events and waiting commands of an older one are dropped.

#include "app/player/PlayerEnums.h"
#include "app/player/engine/PlaybackBackend.h"

#include <QRectF>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace brevlin {

// What a channel answers: a value, a platform error with its code, or no native side at all.
struct ChannelReply {
    enum class Kind { success, error, missing };
    Kind kind = Kind::missing;
    QVariant value;
    QString errorCode;
    static ChannelReply success(QVariant v = {}) { return {Kind::success, std::move(v), {}}; }
    static ChannelReply error(QString code) { return {Kind::error, {}, std::move(code)}; }
};

class NativeChannel {
public:
    virtual ~NativeChannel() = default;
    virtual QCoro::Task<ChannelReply> invoke(QString method, QVariantMap arguments) = 0;
    // Calls from the native side; an empty function removes the handler.
    virtual void setHandler(std::function<void(const QString &method, const QVariant &argument)> handler) = 0;
};

// Makes the channel of a name ("com.brevlin.iptv/tv_player/<id>" and the two fixed ones).
using NativeChannelFactory = std::function<std::shared_ptr<NativeChannel>(const QString &name)>;
// The desktop's channels: nothing answers them.
NativeChannelFactory desktopNativeChannels();

class NativeTvPlayer final : public PlaybackBackend {
public:
    // `surfaceWait` bounds the wait for the native view (12 s).
    NativeTvPlayer(NativeChannelFactory channels, QString id, std::chrono::milliseconds surfaceWait = std::chrono::seconds(12));
    ~NativeTvPlayer() override;

    const QString &id() const { return m_id; }
    int generation() const { return m_generation; }
    bool handedOff() const { return m_handOff; }
    std::optional<bool> seekable() const { return m_seekable; }
    // The native view exists (the toolkit created it).
    void surfaceCreated();
    // The presentation: the fit's name, the subtitle scale and background.
    QCoro::Task<Result<Unit>> sendPresentation(QString fit, double subtitleScale, bool subtitleBackground);
    QCoro::Task<Result<Unit>> prepareToExit();

    bool isLibmpv() const override { return false; }
    QCoro::Task<Result<Unit>> open(QString url, HeaderList headers) override;
    QCoro::Task<Result<Unit>> openAt(QString url, HeaderList headers, int64_t positionMicros, std::optional<QString> preferredLanguage);
    QCoro::Task<Result<Unit>> play() override;
    QCoro::Task<Result<Unit>> pause() override;
    QCoro::Task<Result<Unit>> stop() override;
    QCoro::Task<Result<Unit>> seek(int64_t positionMicros) override;
    QCoro::Task<Result<Unit>> setVolume(double volume) override;
    QCoro::Task<Result<Unit>> setRate(double) override { co_return resultSuccess(); }
    QCoro::Task<Result<Unit>> setTrack(TrackKind kind, MediaTrack track) override;
    QCoro::Task<Result<Unit>> setProperty(QString, EngineValue) override { co_return resultSuccess(); }
    QCoro::Task<std::optional<QString>> readProperty(QString) override { co_return std::nullopt; }
    void dispose() override;
    EngineSnapshot snapshot() const override { return m_snapshot; }

    // Sends a command once the view exists, stamped with the generation of the moment.
    QCoro::Task<Result<Unit>> invoke(QString method, QVariantMap arguments);

private:
    void onNativeEvent(const QString &method, const QVariant &argument);
    void onState(const QVariantMap &args);

    std::shared_ptr<NativeChannel> m_channel;
    QString m_id;
    std::chrono::milliseconds m_surfaceWait;
    int m_generation = 0;
    bool m_disposed = false;
    Completion m_surfaceReady;
    bool m_handOff = false;
    std::optional<bool> m_seekable;
    std::optional<int> m_lastTracksVersion;
    EngineSnapshot m_snapshot;
    int64_t m_position = 0, m_duration = 0;
};

struct PictureInPictureConfig {
    bool enabled = false, autoEnter = false, playing = false, seekable = false;
    int width = 0, height = 0;
    QRectF frame{0, 0, 1, 1};  // fractional left, top, width, height of the video in the page
    QString playLabel, pauseLabel, rewindLabel, forwardLabel;
    bool operator==(const PictureInPictureConfig &) const = default;
};

// The "configure" arguments in their order.
QVariantMap pictureInPictureConfigMap(const PictureInPictureConfig &config);

class PictureInPicture {
public:
    explicit PictureInPicture(NativeChannelFactory channels);
    ~PictureInPicture();
    // Every call swallows its failures; enter answers false then.
    QCoro::Task<void> configure(PictureInPictureConfig config);
    QCoro::Task<void> reportDrawn();
    QCoro::Task<void> reportProgress(int64_t positionMicros, int64_t durationMicros);
    QCoro::Task<bool> enter();
    QCoro::Task<void> exit();

    Broadcast<bool> &modeChanges() { return m_mode; }
    Broadcast<bool> &transitions() { return m_transitioning; }
    Broadcast<PictureInPictureAction> &actions() { return m_actions; }

private:
    QCoro::Task<ChannelReply> call(QString method, QVariantMap arguments);
    std::shared_ptr<NativeChannel> m_channel;
    Broadcast<bool> m_mode, m_transitioning;
    Broadcast<PictureInPictureAction> m_actions;
};

class NativeHdrTest {
public:
    NativeHdrTest(NativeChannelFactory channels, std::function<QString(const QString &)> localize);
    // Success when the native side ran the test; "Native test cancelled" when it answered
    // anything but true; "Native test unavailable" without a native side.
    QCoro::Task<Result<Unit>> open(QString url, QString title, int64_t positionMicros, HeaderList headers);
    QCoro::Task<Result<Unit>> close();

private:
    std::shared_ptr<NativeChannel> m_channel;
    std::function<QString(const QString &)> m_localize;
};

}  // namespace brevlin
