/*
 * Keeps live row lists over one shared socket. streamRows() registers a channel and opens the
 * socket or joins at once; onMessage() then moves the channel from joined to live, loadRows()
 * fetches its rows, and applyChange() and deliver() keep the listener current. Failures and closed
 * channels go through rejoinLater(), lost connections through onDisconnected(). Each channel's
 * generation ties waiting work to one join: whoever resumes after a wait must look the channel up
 * again by id and compare generations, as it may have been removed or joined anew.
 */
#include "platform/backend/RealtimeClient.h"

#include "app/core/AppLogger.h"

#include <QNetworkRequest>
#include <QPointer>

namespace brevlin {

namespace {

const QString kRealtimeTag = QStringLiteral("RealtimeClient");

bool sameKey(const Json &a, const Json &b, const QStringList &primaryKey) {
    // An empty key matches nothing. Otherwise a delete without an old row would match every row
    // and clear the list.
    if (!a.is_object() || !b.is_object() || primaryKey.isEmpty()) return false;
    for (const auto &column : primaryKey) {
        const std::string c = toStd(column);
        if (!a.contains(c) || !b.contains(c) || a[c] != b[c]) return false;
    }
    return true;
}

// The filter's value is text on the wire; a row matches when its value reads the same.
bool matchesFilter(const Json &row, const RowStreamSpec &spec) {
    if (spec.filterColumn.isEmpty()) return true;
    const std::string c = toStd(spec.filterColumn);
    if (!row.is_object() || !row.contains(c)) return false;
    const Json &v = row[c];
    // Strings are compared without JSON quotes, other values by their JSON text: the number 42
    // matches the filter value "42".
    const QString text = v.is_string() ? fromStd(v.get<std::string>()) : fromStd(v.dump());
    return text == spec.filterValue;
}

// The columns an event's old row is found by: the stream's key when the event carries all of it,
// else every column it carries (the table's primary key, whatever the stream is keyed by).
QStringList oldRowKey(const Json &old, const QStringList &streamKey) {
    if (!old.is_object() || old.empty()) return {};
    // For a stream keyed by user_id and item_id, an old row of {"id": 7} lacks both, so the search
    // uses id instead.
    if (std::all_of(streamKey.begin(), streamKey.end(), [&](const QString &c) { return old.contains(toStd(c)); })) return streamKey;
    QStringList columns;
    for (const auto &[column, value] : old.items()) columns << fromStd(column);
    return columns;
}

}  // namespace

RealtimeClient::RealtimeClient(QUrl socketUrl, QString anonKey, std::function<QString()> accessToken, Fetch fetch,
                               RealtimeOptions options)
    : m_url(std::move(socketUrl)),
      m_anonKey(std::move(anonKey)),
      m_accessToken(std::move(accessToken)),
      m_fetch(std::move(fetch)),
      m_options(std::move(options)) {
    // backoff() indexes with size() - 1, which would wrap around on an empty list.
    if (m_options.reconnectDelays.empty()) m_options.reconnectDelays.push_back(std::chrono::seconds(1));
    m_heartbeat.setInterval(m_options.heartbeatInterval);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeClient::ensureOpen);
    connect(&m_socket, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(&m_socket, &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onMessage);
}

RealtimeClient::~RealtimeClient() {
    // abort() can emit disconnected, which must not reach onDisconnected() while this object is
    // being destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

// Attempts count from 0 and are clamped to the list: with delays of 1, 2, 5 and 10 s, attempt 0
// waits 1 s and attempt 7 waits 10 s.
std::chrono::milliseconds RealtimeClient::backoff(int attempt) const {
    const auto &d = m_options.reconnectDelays;
    return d[std::min<size_t>(size_t(std::max(attempt, 0)), d.size() - 1)];
}

RealtimeClient::Channel *RealtimeClient::find(int channelId) {
    const auto it = m_channels.find(channelId);
    return it == m_channels.end() ? nullptr : it->second.get();
}

RealtimeClient::Channel *RealtimeClient::findByTopic(const QString &topic) {
    for (auto &[id, c] : m_channels)
        if (c->topic == topic) return c.get();
    return nullptr;
}

Subscription RealtimeClient::streamRows(RowStreamSpec spec, Listener listener) {
    auto channel = std::make_shared<Channel>();
    channel->id = ++m_nextChannel;
    // The id makes the topic unique, so two streams of one table get separate channels and
    // findByTopic() can tell them apart. The table name must be read before spec is moved from.
    channel->topic = QStringLiteral("realtime:%1:%2").arg(spec.table).arg(channel->id);
    channel->spec = std::move(spec);
    channel->listener = std::move(listener);
    m_channels.emplace(channel->id, channel);
    if (m_open)
        join(*channel);
    else
        ensureOpen();
    // The subscription may outlive the client; the guarded pointer then turns its end into a
    // no-op.
    QPointer<RealtimeClient> self(this);
    const int id = channel->id;
    return Subscription([self, id] {
        if (self) self->remove(id);
    });
}

// Does nothing for an unknown id, so ending a stream twice is harmless. A leave is sent only for a
// joined channel, before the erase that frees its topic and joinRef.
void RealtimeClient::remove(int channelId) {
    Channel *c = find(channelId);
    if (!c) return;
    if (m_open && c->joined) push(c->topic, QStringLiteral("phx_leave"), Json::object(), c->joinRef);
    m_channels.erase(channelId);
    // Without channels the pending reconnect must stop too; onDisconnected() then sees the empty
    // map and schedules no new attempt.
    if (m_channels.empty()) {
        m_reconnect.stop();
        m_heartbeat.stop();
        m_socket.close();
    }
}

void RealtimeClient::ensureOpen() {
    // A socket that is still connecting or closing is left alone. When it closes with channels
    // registered, onDisconnected() schedules the next attempt.
    if (m_open || m_channels.empty() || m_socket.state() != QAbstractSocket::UnconnectedState) return;
    QNetworkRequest request(m_url);
    request.setRawHeader("apikey", m_anonKey.toUtf8());
    m_socket.open(request);
}

void RealtimeClient::onConnected() {
    m_open = true;
    m_reconnectAttempt = 0;
    m_pendingHeartbeat.reset();
    m_heartbeat.start();
    // Remembered so that accessTokenChanged() does not push the token the joins below already
    // carry.
    m_lastToken = m_accessToken();
    for (auto &[id, c] : m_channels) join(*c);
}

void RealtimeClient::onDisconnected() {
    const bool wasOpen = m_open;
    m_open = false;
    m_heartbeat.stop();
    m_pendingHeartbeat.reset();
    // Moving the generation discards row reads still under way and pending rejoin timers, which
    // belong to the lost connection.
    for (auto &[id, c] : m_channels) {
        c->joined = false;
        c->live = false;
        ++c->generation;
    }
    if (m_channels.empty()) return;
    const auto wait = backoff(m_reconnectAttempt++);
    // Logged only when an open connection is lost, so repeated failed attempts do not each add a
    // line.
    if (wasOpen) logError(QStringLiteral("Realtime connection lost; reconnecting in %1 ms").arg(wait.count()), kRealtimeTag);
    m_reconnect.start(wait);
}

// Returns the reference the server repeats in its reply; refs rise across all channels, so a reply
// can be matched to one message.
QString RealtimeClient::push(const QString &topic, const QString &event, Json payload, const QString &joinRef) {
    const QString ref = QString::number(++m_nextRef);
    Json message{{"topic", toStd(topic)}, {"event", toStd(event)}, {"payload", std::move(payload)}, {"ref", toStd(ref)}};
    if (!joinRef.isEmpty()) message["join_ref"] = toStd(joinRef);
    m_socket.sendTextMessage(QString::fromUtf8(toJsonBytes(message)));
    return ref;
}

// Starts the channel afresh. Clearing rowsKnown makes changes queue again until the new read is
// in; the old rows stay until loadRows() replaces them.
void RealtimeClient::join(Channel &c) {
    ++c.generation;
    c.joined = false;
    c.live = false;
    c.rowsKnown = false;
    c.queued.clear();
    Json binding{{"event", "*"}, {"schema", "public"}, {"table", toStd(c.spec.table)}};
    if (!c.spec.filterColumn.isEmpty()) binding["filter"] = toStd(c.spec.filterColumn + QStringLiteral("=eq.") + c.spec.filterValue);
    Json payload{{"config",
                  {{"broadcast", {{"ack", false}, {"self", false}}},
                   {"presence", {{"key", ""}}},
                   {"postgres_changes", Json::array({binding})},
                   {"private", false}}},
                 {"access_token", toStd(m_accessToken())}};
    // push() increments the counter before using it, so this predicts its ref: with m_nextRef at
    // 6, both ref and join_ref become "7". No other push may come between, or onMessage() would
    // not recognise the join's reply.
    const QString ref = QString::number(m_nextRef + 1);
    c.joinRef = ref;
    push(c.topic, QStringLiteral("phx_join"), std::move(payload), ref);
}

void RealtimeClient::rejoinLater(int channelId) {
    Channel *c = find(channelId);
    if (!c) return;
    if (m_open && c->joined) push(c->topic, QStringLiteral("phx_leave"), Json::object(), c->joinRef);
    c->joined = false;
    c->live = false;
    // If this makes the generation 5, the timer joins only while it is still 5. A reconnect or
    // another rejoin in the meantime moves it on, and the timer then does nothing.
    ++c->generation;
    const quint64 generation = c->generation;
    QPointer<RealtimeClient> self(this);
    QTimer::singleShot(backoff(c->failures++), this, [self, channelId, generation] {
        if (!self || !self->m_open) return;  // a reconnect joins every channel anyway
        Channel *again = self->find(channelId);
        if (again && again->generation == generation) self->join(*again);
    });
}

void RealtimeClient::accessTokenChanged() {
    const QString token = m_accessToken();
    // While the socket is closed nothing needs sending, as onConnected() joins every channel with
    // the token current at that time.
    if (!m_open || token == m_lastToken) return;
    m_lastToken = token;
    for (auto &[id, c] : m_channels)
        if (c->joined) push(c->topic, QStringLiteral("access_token"), Json{{"access_token", toStd(token)}}, c->joinRef);
}

void RealtimeClient::sendHeartbeat() {
    if (!m_open) return;
    // With a 25 s interval, a heartbeat sent at 25 s and unanswered at 50 s aborts the connection;
    // reconnecting is left to onDisconnected().
    if (m_pendingHeartbeat) {
        // The last heartbeat went unanswered: the connection is dead even if TCP has not noticed.
        m_socket.abort();
        return;
    }
    m_pendingHeartbeat = push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), Json::object());
}

