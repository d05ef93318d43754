// The fake backend's realtime: Phoenix channels over a WebSocket on the HTTP port, delivering
// postgres_changes of the joined table to channels whose user may see the row.

#include "tests/support/backend/FakeBackend.h"

#include <QUrlQuery>

namespace brevlin::test {

void FakeBackend::onSocketUpgrade(QTcpSocket *socket) { m_wsServer.handleConnection(socket); }

void FakeBackend::onNewSocket() {
    while (QWebSocket *socket = m_wsServer.nextPendingConnection()) {
        const QUrlQuery query(socket->requestUrl());
        const QString key = query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded);
        if (key != m_anonKey || !socket->requestUrl().path().startsWith(QStringLiteral("/realtime/v1/websocket"))) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("No API key found in request"));
            socket->deleteLater();
            continue;
        }
        m_sockets.push_back(SocketState{socket, {}});
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { onSocketMessage(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            std::erase_if(m_sockets, [socket](const SocketState &s) { return s.socket == socket; });
            socket->deleteLater();
        });
    }
}

void FakeBackend::dropRealtime() {
    const auto sockets = m_sockets;
    for (const auto &s : sockets) s.socket->abort();
}

void FakeBackend::sendTo(QWebSocket *socket, const Json &message) { socket->sendTextMessage(QString::fromUtf8(toJsonBytes(message))); }

void FakeBackend::onSocketMessage(QWebSocket *socket, const QString &text) {
    const auto message = parseJson(text.toUtf8());
    if (!message || !message->is_object()) return;
    const auto state = std::find_if(m_sockets.begin(), m_sockets.end(), [socket](const SocketState &s) { return s.socket == socket; });
    if (state == m_sockets.end()) return;
    const QString topic = jsonString(*message, "topic");
    const QString event = jsonString(*message, "event");
    const Json ref = message->value("ref", Json());
    const Json payload = message->value("payload", Json::object());
    const auto reply = [&](const QString &status, Json response) {
        sendTo(socket, Json{{"topic", toStd(topic)},
                            {"event", "phx_reply"},
                            {"payload", {{"status", toStd(status)}, {"response", std::move(response)}}},
                            {"ref", ref}});
    };

    if (topic == "phoenix" && event == "heartbeat") {
        if (m_heartbeatReplies) reply(QStringLiteral("ok"), Json::object());
        return;
    }
    if (event == "phx_join") {
        ++m_joins;
        const QString token = jsonString(payload, "access_token", m_anonKey);
        m_realtimeTokens << token;
        const Identity who = identifyToken(token);
        if (who.kind == Identity::expired || who.kind == Identity::invalid) {
            reply(QStringLiteral("error"), Json{{"reason", who.kind == Identity::expired ? "Token has expired" : "Invalid token"}});
            return;
        }
        const Json config = payload.value("config", Json::object());
        const Json bindings = config.value("postgres_changes", Json::array());
        ChannelSub sub;
        sub.topic = topic;
        sub.joinRef = jsonString(*message, "join_ref", fromStd(ref.is_string() ? ref.get<std::string>() : std::string()));
        sub.userId = who.kind == Identity::user ? std::optional(who.userId) : std::nullopt;
        Json response = Json::array();
        if (bindings.is_array() && !bindings.empty()) {
            const Json &b = bindings[0];
            sub.table = jsonString(b, "table");
            const QString filter = jsonString(b, "filter");
            if (!filter.isEmpty()) {
                const qsizetype eq = filter.indexOf(QStringLiteral("=eq."));
                if (eq <= 0) {
                    reply(QStringLiteral("error"), Json{{"reason", "unsupported filter"}});
                    return;
                }
                sub.filterColumn = filter.left(eq);
                sub.filterValue = filter.mid(eq + 4);
            }
            Json echoed = b;
            echoed["id"] = ++m_nextPostgresId;
            response.push_back(echoed);
        }
        std::erase_if(state->channels, [&](const ChannelSub &c) { return c.topic == topic; });
        state->channels.push_back(sub);
        reply(QStringLiteral("ok"), Json{{"postgres_changes", response}});
        return;
    }
    if (event == "access_token") {
        const QString token = jsonString(payload, "access_token");
        m_realtimeTokens << token;
        const Identity who = identifyToken(token);
        for (auto &c : state->channels)
            if (c.topic == topic) c.userId = who.kind == Identity::user ? std::optional(who.userId) : std::nullopt;
        return;
    }
    if (event == "phx_leave") {
        std::erase_if(state->channels, [&](const ChannelSub &c) { return c.topic == topic; });
        reply(QStringLiteral("ok"), Json::object());
    }
}

void FakeBackend::notify(const QString &table, const QString &type, const Json &record, const Json &old) {
    const Json &row = type == "DELETE" ? old : record;
    const auto sockets = m_sockets;
    for (const auto &s : sockets) {
        for (const auto &c : s.channels) {
            if (c.table != table || !isVisibleTo(table, row, c.userId)) continue;
            if (!c.filterColumn.isEmpty()) {
                const std::string col = toStd(c.filterColumn);
                const Json v = row.value(col, Json());
                const QString text = v.is_string() ? fromStd(v.get<std::string>()) : fromStd(v.dump());
                if (v.is_null() || text != c.filterValue) continue;
            }
            Json data{{"schema", "public"},
                      {"table", toStd(table)},
                      {"commit_timestamp", toStd(nowIso())},
                      {"type", toStd(type)},
                      {"record", type == "DELETE" ? Json::object() : record},
                      {"old_record", type == "INSERT" ? Json::object() : Json{{"id", row.value("id", Json())}}},
                      {"columns", Json::array()},
                      {"errors", nullptr}};
            sendTo(s.socket, Json{{"topic", toStd(c.topic)},
                                  {"event", "postgres_changes"},
                                  {"payload", {{"ids", Json::array({1})}, {"data", data}}},
                                  {"ref", nullptr}});
        }
    }
}

}  // namespace brevlin::test
