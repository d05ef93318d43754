// The fake backend's realtime: Phoenix channels over a WebSocket on the HTTP port, in protocol
// 1.0.0 (JSON objects) or 2.0.0 (JSON arrays) as the socket's "vsn" asks, delivering the
// postgres_changes of the channels' bindings once their change feed has started.

#include "tests/support/backend/FakeBackend.h"

#include <QUrlQuery>

namespace brevlin::test {

namespace {

// Strings come out without quotes and other JSON as its dump, so 42 gives "42" and true gives
// "true", ready to compare with the text of a filter. Null would give the text "null", which is
// why notify() tests for null first.
QString valueText(const Json &v) { return v.is_string() ? fromStd(v.get<std::string>()) : fromStd(v.dump()); }

}  // namespace

void FakeBackend::onSocketUpgrade(QTcpSocket *socket) { m_wsServer.handleConnection(socket); }

// Takes the connections that onSocketUpgrade() handed to the WebSocket server. The handshake is
// already done by then, so a refused client sees its socket open and then close with a policy code
// and reason.
void FakeBackend::onNewSocket() {
    while (QWebSocket *socket = m_wsServer.nextPendingConnection()) {
        const QUrlQuery query(socket->requestUrl());
        const QString key = query.queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded);
        const QString vsn = query.queryItemValue(QStringLiteral("vsn"));
        QString refusal;
        if (key != m_anonKey || !socket->requestUrl().path().startsWith(QStringLiteral("/realtime/v1/websocket")))
            refusal = QStringLiteral("No API key found in request");
        else if (!vsn.isEmpty() && vsn != "1.0.0" && vsn != "2.0.0")
            refusal = QStringLiteral("Unsupported protocol version");
        if (!refusal.isEmpty()) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, refusal);
            socket->deleteLater();
            continue;
        }
        // An absent "vsn" means JSON objects, as "1.0.0" does. The entry has to exist before
        // messages arrive, because onSocketMessage() ignores a socket it can't find in m_sockets.
        m_sockets.push_back(SocketState{socket, vsn == "2.0.0", {}});
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) { onSocketMessage(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // The entry goes before the socket is deleted, since m_sockets holds raw pointers that
            // dropRealtime() and notify() use.
            std::erase_if(m_sockets, [socket](const SocketState &s) { return s.socket == socket; });
            socket->deleteLater();
        });
    }
}

void FakeBackend::dropRealtime() {
    // Works on a copy because abort() can emit disconnected at once, and that handler erases from
    // m_sockets, which would break a loop over the list itself.
    const auto sockets = m_sockets;
    for (const auto &s : sockets) s.socket->abort();
}

void FakeBackend::setPublished(const QString &table, bool published) {
    // Removing first keeps at most one entry per table, however often a test repeats the call.
    m_unpublished.removeAll(table);
    if (!published) m_unpublished << table;
}

void FakeBackend::holdChangeFeeds(bool hold) {
    m_holdFeeds = hold;
    // Holding affects later joins only, and live channels keep delivering. Releasing starts the
    // feeds of channels joined meanwhile, and feedStarted keeps a channel from being started
    // twice.
    if (hold) return;
    for (auto &s : m_sockets)
        for (auto &c : s.channels)
            if (!c.feedStarted) startFeed(s, c);
}

// Protocol 1.0.0 has no join_ref in what the server sends.
void FakeBackend::sendTo(const SocketState &socket, const Json &joinRef, const Json &ref, const QString &topic,
                         const QString &event, Json payload) {
    const Json message = socket.arrays ? Json::array({joinRef, ref, toStd(topic), toStd(event), std::move(payload)})
                                       : Json{{"topic", toStd(topic)}, {"event", toStd(event)}, {"payload", std::move(payload)}, {"ref", ref}};
    socket.socket->sendTextMessage(QString::fromUtf8(toJsonBytes(message)));
}

void FakeBackend::startFeed(const SocketState &socket, ChannelSub &channel) {
    // Set even when there are no bindings, so that a later release of the hold passes the channel
    // by. Such a channel gets no "system" message.
    channel.feedStarted = true;
    if (channel.bindings.empty()) return;
    // The first error wins: a filter that failed at the join comes before an unpublished table.
    // One bad binding keeps the whole channel from going live, its good bindings included.
    QString error = channel.feedError;
    for (const auto &b : channel.bindings)
        if (error.isEmpty() && m_unpublished.contains(b.table))
            error = QStringLiteral("Unable to subscribe to changes with given parameters. Please check Realtime is enabled for "
                                   "the given connect parameters: [schema: public, table: %1]")
                        .arg(b.table);
    channel.live = error.isEmpty();
    // The channel name is the topic after its first colon: "realtime:room:1" gives "room:1". The
    // ref is null because this message answers no request.
    sendTo(socket, channel.joinRef, Json(), channel.topic, QStringLiteral("system"),
           Json{{"channel", toStd(channel.topic.section(':', 1))},
                {"extension", "postgres_changes"},
                {"status", channel.live ? "ok" : "error"},
                {"message", channel.live ? std::string("Subscribed to PostgreSQL") : toStd(error)}});
}

