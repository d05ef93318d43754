#pragma once
// What the gate screen and the gate dialogs read of the remote runtime configuration: a plain
// value that the configuration's state holder hands over on every change (GateModel::setState).
// It carries the texts as the backend sent them (language code -> text) and the decisions the
// state holder has already made (isGateRequired, unseenAnnouncement, offeredOptionalUpdate).

#include "app/frame/config/RemoteConfigEnums.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace brevlin {

// Language code -> text, in the order the backend gave them.
using GateText = std::vector<std::pair<QString, QString>>;

// The text in `language`, else in "en", else the first one given; empty when there is none.
// (`language` may be a locale such as "de_DE": its language part is used.)
QString gateTextFor(const GateText &text, const QString &language);
// True when the text is empty in every language.
bool isBlankEverywhere(const GateText &text);

struct GateMaintenance {
    GateText title;
    GateText body;
    std::optional<QDateTime> endsAt;
    bool operator==(const GateMaintenance &) const = default;
};

struct GateUpdate {
    std::optional<QString> latestVersion;
    std::optional<int> latestBuild;
    std::optional<QString> storeUrl;
    GateText releaseNotes;
    bool operator==(const GateUpdate &) const = default;
};

struct GateAnnouncement {
    QString id;
    GateText title;
    GateText body;
    AnnouncementSeverity severity = AnnouncementSeverity::info;
    std::optional<QString> actionUrl;
    bool dismissible = true;
    bool operator==(const GateAnnouncement &) const = default;
};

struct GateState {
    bool loading = false;
    bool gateRequired = false;                   // isGateRequired
    std::optional<GateMaintenance> maintenance;  // the notice, when there is one
    std::optional<GateUpdate> update;            // the update information of the envelope
    std::optional<GateAnnouncement> unseenAnnouncement;
    std::optional<GateUpdate> offeredOptionalUpdate;
    bool operator==(const GateState &) const = default;
};

// "1.4.2 (87)", or the version alone without a build number.
QString appVersionLabel(const QString &version, const std::optional<QString> &build);

}  // namespace brevlin
