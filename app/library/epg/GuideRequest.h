#pragma once
// What a guide is asked for: an account's channel, named by its stream id, its guide channel id
// and its name. The catalogue's guide operation and the guide pipeline both speak it.

#include "app/records/AccountCredentials.h"

#include <QString>

namespace brevlin {

struct EpgChannelRef {
    qint64 streamId = 0;  // 0 when the stream id is not a decimal number
    QString channelKey;   // the guide channel id when there is one, else the stream id
    QString channelName;
    bool operator==(const EpgChannelRef &) const = default;

    static EpgChannelRef of(const QString &streamId, const QString &epgChannelId, const QString &channelName);
};

struct EpgRequest {
    AccountCredentials credentials;
    EpgChannelRef channel;
};

}  // namespace brevlin
