#pragma once
// The seam between the content repository's guide operation and the guide pipeline that answers
// it (the short EPG, data table and XMLTV roads with their cache).

#include "app/core/Result.h"
#include "app/library/epg/GuideRequest.h"
#include "app/records/AccountCredentials.h"
#include "app/records/EpgRecords.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace brevlin {

class ChannelGuideSource {
public:
    virtual ~ChannelGuideSource() = default;
    // Never throws; failures are labelled ("Error fetching EPG data: ...").
    virtual QCoro::Task<Result<EpgData>> channelGuide(AccountCredentials credentials, EpgChannelRef channel) = 0;
};

}  // namespace brevlin
