/*
 * Turns an icon name into the one-character string that draws it in the icon font. The code points
 * lie in Unicode's private use area, so the result means nothing in an ordinary text font and has
 * to be drawn in the icon family.
 */
#include "app/frame/elements/Icons.h"

#include <QHash>

namespace brevlin {

// The table is a function-local static: it is built on the first call and shared by later ones.
// Its values are char16_t, so an entry must fit in one UTF-16 unit; a code point above 0xffff
// would need a wider type here and a surrogate pair in the result. Names are matched exactly,
// including case and underscores.
QString Icons::glyph(const QString &name) {
    // Code points of the font's ligature names (the font's own codepoints table).
    static const QHash<QString, char16_t> table = {
        {"add", 0xe145},           {"arrow_back", 0xe5c4},      {"build", 0xe869},
        {"campaign", 0xef49},      {"check", 0xe5ca},           {"check_circle", 0xe86c},
        {"chevron_right", 0xe5cc}, {"chevron_left", 0xe5cb}, {"close", 0xe5cd},          {"delete", 0xe872},
        {"equalizer", 0xe01d},     {"error", 0xe000},           {"error_outline", 0xe001},
        {"favorite", 0xe87d},      {"favorite_border", 0xe87e}, {"history", 0xe889},
        {"info", 0xe88e},          {"live_tv", 0xe639},         {"logout", 0xe9ba},
        {"movie", 0xe02c},         {"person", 0xe7fd},          {"play_arrow", 0xe037},
        {"play_circle_outline", 0xe039}, {"refresh", 0xe5d5},   {"search", 0xe8b6},
        {"settings", 0xe8b8},      {"system_update", 0xe62a},   {"tv", 0xe333},
        {"warning", 0xe002},       {"watch_later", 0xe924},     {"wifi_off", 0xe648},
        {"cloud_off", 0xe2c1},     {"schedule", 0xe8b5},        {"open_in_new", 0xe89e},
        {"sort", 0xe164},          {"inbox", 0xe156},           {"list", 0xe896},
        {"edit", 0xe3c9},          {"dns", 0xe875},             {"playlist_add", 0xe03b},
        {"support_agent", 0xf0e2}, {"save", 0xe161},            {"add_circle", 0xe147},
        {"link", 0xe157},          {"tune", 0xe429},            {"badge", 0xea67},
        {"lock", 0xe897},          {"label", 0xe892},           {"account_circle", 0xe853},
        // The player's controls.
        {"pause", 0xe034},         {"skip_next", 0xe044},       {"skip_previous", 0xe045},
        {"volume_up", 0xe050},     {"volume_down", 0xe04d},     {"volume_off", 0xe04f},
        {"subtitles", 0xe048},     {"audiotrack", 0xe3a1},      {"aspect_ratio", 0xe85b},
        {"swap_horiz", 0xe8d4},    {"fullscreen", 0xe5d0},
        {"fullscreen_exit", 0xe5d1}, {"fast_rewind", 0xe020},   {"fast_forward", 0xe01f},
        {"radio", 0xe03e},         {"picture_in_picture", 0xe8aa},
        {"search_off", 0xea76},    {"north_west", 0xf1e2},
        {"send", 0xe163},          {"forum", 0xe0bf},           {"more_vert", 0xe5d4},
        {"login", 0xea77},         {"delete_forever", 0xe92b},  {"category", 0xe574},
        {"language", 0xe894},      {"mail", 0xe158},            {"cleaning_services", 0xf0ff},
        {"insights", 0xf092},      {"privacy_tip", 0xf0dc},     {"description", 0xe873},
        {"person_outline", 0xe7ff}, {"flash_on", 0xe3e7},       {"flash_off", 0xe3e6},
        {"hourglass_empty", 0xe88b}, {"playlist_play", 0xe05f},
        {"devices", 0xe1b1},       {"desktop_windows", 0xe30c}, {"smartphone", 0xe32c},
        {"stop", 0xe047},          {"block", 0xe14b},           {"qr_code_scanner", 0xf206},
        // The detail screen.
        {"star", 0xe838},          {"ondemand_video", 0xe63a},  {"event_busy", 0xe615},
        // The form fields.
        {"visibility", 0xe8f4},    {"visibility_off", 0xe8f5},  {"mail_outline", 0xe0e1},
        {"lock_outline", 0xe899},
    };
    // The lookup does not add missing names, so the table stays as built. For example, "live_tv"
    // finds 0xe639 and returns a string of length one, while "Live_TV" finds nothing and returns
    // an empty string, which leaves the caller with no glyph to draw and no error.
    const auto it = table.constFind(name);
    return it == table.constEnd() ? QString() : QString(QChar(it.value()));
}

}  // namespace brevlin
