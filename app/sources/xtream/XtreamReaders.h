#pragma once
// The readers of the panel actions' answers, as lists of field reads by the lenient rules.
// Item readers take one object at its path; root readers take the decoded body (or none).

#include "app/sources/xtream/LenientJson.h"
#include "app/sources/xtream/XtreamModels.h"

namespace brevlin {

XtreamCategory readCategory(const JsonFields &o, ParseContext &ctx, const JsonPath &path);
XtreamLiveStreamItem readLiveStream(const JsonFields &o, ParseContext &ctx, const JsonPath &path);
XtreamVodItem readVodStream(const JsonFields &o, ParseContext &ctx, const JsonPath &path);
XtreamSeriesItem readSeriesItem(const JsonFields &o, ParseContext &ctx, const JsonPath &path);

XtreamGeneralInformation readAccountInfo(std::optional<JsonValue> root, ParseContext &ctx);
XtreamShortEpg readShortEpg(std::optional<JsonValue> root, ParseContext &ctx);
XtreamEpgTable readEpgTable(std::optional<JsonValue> root, ParseContext &ctx);
XtreamSeriesInfo readSeriesInfo(std::optional<JsonValue> root, ParseContext &ctx);

// A series' release date under any of the names panels give it; warnings name it "releaseDate".
std::optional<DateTime> seriesReleaseDate(LenientFields &f);

// A series release date as the public item hands it out: "YYYY-MM-DD" at UTC midnight, else
// the ISO text in UTC with milliseconds.
QString seriesReleaseDateText(const DateTime &utc);

}  // namespace brevlin
