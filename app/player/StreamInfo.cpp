/*
 * Reads a fixed set of engine properties and turns their raw texts into labelled rows for display.
 * The values travel in a map keyed by property name, from readStreamInfo() to streamInfoRows(),
 * which hands them to one formatter per row. Formatters return the dash for missing or unusable
 * input instead of failing, and formatAudio() relies on that dash to tell whether its parts are
 * present.
 */
#include "app/player/StreamInfo.h"

#include <QRegularExpression>
#include <cmath>

namespace brevlin {

namespace {
const QString kDash = QStringLiteral("—");

// Text that is missing, does not parse or is not finite, such as "nan", gives none, so the
// formatters need only check their own ranges.
std::optional<double> number(const std::optional<QString> &v) {
    if (!v) return std::nullopt;
    bool ok = false;
    const double d = v->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}
}  // namespace

const std::array<QString, 10> &streamInfoPropertyNames() {
    static const std::array<QString, 10> names{"video-params/w", "video-params/h", "video-codec",   "container-fps",
                                               "estimated-vf-fps", "video-bitrate", "audio-codec-name", "audio-bitrate",
                                               "hwdec-current",  "demuxer-cache-time"};
    return names;
}

QString formatResolution(const std::optional<QString> &w, const std::optional<QString> &h) {
    auto wn = number(w), hn = number(h);
    if (!wn || !hn) return kDash;
    const long long wi = std::llround(*wn), hi = std::llround(*hn);
    // Checked after rounding, so a width of 0.4 becomes 0 and shows the dash.
    if (wi < 1 || hi < 1) return kDash;
    return QString::number(wi) + QChar(0x00D7) + QString::number(hi);
}

QString formatCodec(const std::optional<QString> &codec) {
    if (!codec) return kDash;
    const QString t = codec->trimmed();
    if (t.isEmpty()) return kDash;
    // Cuts at the first space or bracket: "h264 (High)" becomes "H264".
    static const QRegularExpression stop(QStringLiteral("[\\s(]"));
    const qsizetype cut = t.indexOf(stop);
    const QString head = cut >= 0 ? t.left(cut) : t;
    return head.isEmpty() ? kDash : head.toUpper();
}

QString formatFrameRate(const std::optional<QString> &fps) {
    auto n = number(fps);
    if (!n || *n <= 0) return kDash;
    // Whole rates drop their decimals: 25 gives "25 fps", while 23.976 gives "23.98 fps".
    const bool whole = std::floor(*n) == *n;
    return QString::number(*n, 'f', whole ? 0 : 2) + QStringLiteral(" fps");
}

QString formatBitrate(const std::optional<QString> &bps) {
    auto n = number(bps);
    if (!n || *n <= 0) return kDash;
    // The unit is chosen before rounding: 4500000 gives "4.5 Mbps", but 999600 stays below the
    // limit and gives "1000 kbps".
    if (*n >= 1'000'000) return QString::number(*n / 1'000'000, 'f', 1) + QStringLiteral(" Mbps");
    return QString::number(std::llround(*n / 1000)) + QStringLiteral(" kbps");
}

QString formatAudio(const std::optional<QString> &codec, const std::optional<QString> &bps) {
    const QString c = formatCodec(codec);
    if (c == kDash) return kDash;
    const QString b = formatBitrate(bps);
    // A codec without a bitrate is shown alone; a bitrate without a codec is not shown.
    return b == kDash ? c : c + QStringLiteral(" · ") + b;
}

QString formatDecoder(const std::optional<QString> &hwdec, const QString &softwareText) {
    const QString t = hwdec ? hwdec->trimmed() : QString();
    // mpv reports "no" when no hardware decoder is in use.
    if (t.isEmpty() || t == QLatin1String("no")) return softwareText;
    return t;
}

QString formatBuffer(const std::optional<QString> &seconds) {
    auto n = number(seconds);
    if (!n || *n < 0) return kDash;
    return QString::number(std::llround(*n)) + QStringLiteral(" s");
}

std::vector<StreamInfoRow> streamInfoRows(const StreamInfoValues &v, const std::function<QString(const QString &)> &localize) {
    auto get = [&](const char *name) { return v.value(QString::fromLatin1(name)); };
    auto fps = get("container-fps");
    // The estimate steps in only when the container's rate is absent; one that is present but
    // unusable still ends as the dash.
    if (!fps) fps = get("estimated-vf-fps");
    return {
        {localize("player_info_resolution"), formatResolution(get("video-params/w"), get("video-params/h"))},
        {localize("player_info_video"), formatCodec(get("video-codec"))},
        {localize("player_info_frame_rate"), formatFrameRate(fps)},
        {localize("player_info_video_bitrate"), formatBitrate(get("video-bitrate"))},
        {localize("player_info_audio"), formatAudio(get("audio-codec-name"), get("audio-bitrate"))},
        {localize("player_info_decoder"), formatDecoder(get("hwdec-current"), localize("player_info_software"))},
        {localize("player_info_buffer"), formatBuffer(get("demuxer-cache-time"))},
    };
}

// The engine is taken by value, so the coroutine keeps it alive until the last read is answered.
QCoro::Task<StreamInfoValues> readStreamInfo(std::shared_ptr<PlaybackBackend> engine) {
    std::vector<QCoro::Task<std::optional<QString>>> reads;
    // QCoro tasks start when called, so the reads are all under way before the first is awaited
    // below; awaiting in the same order keeps each result matched to its name.
    for (const auto &name : streamInfoPropertyNames()) reads.push_back(engine->readProperty(name));
    StreamInfoValues values;
    size_t i = 0;
    for (auto &r : reads) values.insert(streamInfoPropertyNames()[i++], co_await r);
    co_return values;
}

}  // namespace brevlin
