/*
 * Builds JSON arrays of made-up channels, films and series by plain string concatenation, so every
 * literal must already carry its JSON escapes. The three list builders share no state, and each
 * field is fixed or follows from the item's index, so equal counts give equal bytes. Series items
 * also take a long text from plot(), which makes them much the largest.
 */
#include "bench/xtream/PanelGenerator.h"

namespace brevlin::bench {

namespace {

std::string plot(int i) {
    std::string s = "A story of ";
    // Whole phrases are appended, so no escape is cut in half. From 11 characters, 23 rounds of 62
    // reach 1437, the first length not below 1400.
    while (s.size() < 1400)
        s += "friendship, betrayal and the \\\"long road\\\" home \\u00e9t\\u00e9 ";
    return s + std::to_string(i);
}

}  // namespace

std::string liveList(int n) {
    std::string out = "[";
    for (int i = 1; i <= n; ++i) {
        // The comma precedes each item but the first, so none trails; n of 0 or less gives [].
        if (i > 1) out += ',';
        const std::string id = std::to_string(i);
        // The category runs from 1 to 40: item 39 gets 40, item 40 gets 1.
        out += "{\"num\":" + id + ",\"name\":\"UK: Channel " + id + " HD\",\"stream_type\":\"live\",\"stream_id\":" + id +
               ",\"stream_icon\":\"http:\\/\\/logos.panel.invalid\\/channels\\/" + id + ".png\",\"epg_channel_id\":\"channel" + id +
               ".uk\",\"added\":\"1600000000\",\"custom_sid\":\"\",\"tv_archive\":" + std::to_string(i % 2) +
               ",\"direct_source\":\"\",\"tv_archive_duration\":\"" + std::to_string(i % 8) + "\",\"category_id\":\"" +
               std::to_string(i % 40 + 1) + "\",\"category_ids\":[" + std::to_string(i % 40 + 1) + "],\"thumbnail\":\"\"}";
    }
    return out + "]";
}

std::string movieList(int n) {
    std::string out = "[";
    for (int i = 1; i <= n; ++i) {
        if (i > 1) out += ',';
        const std::string id = std::to_string(i);
        // reportMended() in the bench searches for this name's opening text to place its tab, and
        // returns without a figure if the wording changes. Item 7 is rated "7.5" as text and 2.25
        // as a number.
        out += "{\"num\":" + id + ",\"name\":\"Movie Title " + id + " (2020)\",\"title\":\"Movie Title " + id +
               "\",\"year\":\"2020\",\"stream_type\":\"movie\",\"stream_id\":" + id +
               ",\"stream_icon\":\"https:\\/\\/image.tmdb.invalid\\/t\\/p\\/w600_and_h900_bestv2\\/poster" + id +
               "abcdefghij.jpg\",\"rating\":\"" + std::to_string(i % 10) + ".5\",\"rating_5based\":" + std::to_string(i % 5) +
               ".25,\"added\":\"" + std::to_string(1600000000 + i) + "\",\"is_adult\":0,\"category_id\":\"" +
               std::to_string(i % 60 + 1) + "\",\"category_ids\":[" + std::to_string(i % 60 + 1) +
               "],\"container_extension\":\"mkv\",\"custom_sid\":\"\",\"direct_source\":\"\"}";
    }
    return out + "]";
}

std::string seriesList(int n) {
    std::string out = "[";
    for (int i = 1; i <= n; ++i) {
        if (i > 1) out += ',';
        const std::string id = std::to_string(i);
        // The plot goes in as is; escaping it again would change the text a parser reads back.
        out += "{\"num\":" + id + ",\"name\":\"Series " + id + "\",\"title\":\"Series " + id +
               "\",\"year\":\"2019\",\"stream_type\":\"series\",\"series_id\":" + id +
               ",\"cover\":\"https:\\/\\/image.tmdb.invalid\\/t\\/p\\/w600_and_h900_bestv2\\/cover" + id + ".jpg\",\"plot\":\"" + plot(i) +
               "\",\"cast\":\"Actor One, Actor Two, Actor Three\",\"director\":\"Director " + id +
               "\",\"genre\":\"Drama \\/ Crime\",\"release_date\":\"2019-03-01\",\"releaseDate\":\"2019-03-01\","
               "\"last_modified\":\"1600000000\",\"rating\":\"8.2\",\"rating_5based\":4.1,\"backdrop_path\":"
               "[\"https:\\/\\/image.tmdb.invalid\\/t\\/p\\/w1280\\/backdrop" + id +
               ".jpg\"],\"youtube_trailer\":\"dQw4w9WgXcQ\",\"episode_run_time\":\"45\",\"category_id\":\"" +
               std::to_string(i % 30 + 1) + "\",\"category_ids\":[" + std::to_string(i % 30 + 1) + "]}";
    }
    return out + "]";
}

}  // namespace brevlin::bench
