#pragma once
// The readers of the panel actions' answers, as lists of field reads by the lenient rules.
// Item readers take one object at its path; root readers take the decoded body (or none).
//
// The three catalogue lists are read straight into the library's records, item by item, so a
// whole list of the panel's items never exists beside them: a live item becomes a LiveStream,
// a VOD item a Movie, a series item a Series, with the client's defaults ("0" for a missing id,
// empty texts, the start of the epoch for a missing added time, no categoryIds, no episodes).

#include "app/records/ContentRecords.h"
#include "app/sources/xtream/LenientJson.h"
#include "app/sources/xtream/XtreamModels.h"

namespace brevlin {

XtreamCategory readCategory(const JsonFields &o, ParseContext &ctx, const JsonPath &path);
LiveStream readLiveStreamRecord(const JsonFields &o, ParseContext &ctx, const JsonPath &path);
Movie readMovieRecord(const JsonFields &o, ParseContext &ctx, const JsonPath &path);
Series readSeriesRecord(const JsonFields &o, ParseContext &ctx, const JsonPath &path);

XtreamGeneralInformation readAccountInfo(std::optional<JsonValue> root, ParseContext &ctx);
XtreamShortEpg readShortEpg(std::optional<JsonValue> root, ParseContext &ctx);
XtreamEpgTable readEpgTable(std::optional<JsonValue> root, ParseContext &ctx);
XtreamSeriesInfo readSeriesInfo(std::optional<JsonValue> root, ParseContext &ctx);

}  // namespace brevlin
