#pragma once
// The stream information panel's values: ten engine properties read together once a second,
// formatted into seven rows. "—" stands for a value that is missing.

#include "app/player/engine/PlaybackBackend.h"

#include <QMap>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace brevlin {

using StreamInfoValues = QMap<QString, std::optional<QString>>;

const std::array<QString, 10> &streamInfoPropertyNames();

struct StreamInfoRow {
    QString label;
    QString value;
    bool operator==(const StreamInfoRow &) const = default;
};

QString formatResolution(const std::optional<QString> &w, const std::optional<QString> &h);
QString formatCodec(const std::optional<QString> &codec);
QString formatFrameRate(const std::optional<QString> &fps);
QString formatBitrate(const std::optional<QString> &bps);
QString formatAudio(const std::optional<QString> &codec, const std::optional<QString> &bps);
QString formatDecoder(const std::optional<QString> &hwdec, const QString &softwareText);
QString formatBuffer(const std::optional<QString> &seconds);

// The seven rows; `localize` looks up the label keys and "player_info_software".
std::vector<StreamInfoRow> streamInfoRows(const StreamInfoValues &values, const std::function<QString(const QString &)> &localize);

// Reads all ten properties at once (none for each that cannot be read).
QCoro::Task<StreamInfoValues> readStreamInfo(std::shared_ptr<PlaybackBackend> engine);

}  // namespace brevlin
