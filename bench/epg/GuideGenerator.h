#pragma once
// A deterministic XMLTV guide of the kind providers serve: channels with display names and
// icons, then every channel's programmes back to back (15 to 75 minutes each) from a fixed start,
// with titles in several languages, descriptions, categories, episode numbers and ratings on
// some, offsets in "+0000", "+0100" and "-0500" form, entities and a share of non-ASCII text.

#include "app/core/DateTime.h"

#include <QByteArray>

namespace brevlin::bench {

// 2024-03-04 00:00:00 UTC: the guide's first programme start.
DateTime guideStart();
QByteArray generateGuide(int channels, int days, unsigned seed = 11);

}  // namespace brevlin::bench
