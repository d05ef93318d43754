/*
 * Turns a typed address into an ordered list of base URLs and logs in on them in small batches
 * until one accepts the credentials. normaliseEndpoint splits the address,
 * xtreamEndpointCandidates arranges schemes and ports around its host, and probeXtreamEndpoints
 * feeds the list to probeXtreamEndpoint, which sends one request and sorts the reply into
 * accepted, refused or unreachable. List order matters twice: it decides which of several
 * accepting candidates wins, and it lets the http entries be split off as a later round.
 * endpointErrorKey and isLineInactive interpret the finished result and send nothing.
 */
#include "app/sources/xtream/EndpointProber.h"

#include "app/sources/json/SourceJson.h"
#include "app/sources/xtream/LenientJson.h"
#include "app/sources/xtream/XtreamLimits.h"
#include "app/sources/xtream/XtreamUrls.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace brevlin {

namespace {

using simdjson::dom::element;

const int kHttpPorts[] = {8080, 80, 8000, 2082, 2086, 2095, 25461};
const int kHttpsPorts[] = {443, 2083, 2087, 2096, 8443};
// The longest list just fits: the bare host plus 5 ports for https and the bare host plus 7 for
// http make 14. A port added to either table pushes the last candidates out.
constexpr qsizetype kMaxCandidates = 14;

QString base(const QString &scheme, const QString &host, std::optional<int> port) {
    const QString h = host.contains(':') ? '[' + host + ']' : host;
    return scheme + QStringLiteral("://") + h + (port ? ':' + QString::number(*port) : QString());
}

// The body as JSON bytes: the declared charset, else UTF-8 for JSON and Latin-1 for the rest.
QByteArray bodyAsUtf8(const HttpResponse &r) {
    const QByteArray type = r.header("Content-Type").toLower();
    if (type.contains("charset=")) return r.text().toUtf8();
    if (type.contains("application/json")) return r.body;
    // Latin-1 gives each byte a character, so this cannot fail, and ASCII JSON comes through
    // unchanged.
    return QString::fromLatin1(r.body).toUtf8();
}

// True for the number 1 (1.0 too), true and the text "1". A missing or null value, the text "true"
// and other numbers count as refused. Each value_unsafe follows its own type test because it
// checks nothing itself.
bool isAuthorised(std::optional<element> auth) {
    if (!auth) return false;
    if (auth->is_bool()) return auth->get_bool().value_unsafe();
    if (isJsonInt(*auth)) return auth->get_int64().value_unsafe() == 1;
    if (isJsonUInt(*auth)) return auth->get_uint64().value_unsafe() == 1;
    if (isJsonDouble(*auth)) return auth->get_double().value_unsafe() == 1;
    if (auth->is_string()) return auth->get_string().value_unsafe() == "1";
    return false;
}

// A JSON null comes back as a value, not as none, so callers still test the type.
std::optional<element> memberOf(simdjson::dom::object o, std::string_view key) {
    auto v = o.at_key(key);
    if (v.error()) return std::nullopt;
    return v.value_unsafe();
}

bool isSchemeName(const QString &host) {
    static const QStringList names{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                   QStringLiteral("rtmp"), QStringLiteral("rtsp"), QStringLiteral("ws"),
                                   QStringLiteral("wss")};
    return names.contains(host.toLower());
}

// The failures of a candidate nothing answered on: only after these may an https host fall back to http.
bool isUnreached(HttpErrorKind kind) {
    switch (kind) {
    case HttpErrorKind::dns:
    case HttpErrorKind::connection:
    case HttpErrorKind::tls:
    case HttpErrorKind::timeout:
    case HttpErrorKind::cancelled:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::optional<NormalisedEndpoint> normaliseEndpoint(const QString &address) {
    QString text = address.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const bool typed = text.contains(QStringLiteral("://"));
    // QUrl would read "panel:8080" as scheme "panel" with path "8080", so the scheme is put in
    // front before parsing, and typed remembers that the user gave none.
    if (!typed) text = QStringLiteral("http://") + text;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || isSchemeName(url.host())) return std::nullopt;
    NormalisedEndpoint e;
    // Any scheme other than https is handled as http, and schemeTyped stays true for it.
    e.scheme = url.scheme().toLower() == QLatin1String("https") ? QStringLiteral("https") : QStringLiteral("http");
    e.host = url.host(QUrl::FullyEncoded);
    const int defaultPort = e.scheme == QLatin1String("https") ? 443 : 80;
    if (url.port() >= 0 && url.port() != defaultPort) e.port = url.port();
    e.schemeTyped = typed;
    return e;
}

QStringList xtreamEndpointCandidates(const QString &address) {
    auto e = normaliseEndpoint(address);
    if (!e) return {};
    QStringList out;
    auto add = [&](const QString &c) {
        if (!out.contains(c) && out.size() < kMaxCandidates) out.append(c);
    };
    const QString http = QStringLiteral("http"), https = QStringLiteral("https");
    // What was typed, then the common panel ports (or the bare host when a port was typed).
    auto typed = [&](const QString &scheme) { add(base(scheme, e->host, e->port)); };
    // A typed port replaces the port table by the bare host, which leaves at most four candidates.
    auto others = [&](const QString &scheme) {
        if (e->port) {
            add(base(scheme, e->host, std::nullopt));
            return;
        }
        if (scheme == http)
            for (int p : kHttpPorts) add(base(http, e->host, p));
        else
            for (int p : kHttpsPorts) add(base(https, e->host, p));
    };
    // probeXtreamEndpoints cuts this list at its first http entry, so both https steps must stay
    // ahead of the http ones. "host:8443" gives https with 8443, https bare, then the same two
    // over http.
    if (!e->schemeTyped) {
        typed(https);
        others(https);
        typed(http);
        others(http);
    } else if (e->scheme == https) {
        typed(https);
        others(https);
    } else {
        typed(http);
        typed(https);
        others(http);
        others(https);
    }
    return out;
}

std::optional<DateTime> expiryFromEpochSeconds(std::optional<element> value) {
    if (!value) return std::nullopt;
    std::optional<qint64> seconds;
    if (isJsonInt(*value)) {
        seconds = value->get_int64().value_unsafe();
    } else if (isJsonDouble(*value)) {
        // The size test comes before the cast, which is undefined for a double outside the 64-bit
        // range. A fraction is dropped: 1700000000.9 counts as 1700000000.
        const double d = std::trunc(value->get_double().value_unsafe());
        if (std::isfinite(d) && std::fabs(d) < 9e15) seconds = qint64(d);
    } else if (value->is_string()) {
        static const QRegularExpression decimal(QStringLiteral("^[+-]?\\d+$"));
        const auto sv = value->get_string().value_unsafe();
        const QString text = QString::fromUtf8(sv.data(), qsizetype(sv.size())).trimmed();
        bool ok = false;
        // The pattern refuses "12.5" and "1e9"; digits too many for 64 bits pass it but leave ok
        // false, so they give none as well.
        const qint64 n = decimal.match(text).hasMatch() ? text.toLongLong(&ok) : 0;
        if (ok) seconds = n;
    }
    // The upper bound is divided down rather than the seconds multiplied up, so the multiplication
    // below cannot overflow.
    if (!seconds || *seconds <= 0 || *seconds > DateTime::kMaxMicros / DateTime::kMicrosPerSecond) return std::nullopt;
    return DateTime::fromMicros(*seconds * DateTime::kMicrosPerSecond, true);
}

QString endpointErrorKey(const ResolvedEndpoint &r) {
    // Tested first because a result with an invalid address also has reachedPanel false and would
    // read as unreachable.
    if (r.invalidAddress) return QStringLiteral("validation_server_url_invalid");
    return r.reachedPanel ? QStringLiteral("error_endpoint_auth_failed") : QStringLiteral("error_endpoint_unreachable");
}

// An expiry equal to now is already inactive, and a past expiry outweighs an "active" status. With
// neither status nor expiry the line counts as active.
bool isLineInactive(const ResolvedEndpoint &r, const DateTime &now) {
    const QString status = r.status.value_or(QString()).trimmed().toLower();
    if (!status.isEmpty() && status != QLatin1String("active") && status != QLatin1String("unknown")) return true;
    return r.expiry && !r.expiry->isAfter(now);
}

// The strings come by value so that the coroutine frame owns them; references could dangle across
// the co_await.
QCoro::Task<ProbeResult> EndpointProber::probeXtreamEndpoint(QString candidate, QString username, QString password,
                                                             std::optional<Cancellation> cancellation) {
    HttpRequest request;
    request.url = urlWithQuery(candidate, QStringLiteral("/player_api.php"),
                               {{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
    request.headers = {{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                      "Chrome/122.0.0.0 Safari/537.36"},
                       {"Accept", "application/json, text/plain, */*"}};
    request.timeout = m_limits.perCandidate;
    request.maxBodyBytes = kAccountInfoBodyCap;
    request.cancellation = cancellation;
    auto result = co_await m_http.send(std::move(request));
    ProbeResult unreachable;
    // Kept apart from the outcome: a 404 is an unreachable panel but still an answer, which is
    // what blocks the http round. failure() is read only when there is no result.
    unreachable.answered = result || !isUnreached(result.failure().kind);
    if (!result || result.value().status != 200) co_return unreachable;

    // root, user and info are views into this parser's document, so it must live until the status
    // text has been copied out.
    simdjson::dom::parser parser;
    const QByteArray json = bodyAsUtf8(result.value());
    element root;
    if (parseSourceJson(parser, std::string_view(json.constData(), size_t(json.size())), false, root) || !root.is_object())
        co_return unreachable;
    auto user = memberOf(root.get_object().value_unsafe(), "user_info");
    if (!user || !user->is_object()) co_return unreachable;
    const auto info = user->get_object().value_unsafe();
    // Refusal is reported only after a user_info object was found, so unrelated JSON from some
    // other server does not pass for a panel that rejected the login.
    if (!isAuthorised(memberOf(info, "auth"))) co_return ProbeResult{XtreamProbeOutcome::badAuth, std::nullopt, std::nullopt, true};
    ProbeResult ok{XtreamProbeOutcome::ok, std::nullopt, expiryFromEpochSeconds(memberOf(info, "exp_date")), true};
    if (auto status = memberOf(info, "status"); status && status->is_string()) {
        const auto sv = status->get_string().value_unsafe();
        ok.status = QString::fromUtf8(sv.data(), qsizetype(sv.size()));
    }
    co_return ok;
}

QCoro::Task<ResolvedEndpoint> EndpointProber::probeXtreamEndpoints(QString address, QString username, QString password,
                                                                   std::optional<Cancellation> cancellation) {
    const QString user = username.trimmed();
    const QString pass = password.trimmed();
    ResolvedEndpoint out;
    if (user.isEmpty() || pass.isEmpty()) co_return out;
    const QStringList candidates = xtreamEndpointCandidates(address);
    if (candidates.isEmpty()) {
        out.invalidAddress = true;
        co_return out;
    }
    // Without a typed scheme the http candidates are a second round, run only when no https
    // candidate answered anything.
    QList<QStringList> rounds{candidates};
    // The dereference holds because a non-empty candidate list means that the address was
    // normalised.
    if (!normaliseEndpoint(address)->schemeTyped) {
        const auto firstHttp = std::find_if(candidates.begin(), candidates.end(),
                                            [](const QString &c) { return c.startsWith(QLatin1String("http://")); });
        if (firstHttp != candidates.begin() && firstHttp != candidates.end())
            rounds = {QStringList(candidates.begin(), firstHttp), QStringList(firstHttp, candidates.end())};
    }
    // Milliseconds to microseconds: 24,000 becomes 24,000,000, the unit of the monotonic clock.
    const int64_t deadline = m_clock->monotonicMicros() + m_limits.overall.count() * 1000;
    bool answered = false;
    for (const QStringList &round : rounds) {
        // Tested between rounds, not between batches, so an answer on one https port does not stop
        // the other https ports from being tried.
        if (answered) break;
        for (qsizetype i = 0; i < round.size(); i += 3) {
            // Tested before a batch only: one begun at 23 s may run to about 30 s. Returning out
            // keeps a reachedPanel found so far.
            if (m_clock->monotonicMicros() >= deadline) co_return out;
            if (cancellation && cancellation->isCancelled()) co_return out;
            std::vector<QCoro::Task<ProbeResult>> batch;
            // The last batch may be short: a round of 8 runs as 3, 3 and 2.
            const qsizetype end = std::min(i + 3, round.size());
            for (qsizetype k = i; k < end; ++k) batch.push_back(probeXtreamEndpoint(round[k], user, pass, cancellation));
            const auto results = co_await whenAll(std::move(batch));
            for (qsizetype k = 0; k < qsizetype(results.size()); ++k) {
                const auto &r = results[size_t(k)];
                // Results are read in list order, so the earliest candidate wins, not the fastest.
                // round[i + k] relies on results keeping the order of the batch.
                if (r.outcome == XtreamProbeOutcome::ok) co_return ResolvedEndpoint{round[i + k], true, r.status, r.expiry};
                // A refusal does not end the search, as a later candidate may still accept the
                // same credentials.
                if (r.outcome == XtreamProbeOutcome::badAuth) out.reachedPanel = true;
                answered = answered || r.answered;
            }
        }
    }
    co_return out;
}

}  // namespace brevlin