void RealtimeClient::onMessage(const QString &text) {
    const auto message = parseJson(text.toUtf8());
    if (!message || !message->is_object()) return;
    const QString topic = jsonString(*message, "topic");
    const QString event = jsonString(*message, "event");
    const QString ref = jsonString(*message, "ref");
    const Json payload = message->value("payload", Json::object());

    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("phx_reply") && m_pendingHeartbeat == ref) m_pendingHeartbeat.reset();
        return;
    }
    Channel *c = findByTopic(topic);
    if (!c) return;
    // Comparing with joinRef ignores replies to leaves, token pushes and earlier joins on the same
    // topic.
    if (event == QLatin1String("phx_reply") && ref == c->joinRef && !c->joined) {
        if (jsonString(payload, "status") == QLatin1String("ok")) {
            c->joined = true;
        } else {
            const QString reason = jsonString(payload.value("response", Json::object()), "reason");
            fail(*c, reason.isEmpty() ? QStringLiteral("The realtime channel refused the join") : reason);
        }
        return;
    }
    // The live flag lets one join start the row read once, even if the server repeats its message.
    if (event == QLatin1String("system") && c->joined && !c->live &&
        jsonString(payload, "extension") == QLatin1String("postgres_changes")) {
        if (jsonString(payload, "status") == QLatin1String("ok")) {
            c->live = true;
            loadRows(c->id, c->generation);
        } else {
            const QString reason = jsonString(payload, "message");
            fail(*c, reason.isEmpty() ? QStringLiteral("The realtime change feed did not start") : reason);
        }
        return;
    }
    if (event == QLatin1String("postgres_changes") && c->joined) {
        const Json data = payload.value("data", Json::object());
        // Applying a change now would be lost work, since loadRows() replaces the whole list when
        // the read ends.
        if (!c->rowsKnown) {
            c->queued.push_back(data);
            return;
        }
        if (applyChange(*c, data)) deliver(*c);
        return;
    }
    // A close that follows our own leave finds joined already false and schedules no second
    // rejoin.
    if ((event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) && c->joined) rejoinLater(c->id);
}

