#pragma once
// Body caps of the requests sent to an Xtream panel, by what each fetches. A panel is not
// trusted to bound its answers; past its cap a download is aborted (the HTTP helper's kind
// tooLarge) instead of growing until memory runs out. The catalogue lists of large panels run to
// tens of megabytes, so their caps leave room of an order of magnitude; the other answers are
// small by nature.

#include <QtGlobal>

namespace brevlin {

// get_live_streams, get_vod_streams, get_series.
inline constexpr qint64 kStreamListBodyCap = qint64(512) << 20;
// The three category lists.
inline constexpr qint64 kCategoryListBodyCap = qint64(64) << 20;
// The bare player_api.php (account information, and each probe of an endpoint candidate).
inline constexpr qint64 kAccountInfoBodyCap = qint64(1) << 20;
// get_vod_info and get_series_info of one title.
inline constexpr qint64 kTitleInfoBodyCap = qint64(8) << 20;
// get_short_epg and get_simple_data_table of one channel.
inline constexpr qint64 kGuideBodyCap = qint64(32) << 20;

}  // namespace brevlin
