#pragma once
// A deterministic IPTV playlist of the kind providers serve: "#EXTM3U" with a guide URL, then
// entries with tvg-id, tvg-name, tvg-logo, group-title (runs of entries per group, as providers
// list them; a few thousand group titles, some listing two),
// catch-up and channel-number attributes on some, a share of non-ASCII names, occasional
// "#EXTVLCOPT" user agents, "|User-Agent=" suffixes, "#EXTGRP" lines and blank lines.

#include <QByteArray>

namespace brevlin::bench {

QByteArray generatePlaylist(int entries, unsigned seed = 7);

}  // namespace brevlin::bench
