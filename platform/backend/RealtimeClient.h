#pragma once
// Realtime table streams over one WebSocket, in the Phoenix-channel protocol that Supabase
// Realtime speaks (vsn 1.0.0, JSON messages {topic, event, payload, ref, join_ref}).
//
// Each stream is a channel "realtime:<table>:<n>" joined with one postgres_changes binding (the
// table and at most one "column=eq.value" filter) and the current access token. A join reply
// only admits the channel: the stream is live once the server's "system" message reports the
// change feed running. Then the matching rows are read through the REST interface (so nothing
// changed before the feed started is missed) and handed to the listener; every change event is
// applied to that list by primary key and the whole list is handed on again when it changed.
// Changes that arrive while the list is being read are applied after it. A deleted row is found
// by the stream's key when the event carries it, else by the columns the event does carry (the
// table's primary key, which is all the server sends of a deleted row).
//
// The socket sends a heartbeat every interval; a heartbeat still unanswered at the next one
// counts as a dead connection. A lost connection is reopened after the next delay of the backoff
// list (the last one repeats), every channel is joined again and its list read again. A refused
// join, a change feed that reports an error, or a failed read goes to the listener as a failure
// and the channel tries again after the same backoff. A new access token is pushed to every
// joined channel. The socket closes when the last stream ends. UI thread only.

#include "app/core/Async.h"
#include "platform/backend/BackendClient.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <map>
#include <memory>
#include <vector>

namespace brevlin {

struct RealtimeOptions {
    std::chrono::milliseconds heartbeatInterval{25'000};
    std::vector<std::chrono::milliseconds> reconnectDelays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                           std::chrono::seconds(5), std::chrono::seconds(10)};
};

class RealtimeClient final : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const BackendResult<Json> &)>;
    using Fetch = std::function<QCoro::Task<BackendResult<Json>>(TableQuery)>;

    // socketUrl carries the anonymous key and the protocol version in its query; accessToken
    // gives the token to join with (the session's, or the anonymous key).
    RealtimeClient(QUrl socketUrl, QString anonKey, std::function<QString()> accessToken, Fetch fetch,
                   RealtimeOptions options);
    ~RealtimeClient() override;

    Subscription streamRows(RowStreamSpec spec, Listener listener);
    void accessTokenChanged();

private:
    struct Channel {
        int id = 0;
        QString topic;
        RowStreamSpec spec;
        Listener listener;
        QString joinRef;
        bool joined = false;  // the join was answered
        bool live = false;    // the change feed runs
        bool rowsKnown = false;
        quint64 generation = 0;  // moved by every join, so late answers of an earlier join are dropped
        int failures = 0;
        std::vector<Json> rows;
        std::vector<Json> queued;  // changes that came while the list was being read
    };

    void ensureOpen();
    void onConnected();
    void onDisconnected();
    void onMessage(const QString &text);
    void join(Channel &channel);
    void rejoinLater(int channelId);
    void remove(int channelId);
    void sendHeartbeat();
    QString push(const QString &topic, const QString &event, Json payload, const QString &joinRef = {});
    QCoro::Task<void> loadRows(int channelId, quint64 generation);
    void fail(Channel &channel, const QString &reason);
    bool applyChange(Channel &channel, const Json &data);
    void deliver(Channel &channel);
    std::chrono::milliseconds backoff(int attempt) const;
    Channel *find(int channelId);
    Channel *findByTopic(const QString &topic);

    QUrl m_url;
    QString m_anonKey;
    std::function<QString()> m_accessToken;
    Fetch m_fetch;
    RealtimeOptions m_options;
    QWebSocket m_socket;
    QTimer m_heartbeat;
    QTimer m_reconnect;
    std::map<int, std::shared_ptr<Channel>> m_channels;
    std::optional<QString> m_pendingHeartbeat;
    QString m_lastToken;
    int m_nextChannel = 0;
    quint64 m_nextRef = 0;
    int m_reconnectAttempt = 0;
    bool m_open = false;
};

}  // namespace brevlin
