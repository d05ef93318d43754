#pragma once
// The one failure value of the IPTV source clients (Xtream panels, M3U playlists, Stalker
// portals), so that the catalogue that merges them classifies every source alike.
//
// - `kind` says what went wrong on the wire or with the answer: the HTTP helper's kind for a
//   transport or status failure, badBody for an answer that could not be read as what was asked
//   for, badUrl for an address the client will not contact. None when the failure was not the
//   source's answer at all (an item without the id a request needs, a MAC address refused
//   before sending).
// - `status` is the HTTP status when the source answered with one that failed the call; else 0.
// - `message` is the text each client writes, kept as written: it is shown and logged, and it
//   never carries credentials. Classification reads `kind` and `status`, never this text.

#include "app/core/Result.h"
#include "app/core/net/Http.h"

#include <optional>

namespace brevlin {

struct SourceError : Failure {
    std::optional<HttpErrorKind> kind;
    int status = 0;
    bool operator==(const SourceError &) const = default;

    static SourceError fromHttp(const HttpError &e) { return SourceError{{e.message}, e.kind, e.status}; }
    static SourceError of(QString message, std::optional<HttpErrorKind> kind = std::nullopt, int status = 0) {
        return SourceError{{std::move(message)}, kind, status};
    }
};

template <typename T>
using SourceResult = Result<T, SourceError>;

}  // namespace brevlin
