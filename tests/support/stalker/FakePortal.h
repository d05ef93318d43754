#pragma once
// A Stalker/MAG portal on 127.0.0.1 for tests: one endpoint path answers the box's actions
// ("handshake", "get_profile", "get_genres", "get_categories", "get_ordered_list",
// "create_link", "get_short_epg"); every other path answers 404. Tokens can be expired on
// demand, after which requests answer without "js" until the box shakes hands again.
// "create_link" answers "ffmpeg " and the command with its host replaced by stream.example.

#include "app/core/Json.h"
#include "tests/support/LocalHttpServer.h"

#include <QString>

namespace brevlin::test {

class FakePortal {
public:
    explicit FakePortal(QString endpointPath = QStringLiteral("/stalker_portal/server/load.php"));

    QString portalUrl(const QString &path = QStringLiteral("/stalker_portal/c/")) const;
    QString endpointUrl() const;

    // Catalogue content; rows are JSON objects as portals send them.
    Json genres = Json::array();
    Json vodCategories = Json::array();
    Json channels = Json::array();
    Json movies = Json::array();
    Json shortEpg = Json::array();
    int pageSize = 14;
    bool reportTotals = true;      // total_items and max_page_items in each page
    bool vodBroken = false;        // VOD actions answer 500
    QByteArray handshakeToken = "token-1";

    void expireToken() { m_validToken.clear(); }
    int handshakes() const { return m_handshakes; }
    QList<HttpRequestSeen> requestsFor(const QString &action) const;
    LocalHttpServer &server() { return m_server; }

private:
    HttpReply answer(const HttpRequestSeen &req);
    Json page(const Json &rows, int p) const;

    QString m_endpointPath;
    LocalHttpServer m_server;
    QByteArray m_validToken;
    int m_handshakes = 0;
    int m_tokenSerial = 0;
};

}  // namespace brevlin::test
