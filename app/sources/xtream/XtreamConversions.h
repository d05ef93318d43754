#pragma once
// Pure conversions from the client's public models into the content library's records, and the
// small helpers the guide and details roads share; the catalogue lists are read into records
// directly (XtreamReaders.h). Record times are local DateTimes (the same instants the panel
// gave), as every stored record holds them.

#include "app/records/ContentRecords.h"
#include "app/records/EpgRecords.h"
#include "app/records/ServerInfo.h"
#include "app/sources/xtream/XtreamModels.h"

#include <QSet>

namespace brevlin {

MediaCategory categoryToMediaCategory(const XtreamCategory &category);

ServerInfo toServerInfo(const XtreamGeneralInformation &info);
// A UTC time as "2025-01-31 23:59:59.000Z" (three more digits when it has microseconds).
QString serverInfoTimeText(const DateTime &utc);

// Titles and descriptions of the panels' guides usually arrive Base64-encoded; a text is decoded
// only when the result is valid UTF-8 and at least 90% printable, else it is returned as it came.
std::optional<QString> decodeBase64Title(const std::optional<QString> &text);
std::optional<EpgProgram> shortEpgEntryToProgramme(const XtreamShortEpgEntry &entry);
std::optional<EpgProgram> epgTableEntryToProgramme(const XtreamEpgEntry &entry);
EpgData shortEpgToEpgData(const XtreamShortEpg &epg, const QString &channelId, const QString &channelName);
// Whether a programme ends after `now` (no end: start plus 30 minutes).
bool hasCurrentOrUpcomingEntry(const QList<EpgProgram> &programmes, const DateTime &now);

// The live item a guide request needs: name, stream id and guide channel id only.
XtreamLiveStreamItem liveItemForStream(qint64 streamId, const QString &channelKey, const QString &channelName);
XtreamSeriesItem seriesItemForId(qint64 seriesId);
// The guide channel ids of an account's cached channels that the XMLTV fallback keeps.
QSet<QString> wantedGuideChannels(const QList<LiveStream> &cachedChannels);

Episode episodeToEpisode(const XtreamEpisode &episode);
Series seriesInfoToSeries(const XtreamSeriesInfo &info, const QString &seriesId);

}  // namespace brevlin
