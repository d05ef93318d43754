#pragma once
// A channel's programme guide as the guide pipeline hands it out.
//
// Equality is not field-wise for EpgData: two guides are equal when channel id, channel name
// and hasEpgData agree (their programme lists are not compared), which lets a state holder drop a
// repeated guide of the same channel cheaply. EpgProgram compares all four fields.

#include "app/core/DateTime.h"

#include <QList>
#include <QString>
#include <optional>

namespace brevlin {

struct EpgProgram {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<DateTime> startTime;
    std::optional<DateTime> endTime;

    // "EpgProgram(title: <title>, startTime: <startTime>, endTime: <endTime>)"
    QString textForm() const;
    bool operator==(const EpgProgram &) const = default;
};

struct EpgData {
    QString channelId;  // the channel key the guide was asked for
    QString channelName;
    bool hasEpgData = false;
    QList<EpgProgram> programs;

    // The guide of a channel; hasEpgData follows whether there are programmes.
    static EpgData of(QString channelId, QString channelName, QList<EpgProgram> programs) {
        const bool has = !programs.isEmpty();
        return EpgData{std::move(channelId), std::move(channelName), has, std::move(programs)};
    }
    // "EpgData(channelId: <id>, channelName: <name>, hasEpgData: <bool>, programs: <count>)"
    QString textForm() const;
    bool operator==(const EpgData &o) const {
        return channelId == o.channelId && channelName == o.channelName && hasEpgData == o.hasEpgData;
    }
};

}  // namespace brevlin
