#pragma once
// The guide pipeline's size-capped downloader, shared by XMLTV guides (cap 60 MiB, label "EPG")
// and M3U playlists (cap 25 MiB, label "Playlist").
//
// A download succeeds only with status 200 and a body within the cap; the whole exchange has
// 45 s. Its failures are HttpErrors whose message begins with the label:
//   "<label> fetch failed (<status>)"            any other status
//   "<label> too large (<length> bytes)"         an announced length over the cap, before the body
//   "<label> too large (over <cap> bytes)"       a body that grows past the cap
//   "<label> download timed out"                 past the time limit
// Errors of the connection itself (DNS, refused, TLS, a non-http URL) pass through unchanged.
// UI thread; never throws.

#include "app/core/net/Http.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

namespace brevlin {

using DownloadResult = Result<QByteArray, HttpError>;
using RequestHeaders = QList<std::pair<QByteArray, QByteArray>>;

class DownloadService {
public:
    static constexpr std::chrono::milliseconds kTimeLimit{45'000};
    static constexpr qint64 kPlaylistLimit = 26'214'400;
    static constexpr qint64 kGuideLimit = 62'914'560;

    explicit DownloadService(std::shared_ptr<HttpClient> client, std::chrono::milliseconds timeLimit = kTimeLimit)
        : m_client(std::move(client)), m_timeLimit(timeLimit) {}

    QCoro::Task<DownloadResult> downloadWithTimeout(QUrl url, qint64 byteLimit, QString label, RequestHeaders headers = {});

private:
    std::shared_ptr<HttpClient> m_client;
    std::chrono::milliseconds m_timeLimit;
};

}  // namespace brevlin
