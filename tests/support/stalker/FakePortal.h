#pragma once
// A Stalker/MAG portal on 127.0.0.1 for tests, as strict as real middleware: only one endpoint
// path answers (every other path answers 404), the "mac" cookie is read literally and must be the
// registered box's, and a token from "handshake" is adopted only when "get_profile" is sent with
// it. Until then, and for any other box, every action answers the plain text
// "Authorization failed." with status 200. Tokens can be expired on demand.
// Actions: "handshake", "get_profile", "get_genres", "get_categories", "get_ordered_list",
// "create_link" (answers "ffmpeg " and the command with its host replaced by stream.example),
// "get_short_epg".

#include "app/core/Json.h"
#include "tests/support/LocalHttpServer.h"

#include <QMap>
#include <QString>
#include <functional>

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
    QByteArray registeredMac = "00:1A:79:AB:CD:EF";
    // What get_profile answers for the registered box: 0 usable, 2 login required (the token is
    // then not adopted). Other boxes get status 1.
    int profileStatus = 0;
    // Bytes of filler added to the "js" object of an action's answer.
    QMap<QString, int> padding;
    // Applied to every JSON answer as sent, for bytes a JSON writer never writes (raw tabs).
    std::function<QByteArray(QByteArray)> rewriteBody;

    void expireToken() { m_issuedToken.clear(); }
    int handshakes() const { return m_handshakes; }
    QList<HttpRequestSeen> requestsFor(const QString &action) const;
    QStringList actions() const;  // the action of every request, in order
    LocalHttpServer &server() { return m_server; }

private:
    HttpReply answer(const HttpRequestSeen &req);
    HttpReply reply(const HttpRequestSeen &req, Json js);
    Json page(const Json &rows, int p) const;

    QString m_endpointPath;
    LocalHttpServer m_server;
    QByteArray m_issuedToken;
    bool m_adopted = false;
    int m_handshakes = 0;
    int m_tokenSerial = 0;
};

}  // namespace brevlin::test
