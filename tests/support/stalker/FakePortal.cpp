#include "tests/support/stalker/FakePortal.h"

namespace brevlin::test {

namespace {
HttpReply jsonReply(const Json &body) { return HttpReply::json(QByteArray::fromStdString(body.dump())); }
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

Json FakePortal::page(const Json &rows, int p) const {
    Json data = Json::array();
    for (size_t i = size_t((p - 1) * pageSize); i < rows.size() && i < size_t(p * pageSize); ++i) data.push_back(rows[i]);
    Json js = {{"data", data}};
    if (reportTotals) {
        js["total_items"] = std::to_string(rows.size());
        js["max_page_items"] = pageSize;
    }
    return Json{{"js", js}};
}

HttpReply FakePortal::answer(const HttpRequestSeen &req) {
    if (req.path() != m_endpointPath) return HttpReply::text("not here", "text/plain", 404);
    const QString action = req.query("action");
    const QString type = req.query("type");
    if (action == u"handshake") {
        ++m_handshakes;
        m_validToken = handshakeToken.isEmpty() ? QByteArray() : handshakeToken + "-" + QByteArray::number(++m_tokenSerial);
        return jsonReply({{"js", {{"token", m_validToken.toStdString()}}}});
    }
    if (m_validToken.isEmpty() || req.header("Authorization") != "Bearer " + m_validToken)
        return jsonReply({{"error", "Authorization failed"}});
    if (type == u"vod" && vodBroken) return HttpReply::text("boom", "text/plain", 500);
    if (action == u"get_profile") return jsonReply({{"js", {{"id", 1}, {"status", 0}}}});
    if (action == u"get_genres") return jsonReply({{"js", genres}});
    if (action == u"get_categories") return jsonReply({{"js", vodCategories}});
    if (action == u"get_ordered_list") return jsonReply(page(type == u"vod" ? movies : channels, req.query("p").toInt()));
    if (action == u"create_link")
        return jsonReply({{"js", {{"cmd", "ffmpeg " + req.query("cmd").replace("localhost", "stream.example").toStdString()}}}});
    if (action == u"get_short_epg") return jsonReply({{"js", shortEpg}});
    return jsonReply({{"js", nullptr}});
}

}  // namespace brevlin::test
