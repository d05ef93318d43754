/*
 * Builds the options an engine receives for opening an address and sets them on it.
 * engineOptionTable turns the inputs into named values, with subtitleLanguages and headerFieldList
 * supplying the language and header entries, and applyEngineOptions sends the whole table. The
 * user agent in the inputs is used as given; userAgentFor is the function that chooses one from
 * the request headers or the round. mediaRequestHeaders produces a plain header list and does not
 * touch the engine.
 */
#include "app/player/EngineOptions.h"

#include "app/player/engine/StreamAddress.h"

namespace brevlin {

QString defaultUserAgent(int round) {
    return round <= 0 ? QStringLiteral("Firefox/140.0") : QStringLiteral("VLC/3.0.21 LibVLC/3.0.21");
}

QString userAgentFor(const HeaderList &requestHeaders, int round) {
    // Cleaned like every header: a line break in a provider's agent would add headers on the wire.
    if (auto agent = headerValue(requestHeaders, QStringLiteral("User-Agent")))
        if (auto clean = cleanRequestHeader(QStringLiteral("User-Agent"), *agent)) return clean->second;
    return defaultUserAgent(round);
}

// An exact, case-sensitive lookup: "de" gives "ger,deu,de,german,de-DE", so tracks tagged with a
// three-letter code or a language name can match too. A code outside the table, such as "pt", goes
// through unchanged.
QString subtitleLanguages(const QString &lang) {
    static const QList<std::pair<QString, QString>> table{
        {"tr", "tur,tr,turkish,tur-TR"}, {"en", "eng,en,english,en-US"},   {"de", "ger,deu,de,german,de-DE"},
        {"es", "spa,es,spanish,es-ES"},  {"fr", "fre,fra,fr,french,fr-FR"}, {"it", "ita,it,italian,it-IT"}};
    for (const auto &[code, list] : table)
        if (code == lang) return list;
    return lang;
}

QStringList headerFieldList(const HeaderList &requestHeaders) {
    QStringList out;
    for (const auto &[name, value] : requestHeaders) {
        // The agent travels in the table's own "user-agent" entry, so it must not be listed a
        // second time here.
        if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0) continue;
        // A header that cleaning turns down is left out, so the result can be empty even when
        // headers came in.
        if (auto h = cleanRequestHeader(name, value)) out.append(h->first + QStringLiteral(": ") + h->second);
    }
    return out;
}

HeaderList mediaRequestHeaders(const QString &userAgent, const HeaderList &requestHeaders) {
    HeaderList out{{QStringLiteral("User-Agent"), userAgent.isEmpty() ? defaultUserAgent(0) : userAgent},
                   {QStringLiteral("Accept"), QStringLiteral("*/*")},
                   {QStringLiteral("Connection"), QStringLiteral("keep-alive")}};
    for (const auto &[name, value] : requestHeaders) {
        auto it = std::find_if(out.begin(), out.end(),
                               [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        if (it != out.end()) it->second = value;
        else out.append({name, value});
    }
    return out;
}

QList<EngineOption> engineOptionTable(const EngineOptionInputs &in) {
    auto text = [](const char *s) { return EngineValue(QString::fromLatin1(s)); };
    // The movie value comes first, the live value second: vod("60", "30") is "30" when `in.live`
    // is set.
    auto vod = [&](const char *movie, const char *live) { return text(in.live ? live : movie); };
    // These pairs become one comma-joined value, so the whitelist sits in brackets, which keep
    // commas inside it from starting a new pair.
    const QString lavf = QStringList{QStringLiteral("seg_max_retry=") + (in.reconnect ? "5" : "0"),
                                     QStringLiteral("strict=experimental"), QStringLiteral("allowed_extensions=ALL"),
                                     QStringLiteral("protocol_whitelist=[%1]").arg(QLatin1String(kNetworkProtocolWhitelist)),
                                     in.live ? QStringLiteral("fflags=+nobuffer+discardcorrupt+flush_packets")
                                             : QStringLiteral("fflags=+discardcorrupt")}
                             .join(',');
    QList<EngineOption> t{
        {"user-agent", EngineValue(in.userAgent)},
        {"network-timeout", vod("60", "30")},
        {"tls-verify", text("yes")},
        {"hr-seek", text("no")},
        {"cache", text("yes")},
        {"cache-on-disk", text("no")},
        {"hwdec", text(in.hwdecAuto ? "auto" : "no")},
        {"audio-fallback-to-null", text("yes")},
        {"vd-lavc-dr", text("no")},
        {"demuxer-lavf-hacks", text("yes")},
        {"demuxer-lavf-analyzeduration", vod("5", "2")},
        {"demuxer-lavf-probesize", vod("10000000", "5000000")},
        {"demuxer-lavf-o", EngineValue(lavf)},
        // A live stream's connection that breaks off is left to the player's own reconnects, whose
        // pauses grow and whose count is bounded: the stream layer retries a broken-off stream
        // without a length at once, each time it got a few bytes, for ever.
        {"stream-lavf-o", text(!in.reconnect ? "reconnect=0,reconnect_streamed=0,reconnect_on_network_error=0"
                               : in.live     ? "reconnect=1,reconnect_streamed=0,reconnect_on_network_error=1,reconnect_delay_max=5"
                                             : "reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1,reconnect_delay_max=5")},
        {"force-seekable", vod("yes", "no")},
    };
    // Played data is not kept for seeking back, in line with "force-seekable" being "no" for live.
    if (in.live) {
        t.append({"demuxer-max-back-bytes", text("0")});
        t.append({"demuxer-seekable-cache", text("no")});
    }
    t.append({"slang", EngineValue(subtitleLanguages(in.preferredLanguage))});
    t.append({"subs-with-matching-audio", text("no")});
    if (!in.requestHeaders.isEmpty()) {
        if (auto ref = headerValue(in.requestHeaders, QStringLiteral("Referer")); ref) {
            if (auto clean = cleanRequestHeader(QStringLiteral("Referer"), *ref))
                t.append({"referrer", EngineValue(clean->second)});
        }
        if (auto list = headerFieldList(in.requestHeaders); !list.isEmpty()) t.append({"http-header-fields", EngineValue(list)});
    }
    return t;
}

QCoro::Task<Result<Unit>> applyEngineOptions(std::shared_ptr<PlaybackBackend> engine, EngineOptionInputs in) {
    if (!engine->isLibmpv()) co_return resultSuccess();
    std::vector<QCoro::Task<Result<Unit>>> calls;
    for (const auto &o : engineOptionTable(in)) calls.push_back(engine->setProperty(o.name, o.value));
    std::optional<Failure> first;
    // Every call is awaited even after a refusal, so none is still running when the result is
    // returned. The failure kept is the first in table order, which need not be the first in time.
    for (auto &c : calls) {
        auto r = co_await c;
        if (r.isFailure() && !first) first = r.failure();
    }
    if (first) co_return resultFailure(*first);
    co_return resultSuccess();
}

}  // namespace brevlin
