#pragma once
// The playback engine as the player controller drives it.
//
// Threads: UI thread only. Every operation is asynchronous and answers a Result; none blocks the
// UI thread. Events arrive on the UI thread through the ten broadcast streams below, in the order
// the engine produced them; a stream delivers only changes (a value equal to the last one is not
// sent again). After dispose() every operation fails with "Engine disposed" and no event is sent.
//
// Error texts: one text per failure the engine reports while a file opens or plays. A failed open
// is reported once, when the engine gives the file up, with the HTTP status (as "http <n> <reason>")
// and the engine's own reason in front of the log lines that led to it; lines logged while a file
// opens that then plays are not sent (the engine recovered, as from a hardware decoder it could
// not use). Once playing, trouble is sent as it is logged. Audio-output complaints (a machine
// without a sound device) are never sent.

#include "app/core/Async.h"
#include "app/core/Result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace brevlin {

// One track as the engine reports it; "auto" and "no" are the pseudo-tracks.
struct MediaTrack {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;

    static MediaTrack autoTrack() { return MediaTrack{QStringLiteral("auto"), {}, {}}; }
    static MediaTrack noTrack() { return MediaTrack{QStringLiteral("no"), {}, {}}; }
    bool isReal() const { return id != QLatin1String("auto") && id != QLatin1String("no"); }
    bool operator==(const MediaTrack &) const = default;
};

enum class TrackKind { video, audio, subtitle };

// Each list starts with the pseudo-tracks "auto" and "no".
struct TrackLists {
    std::vector<MediaTrack> video{MediaTrack::autoTrack(), MediaTrack::noTrack()};
    std::vector<MediaTrack> audio{MediaTrack::autoTrack(), MediaTrack::noTrack()};
    std::vector<MediaTrack> subtitle{MediaTrack::autoTrack(), MediaTrack::noTrack()};
    bool operator==(const TrackLists &) const = default;
};

struct TrackSelection {
    MediaTrack video = MediaTrack::autoTrack();
    MediaTrack audio = MediaTrack::autoTrack();
    MediaTrack subtitle = MediaTrack::autoTrack();
    bool operator==(const TrackSelection &) const = default;
};

struct EngineSnapshot {
    TrackLists tracks;
    TrackSelection track;
    int videoWidth = 0;    // the decoded video's width
    int pictureWidth = 0;  // the width of the picture as shown (video parameters)
    bool playing = false;
};

// A property value: a text, or a list of texts (sent as a list, never as one quoted text).
using EngineValue = std::variant<QString, QStringList>;
using HeaderList = QList<std::pair<QString, QString>>;

struct PlaybackEvents {
    Broadcast<bool> playing;
    Broadcast<bool> completed;
    Broadcast<int64_t> position;  // microseconds
    Broadcast<int64_t> duration;  // microseconds
    Broadcast<double> volume;     // 0 .. 100
    Broadcast<bool> buffering;
    Broadcast<TrackSelection> track;
    Broadcast<TrackLists> tracks;
    Broadcast<int> videoWidth;
    Broadcast<QString> errors;
    Broadcast<QString> subtitleText;  // the stream's current subtitle line, empty between lines
};

class PlaybackBackend {
public:
    virtual ~PlaybackBackend() = default;

    // True for the libmpv engine: it takes engine properties and has a software-decoding variant.
    virtual bool isLibmpv() const = 0;

    // Opens a network address with these request headers and starts playing it. Addresses whose
    // scheme is not a network protocol the player plays are refused without touching the engine.
    virtual QCoro::Task<Result<Unit>> open(QString url, HeaderList headers) = 0;
    virtual QCoro::Task<Result<Unit>> play() = 0;
    virtual QCoro::Task<Result<Unit>> pause() = 0;
    virtual QCoro::Task<Result<Unit>> stop() = 0;  // unloads the media
    virtual QCoro::Task<Result<Unit>> seek(int64_t positionMicros) = 0;
    virtual QCoro::Task<Result<Unit>> setVolume(double volume) = 0;
    virtual QCoro::Task<Result<Unit>> setRate(double rate) = 0;
    virtual QCoro::Task<Result<Unit>> setTrack(TrackKind kind, MediaTrack track) = 0;
    // Options this engine does not know are logged and skipped (success); other refusals fail.
    virtual QCoro::Task<Result<Unit>> setProperty(QString name, EngineValue value) = 0;
    // The property as text; none when it cannot be read.
    virtual QCoro::Task<std::optional<QString>> readProperty(QString name) = 0;
    virtual void dispose() = 0;
    virtual EngineSnapshot snapshot() const = 0;

    PlaybackEvents &events() { return m_events; }

protected:
    PlaybackEvents m_events;
};

}  // namespace brevlin
