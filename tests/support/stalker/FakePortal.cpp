/*
 * Answers portal requests from the content a test has set, behind a session that has to be opened
 * in order: handshake, then get_profile, then the catalogue actions. Another handshake replaces
 * the token and drops the adoption, so get_profile must follow again. JSON answers leave through
 * reply, which wraps them under "js", pads them and lets the test rewrite the bytes.
 */
#include "tests/support/stalker/FakePortal.h"

namespace brevlin::test {

namespace {

// Nothing is percent-decoded, so a cookie sent as 00%3A1A keeps its escapes and will not match
// 00:1A. The first mac item counts; without one the result is empty.
QByteArray macCookie(const HttpRequestSeen &req) {
    for (const QByteArray &part : req.header("Cookie").split(';')) {
        const QByteArray item = part.trimmed();
        if (item.startsWith("mac=")) return item.mid(4);
    }
    return {};
}

HttpReply authorizationFailed() { return HttpReply::text("Authorization failed.", "text/html; charset=UTF-8"); }

}  // namespace

FakePortal::FakePortal(QString endpointPath) : m_endpointPath(std::move(endpointPath)) {
    m_server.setHandler([this](const HttpRequestSeen &req) { return answer(req); });
}

QString FakePortal::portalUrl(const QString &path) const { return m_server.url(path).toString(); }
QString FakePortal::endpointUrl() const { return m_server.url(m_endpointPath).toString(); }

QList<HttpRequestSeen> FakePortal::requestsFor(const QString &action) const {
    QList<HttpRequestSeen> out;
    for (const auto &r : m_server.requests())
        if (r.query("action") == action) out.append(r);
    return out;
}

QStringList FakePortal::actions() const {
    QStringList out;
    for (const auto &r : m_server.requests()) out.append(r.query("action"));
    return out;
}

Json FakePortal::page(const Json &rows, int p) const {
    Json data = Json::array();
    // Pages count from 1: with 30 rows and a pageSize of 14, page 3 holds rows 28 and 29. A
    // missing p reads as 0, whose negative start becomes a huge size_t, so that page is empty.
    for (size_t i = size_t((p - 1) * pageSize); i < rows.size() && i < size_t(p * pageSize); ++i) data.push_back(rows[i]);
    Json js = {{"data", data}};
    if (reportTotals) {
        js["total_items"] = std::to_string(rows.size());
        js["max_page_items"] = pageSize;
    }
    return js;
}

HttpReply FakePortal::reply(const HttpRequestSeen &req, Json js) {
    // Only an object can take the extra key; a js that is an array goes out without filler.
    if (const int pad = padding.value(req.query("action")); pad > 0 && js.is_object()) js["pad"] = std::string(size_t(pad), 'x');
    QByteArray body = QByteArray::fromStdString(Json{{"js", js}}.dump());
    return HttpReply::json(rewriteBody ? rewriteBody(std::move(body)) : body);
}

HttpReply FakePortal::answer(const HttpRequestSeen &req) {
    if (req.path() != m_endpointPath) return HttpReply::text("not here", "text/plain", 404);
    const QString action = req.query("action");
    const QString type = req.query("type");
    if (action == u"handshake") {
        ++m_handshakes;
        // The serial makes each token differ, token-1-1 and then token-1-2, so an earlier one
        // stops matching.
        m_issuedToken = handshakeToken.isEmpty() ? QByteArray() : handshakeToken + "-" + QByteArray::number(++m_tokenSerial);
        m_adopted = false;
        return reply(req, {{"token", m_issuedToken.toStdString()}});
    }
    // An expired token is stored as empty, so it is ruled out before the comparison.
    if (m_issuedToken.isEmpty() || req.header("Authorization") != "Bearer " + m_issuedToken) return authorizationFailed();
    if (action == u"get_profile") {
        const int status = macCookie(req) == registeredMac ? profileStatus : 1;
        // Once given, adoption outlasts a later get_profile with another status; a handshake
        // resets it.
        m_adopted = m_adopted || status == 0;
        return reply(req, {{"id", status == 0 ? 1 : 0}, {"status", status}});
    }
    if (!m_adopted || macCookie(req) != registeredMac) return authorizationFailed();
    if (type == u"vod" && vodBroken) return HttpReply::text("boom", "text/plain", 500);
    if (action == u"get_genres") return reply(req, genres);
    if (action == u"get_categories") return reply(req, vodCategories);
    if (action == u"get_ordered_list") return reply(req, page(type == u"vod" ? movies : channels, req.query("p").toInt()));
    if (action == u"create_link")
        return reply(req, {{"cmd", "ffmpeg " + req.query("cmd").replace("localhost", "stream.example").toStdString()}});
    if (action == u"get_short_epg") return reply(req, shortEpg);
    // An unknown action gets a null js, not an error.
    return reply(req, nullptr);
}

}  // namespace brevlin::test
