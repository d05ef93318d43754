#pragma once
// What of a provider's stream may reach the media engine.
//
// Addresses: only network protocols the player plays; a local file, a data: address or an
// engine-specific scheme is refused before the engine sees it.
// Headers: names must be plain tokens; values lose every control character (so no line breaks)
// and surrounding blanks; Host, Cookie and Content-Length are never taken from a provider.

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace brevlin {

// http, https, rtmp, rtmps, rtsp, rtp, udp and mms, in any case, with a host.
bool isStreamAddressAllowed(const QString &address);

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
