#pragma once
// What of a provider's stream may reach the media engine.
//
// Addresses: isNetworkStreamAddress(), the one check the stream links make too.
// Headers: names must be plain tokens; values lose every control character (so no line breaks)
// and surrounding blanks; Host, Cookie and Content-Length are never taken from a provider.

#include "app/core/net/StreamAddress.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace brevlin {

// The protocols the demuxer may open for network media: the list the stream options name, without
// "file" and "data", so a provider's playlist cannot make the engine read this machine's files.
inline constexpr const char *kNetworkProtocolWhitelist = "udp,rtp,tcp,tls,http,https,crypto,rtmp,rtsp";

// Whether the address names a media file by its extension (".mp4", ".mkv" and the like), as a
// film in a playlist does; a channel's ".ts", ".m3u8" or bare address does not.
bool isMediaFileAddress(const QString &address);

// The header with its value cleaned, or none when it must not be sent.
std::optional<std::pair<QString, QString>> cleanRequestHeader(const QString &name, const QString &value);

// The first value whose name equals `name` ignoring case.
template <typename Headers>
std::optional<QString> headerValue(const Headers &headers, const QString &name) {
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
}

}  // namespace brevlin
