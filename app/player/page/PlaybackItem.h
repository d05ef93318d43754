#pragma once
// One entry of the player's playlist as the page reads it. Items travel in the route's argument
// record as QVariant values: either a PlaybackItem or a map with the same keys ("id", "title",
// "containerExtension", "durationSecs", "season", "episode", "year", "subtitle", "image",
// "channelKey"); anything else reads as an item without an id.

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace brevlin {

struct PlaybackItem {
    QString id;
    QString title;
    QString containerExtension;
    std::optional<int> durationSecs;
    std::optional<int> season;
    std::optional<int> episode;
    std::optional<int> year;
    QString subtitle;    // a ready second line (an episode's own label), empty when none
    QString image;       // artwork address, empty when none
    QString channelKey;  // a playlist channel's key

    static PlaybackItem fromVariant(const QVariant &value);
    QVariantMap toVariantMap() const;
    bool operator==(const PlaybackItem &) const = default;
};

std::vector<PlaybackItem> playbackItemsFrom(const QVariantList &items);

}  // namespace brevlin

Q_DECLARE_METATYPE(brevlin::PlaybackItem)
