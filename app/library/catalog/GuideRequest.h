#pragma once
// What the content repository's guide operation is asked, and the seam to the guide pipeline
// that answers it (the short EPG, data table and XMLTV roads with their cache).

#include "app/core/Result.h"
#include "app/records/AccountCredentials.h"
#include "app/records/EpgRecords.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace brevlin {

struct EpgChannelRef {
    qint64 streamId = 0;  // 0 when the channel's stream id is not a decimal number
    QString channelKey;   // the guide channel id when it has one, else the stream id as text
    QString channelName;  // the display name, else the name
    bool operator==(const EpgChannelRef &) const = default;
};

struct EpgRequest {
    AccountCredentials credentials;
    EpgChannelRef channel;
};

class ChannelGuideSource {
public:
    virtual ~ChannelGuideSource() = default;
    // Never throws; failures are labelled ("Error fetching EPG data: ...").
    virtual QCoro::Task<Result<EpgData>> channelGuide(AccountCredentials credentials, EpgChannelRef channel) = 0;
};

}  // namespace brevlin
