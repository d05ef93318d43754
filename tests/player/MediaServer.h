#pragma once
// Generated media for the player's tests: ffmpeg makes the files, and a local server hands them
// out with byte ranges (or, like python's http.server, always whole and from the start); paths
// under /status/<n> answer that status instead, with the header it calls for (Retry-After,
// WWW-Authenticate), and under /bare/<n> without one; /moved/<path> redirects to /<path>.

#include "tests/support/Coro.h"
#include "tests/support/LocalHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace brevlin::test {

inline bool ffmpeg(const QStringList &args) {
    QProcess p;
    p.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(180000) && p.exitCode() == 0;
}

inline HttpReply serveFile(const QString &root, const HttpRequestSeen &req, bool ranges = true) {
    const QString path = req.path();
    if (path.startsWith("/moved/")) {
        HttpReply r = HttpReply::text("", "text/plain", 302);
        r.headers.append({QByteArray("Location"), path.mid(6).toUtf8()});
        return r;
    }
    if (path.startsWith("/bare/")) return HttpReply::text("denied", "text/plain", path.section('/', 2, 2).toInt());
    if (path.startsWith("/status/")) {
        HttpReply r = HttpReply::text("denied", "text/plain", path.section('/', 2, 2).toInt());
        if (r.status == 429) r.headers.append({QByteArray("Retry-After"), QByteArray("1")});
        if (r.status == 401) r.headers.append({QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"tv\"")});
        return r;
    }
    QFile f(root + path);
    if (!f.open(QIODevice::ReadOnly)) return HttpReply::text("missing", "text/plain", 404);
    const QByteArray all = f.readAll();
    HttpReply r;
    const char *type = path.endsWith(".m3u8") ? "application/vnd.apple.mpegurl"
                     : path.endsWith(".ts")   ? "video/mp2t"
                     : path.endsWith(".mp4")  ? "video/mp4"
                                              : "application/octet-stream";
    r.headers.append({QByteArray("Content-Type"), QByteArray(type)});
    static const QRegularExpression range("bytes=(\\d+)-(\\d*)");
    const auto m = range.match(QString::fromLatin1(req.header("Range")));
    if (ranges) r.headers.append({QByteArray("Accept-Ranges"), QByteArray("bytes")});
    if (ranges && m.hasMatch()) {
        const qint64 from = m.captured(1).toLongLong();
        const qint64 to = m.captured(2).isEmpty() ? all.size() - 1 : std::min<qint64>(m.captured(2).toLongLong(), all.size() - 1);
        r.status = 206;
        r.body = all.mid(from, to - from + 1);
        r.headers.append({QByteArray("Content-Range"),
                          QByteArray("bytes ") + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' + QByteArray::number(all.size())});
    } else {
        r.body = all;
    }
    return r;
}

// ffmpeg writing a live HLS stream (picture and sound) in real time into a folder, ready once it
// has written a few segments.
class LiveWriter {
public:
    explicit LiveWriter(const QString &folder) : m_folder(folder) {
        QDir().mkpath(folder);
        m_process.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                                   "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=f=440", "-t", "300",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "25",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "hls", "-hls_time", "1",
                                   "-hls_list_size", "6", "-hls_flags", "delete_segments", folder + "/live.m3u8"});
    }
    ~LiveWriter() { kill(); }
    bool ready() {
        return m_process.waitForStarted() &&
               spinUntil([&] { return QFile::exists(m_folder + "/live2.ts"); }, std::chrono::seconds(20));
    }
    // As an encoder that dies: the playlist stays as it was, without its end.
    void kill() {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QString m_folder;
    QProcess m_process;
};

// How long the position stood still when `reached` came true, in ms; -1 when it did not within
// the deadline. The stall a reconnect answers is measured from the last move of the picture.
template <typename Position, typename Reached>
qint64 stillUntil(Position position, Reached reached, std::chrono::milliseconds deadline) {
    QElapsedTimer sinceMoved;
    sinceMoved.start();
    auto last = position();
    const bool done = spinUntil([&] {
        if (position() != last) {
            last = position();
            sinceMoved.restart();
        }
        return reached();
    }, deadline);
    return done ? sinceMoved.elapsed() : -1;
}

}  // namespace brevlin::test
