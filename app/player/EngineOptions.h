#pragma once
// What the player sets on the engine before each open of an address, with the user agent and the
// request headers that go along.
//
// Departures from the provider's wishes, on purpose: TLS is always verified (stream addresses can
// carry the account's username and password), the demuxer's protocol whitelist has no "file" or
// "data", and header lists travel as list values, one entry a header, so a "," or "%" inside a
// value can never split it.

#include "app/player/engine/PlaybackBackend.h"

#include <QList>
#include <memory>
#include <QString>
#include <utility>

namespace brevlin {

struct EngineOption {
    QString name;
    EngineValue value;
    bool operator==(const EngineOption &) const = default;
};

struct EngineOptionInputs {
    bool reconnect = true;
    HeaderList requestHeaders;
    bool hwdecAuto = true;
    bool live = false;
    QString preferredLanguage = QStringLiteral("en");
    QString userAgent;
};

// "Firefox/140.0" for round 0, "VLC/3.0.21 LibVLC/3.0.21" from round 1 on.
QString defaultUserAgent(int round);
// The headers' "User-Agent" in any case, else the round's default agent.
QString userAgentFor(const HeaderList &requestHeaders, int round);
QString subtitleLanguages(const QString &preferredLanguage);
// The request headers as engine list entries ("Name: value"), cleaned, without the user agent.
QStringList headerFieldList(const HeaderList &requestHeaders);
// "User-Agent", "Accept" "*/*" and "Connection" "keep-alive", with the request headers over them.
HeaderList mediaRequestHeaders(const QString &userAgent, const HeaderList &requestHeaders);

// The per-open table, in the order it is applied.
QList<EngineOption> engineOptionTable(const EngineOptionInputs &in);

// Sets the table on the engine, all calls started at once; fails with the first refusal.
QCoro::Task<Result<Unit>> applyEngineOptions(std::shared_ptr<PlaybackBackend> engine, EngineOptionInputs in);

}  // namespace brevlin