void RealtimeClient::fail(Channel &c, const QString &reason) {
    logError(QStringLiteral("Realtime stream of ") + c.spec.table + QStringLiteral(" failed: ") + reason, kRealtimeTag);
    const Listener listener = c.listener;  // the listener may end the stream
    // The rejoin is scheduled before the listener runs. If the listener ends the stream, the
    // channel is gone and the timer finds nothing, so c must not be used after the call.
    rejoinLater(c.id);
    listener(BackendResult<Json>::failure(BackendError{{reason}, BackendErrorKind::api, 0, {}, {}}));
}

QCoro::Task<void> RealtimeClient::loadRows(int channelId, quint64 generation) {
    QPointer<RealtimeClient> self(this);
    Channel *c = find(channelId);
    if (!c) co_return;
    TableQuery q = TableQuery::from(c->spec.table).select();
    if (!c->spec.filterColumn.isEmpty()) q = q.eq(c->spec.filterColumn, c->spec.filterValue);
    const auto rows = co_await m_fetch(std::move(q));
    // The client or the channel may have gone during the wait, so the earlier pointer is not
    // reused. A changed generation means these rows belong to an outdated join.
    if (!self) co_return;
    c = find(channelId);
    if (!c || c->generation != generation) co_return;
    if (!rows) {
        const Listener listener = c->listener;
        rejoinLater(channelId);
        listener(BackendResult<Json>::failure(rows.failure()));
        co_return;
    }
    // Reset only after a successful read, so a channel that joins but cannot read its rows keeps
    // backing off.
    c->failures = 0;
    c->rows.clear();
    for (const auto &row : rows.value()) c->rows.push_back(row);
    c->rowsKnown = true;
    // The results are ignored because the full list is delivered once afterwards in any case. A
    // queued change the read already included does no harm: its row is found by key and replaced.
    for (const auto &change : std::exchange(c->queued, {})) applyChange(*c, change);
    deliver(*c);
}