void FakeBackend::onSocketMessage(QWebSocket *socket, const QString &text) {
    const auto state = std::find_if(m_sockets.begin(), m_sockets.end(), [socket](const SocketState &s) { return s.socket == socket; });
    if (state == m_sockets.end()) return;
    const auto message = parseJson(text.toUtf8());
    const bool fits = message && (state->arrays ? message->is_array() && message->size() == 5 : message->is_object());
    if (!fits) {
        // The server cannot read a frame of the other version: the socket ends.
        socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("Malformed message"));
        return;
    }
    const Json &m = *message;
    const Json joinRef = state->arrays ? m[0] : m.value("join_ref", Json());
    const Json ref = state->arrays ? m[1] : m.value("ref", Json());
    const QString topic = state->arrays ? valueText(m[2]) : jsonString(m, "topic");
    const QString event = state->arrays ? valueText(m[3]) : jsonString(m, "event");
    const Json payload = state->arrays ? m[4] : m.value("payload", Json::object());
    // Echoes the request's own ref and topic, by which the client pairs the reply with what it
    // sent.
    const auto reply = [&](const QString &status, Json response) {
        sendTo(*state, joinRef, ref, topic, QStringLiteral("phx_reply"), Json{{"status", toStd(status)}, {"response", std::move(response)}});
    };

    if (topic == "phoenix" && event == "heartbeat") {
        // With replies switched off the heartbeat is still consumed here, so a test can let the
        // client run into its own timeout while the socket stays open.
        if (m_heartbeatReplies) reply(QStringLiteral("ok"), Json::object());
        return;
    }
    if (event == "phx_join") {
        ++m_joins;
        // A join without a token counts as one with the anonymous key. The join and its token are
        // recorded before the check, so refused joins show up in both as well.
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
        // A join without a join_ref is known by its own ref from then on, and the channel's later
        // messages carry that value in protocol 2.0.0.
        sub.joinRef = joinRef.is_null() ? ref : joinRef;
        sub.userId = who.kind == Identity::user ? std::optional(who.userId) : std::nullopt;
        Json response = Json::array();
        for (const Json &b : bindings.is_array() ? bindings : Json::array()) {
            Binding binding{++m_nextPostgresId, jsonString(b, "event", QStringLiteral("*")), jsonString(b, "table"), {}, {}};
            const QString filter = jsonString(b, "filter");
            if (!filter.isEmpty()) {
                // "user_id=eq.7" has "=eq." at 7, giving column "user_id" and value "7" from
                // position 11. A filter that lacks the operator or the column doesn't fail the
                // join: its error is kept for startFeed() to report.
                const qsizetype eq = filter.indexOf(QStringLiteral("=eq."));
                if (eq <= 0) sub.feedError = QStringLiteral("Error parsing `filter` params: %1").arg(filter);
                binding.filterColumn = filter.left(eq);
                binding.filterValue = filter.mid(eq + 4);
            }
            Json echoed = b;
            // The client learns each binding's id from this echo, and notify() later names the
            // matching bindings by these ids alone.
            echoed["id"] = binding.id;
            response.push_back(echoed);
            sub.bindings.push_back(binding);
        }
        // Joining a topic again replaces its earlier channel, so one change isn't delivered twice
        // on the same socket.
        std::erase_if(state->channels, [&](const ChannelSub &c) { return c.topic == topic; });
        state->channels.push_back(sub);
        // The join's reply must go out before startFeed() sends its "system" message, so the
        // client knows the join succeeded before it hears about the feed.
        reply(QStringLiteral("ok"), Json{{"postgres_changes", response}});
        if (!m_holdFeeds) startFeed(*state, state->channels.back());
        return;
    }
    if (event == "access_token") {
        const QString token = jsonString(payload, "access_token");
        m_realtimeTokens << token;
        const Identity who = identifyToken(token);
        // Changes whose rows the channel sees from the next notify() on, without a reply or a
        // rejoin. A token that names no user leaves it only the public tables.
        for (auto &c : state->channels)
            if (c.topic == topic) c.userId = who.kind == Identity::user ? std::optional(who.userId) : std::nullopt;
        return;
    }
    if (event == "phx_leave") {
        std::erase_if(state->channels, [&](const ChannelSub &c) { return c.topic == topic; });
        reply(QStringLiteral("ok"), Json::object());
    }
}

// A delete skips row security and the bindings' filters, and names the old row by its primary
// key alone.
void FakeBackend::notify(const QString &table, const QString &type, const Json &record, const Json &old) {
    const bool deleted = type == "DELETE";
    const Json &row = deleted ? old : record;
    Json oldKey = Json::object();
    // An insert has no old row, so its old_record stays empty.
    if (type != "INSERT")
        for (const auto &column : primaryKey(table)) oldKey[toStd(column)] = old.value(toStd(column), Json());
    const auto sockets = m_sockets;
    for (const auto &s : sockets) {
        for (const auto &c : s.channels) {
            if (!c.live) continue;
            // Each channel gets one message however many of its bindings match. For an INSERT,
            // bindings 1 ("*") and 2 ("UPDATE") on the same table give ids [1], and with no match
            // nothing is sent.
            Json ids = Json::array();
            for (const auto &b : c.bindings) {
                if (b.table != table || (b.event != "*" && b.event != type)) continue;
                // Uses the channel's current user, so a row owned by someone else is dropped
                // without a trace, as a read over REST would leave it out.
                if (!deleted && !isVisibleTo(table, row, c.userId)) continue;
                if (!deleted && !b.filterColumn.isEmpty()) {
                    const Json v = row.value(toStd(b.filterColumn), Json());
                    if (v.is_null() || valueText(v) != b.filterValue) continue;
                }
                ids.push_back(b.id);
            }
            if (ids.empty()) continue;
            Json data{{"schema", "public"},
                      {"table", toStd(table)},
                      {"commit_timestamp", toStd(nowIso())},
                      {"type", toStd(type)},
                      {"record", deleted ? Json::object() : ownColumns(table, record)},
                      {"old_record", oldKey},
                      {"columns", Json::array()},
                      {"errors", nullptr}};
            sendTo(s, c.joinRef, Json(), c.topic, QStringLiteral("postgres_changes"), Json{{"ids", ids}, {"data", data}});
        }
    }
}

}  // namespace brevlin::test
