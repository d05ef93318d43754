#pragma once
// The one test of a stream address before anything opens it: only the schemes the player plays
// over the network (http, https, rtmp, rtmps, rtsp, rtp, udp, mms) pass. A playlist or portal is
// not trusted to name a local file, a data: address or one of the media engine's own protocols.
// Both the stream links and the player call it.

#include <QStringView>

namespace brevlin {

bool isNetworkStreamAddress(QStringView address);

}  // namespace brevlin