// Returns whether the listener needs a new list. Both spellings of the event's fields are
// accepted: type, record and old_record, or eventType, new and old.
bool RealtimeClient::applyChange(Channel &c, const Json &data) {
    const QString type = jsonString(data, "type", jsonString(data, "eventType"));
    const Json record = data.value("record", data.value("new", Json::object()));
    const Json old = data.value("old_record", data.value("old", Json::object()));
    auto &rows = c.rows;
    const QStringList oldKey = oldRowKey(old, c.spec.primaryKey);
    const auto findRow = [&](const Json &key, const QStringList &columns) {
        return std::find_if(rows.begin(), rows.end(), [&](const Json &r) { return sameKey(r, key, columns); });
    };
    if (type == QLatin1String("DELETE")) {
        // Deletes reach every stream of the table, matching or not.
        const auto before = rows.size();
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Json &r) { return sameKey(r, old, oldKey); }), rows.end());
        return rows.size() != before;
    }
    if (type != QLatin1String("INSERT") && type != QLatin1String("UPDATE")) return false;
    // An update may change the stream's key itself; its old row names the row it replaces.
    auto it = type == QLatin1String("UPDATE") ? findRow(old, oldKey) : rows.end();
    // Also used for inserts, so an insert of a row already in the list replaces it instead of
    // adding a duplicate.
    if (it == rows.end()) it = findRow(record, c.spec.primaryKey);
    // An update can move a row out of the stream: with the filter room = 3, a listed row changed
    // to room 4 is erased, while one never listed changes nothing.
    if (!matchesFilter(record, c.spec)) {
        if (it == rows.end()) return false;
        rows.erase(it);
        return true;
    }
    if (it != rows.end())
        *it = record;
    else
        rows.push_back(record);
    return true;
}

// Hands over a copy of all rows, not the single change. Callers do this last, as c may be gone
// once the listener returns.
void RealtimeClient::deliver(Channel &c) {
    Json list = Json::array();
    for (const auto &r : c.rows) list.push_back(r);
    const Listener listener = c.listener;  // the listener may end the stream
    listener(BackendResult<Json>::success(std::move(list)));
}

}  // namespace brevlin
