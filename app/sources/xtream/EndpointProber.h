#pragma once
// Finding the panel address that really answers for what the user typed: candidate base URLs
// (typed scheme and port first, then common panel ports), probed three at a time until one
// answers as an Xtream panel that accepts the credentials.
//
// Safety: the credentials travel in the query, so plain http is avoided wherever https works. An
// address typed with https is only ever probed over https, and redirects from https to http are
// refused by the HTTP helper. An address typed without a scheme is probed over https first; its
// http candidates are tried only when none of the https ones could be reached at all (DNS,
// refused, TLS, time-out). A host that gives any HTTP answer over https, a 401 or 404 included,
// never sees the credentials in clear. An address whose host is a scheme name is refused: that is
// how "https:/panel" or "http//panel" parses, and probing it would send the login over http to
// whatever that name resolves to.
//
// Limits: each probe is aborted after `perCandidate` (7 s); no batch starts after `overall`
// (24 s) has passed on the injected clock. A started batch is always waited for.

#include "app/core/Async.h"
#include "app/core/Clock.h"
#include "app/core/net/Http.h"
#include "app/sources/xtream/XtreamEnums.h"

#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

#include <simdjson.h>

namespace brevlin {

struct NormalisedEndpoint {
    QString scheme;  // "http" or "https"
    QString host;
    std::optional<int> port;  // none for the scheme's default
    bool schemeTyped = false;
};

// None for an empty or unparsable address, one without host, or one whose host is a scheme name.
std::optional<NormalisedEndpoint> normaliseEndpoint(const QString &address);
// At most 14 distinct base URLs; without a typed scheme every https candidate comes before the
// first http one.
QStringList xtreamEndpointCandidates(const QString &address);

struct ProbeResult {
    XtreamProbeOutcome outcome = XtreamProbeOutcome::unreachable;
    std::optional<QString> status;
    std::optional<DateTime> expiry;
    // The candidate gave an HTTP answer of any kind; false when it could not be reached.
    bool answered = false;
};

struct ResolvedEndpoint {
    std::optional<QString> endpoint;
    bool reachedPanel = false;
    std::optional<QString> status;
    std::optional<DateTime> expiry;
    // The address gave no candidate to probe (nothing was sent).
    bool invalidAddress = false;
    bool operator==(const ResolvedEndpoint &) const = default;
};

// The message key of a run without endpoint: "validation_server_url_invalid" (the account form's
// own text for a malformed address), else "error_endpoint_auth_failed" when a panel was reached,
// else "error_endpoint_unreachable".
QString endpointErrorKey(const ResolvedEndpoint &resolved);

struct ProbeLimits {
    std::chrono::milliseconds perCandidate{7'000};
    std::chrono::milliseconds overall{24'000};
};

// Seconds since 1970 as a number or a decimal text; none for 0, negatives, other values and
// times the calendar cannot hold.
std::optional<DateTime> expiryFromEpochSeconds(std::optional<simdjson::dom::element> value);
// Inactive when the status is neither empty, "active" nor "unknown" (any case), or the known
// expiry is not after now.
bool isLineInactive(const ResolvedEndpoint &resolved, const DateTime &now);

class EndpointProber {
public:
    explicit EndpointProber(std::shared_ptr<Clock> clock = systemClock(), ProbeLimits limits = {})
        : m_clock(std::move(clock)), m_limits(limits) {}

    // Never fails; an empty result when credentials are missing, and one with invalidAddress when
    // the address gives no candidate.
    QCoro::Task<ResolvedEndpoint> probeXtreamEndpoints(QString address, QString username, QString password,
                                                       std::optional<Cancellation> cancellation = {});
    QCoro::Task<ProbeResult> probeXtreamEndpoint(QString candidate, QString username, QString password,
                                                 std::optional<Cancellation> cancellation = {});

private:
    HttpClient m_http;
    std::shared_ptr<Clock> m_clock;
    ProbeLimits m_limits;
};

}  // namespace brevlin
