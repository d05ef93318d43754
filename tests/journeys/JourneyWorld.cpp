/*
 * Generates a film, a live stream and a poster once, serves them from one media server, and points
 * a fake panel, playlist and portal at those few files through redirects or direct addresses. The
 * constructor does all of this, so a world is complete before its first phase. runPhase then
 * starts this same test binary again inside its own session and hands it the servers' addresses
 * through environment(). Those addresses are read anew for each phase, so backend() has to be
 * called before the phase that needs the cloud. A running phase can call back into the world
 * through control().
 */
#include "tests/journeys/JourneyWorld.h"

#include "tests/journeys/JourneyCatalog.h"
#include "tests/support/Coro.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>

namespace brevlin::journey {

using test::HttpReply;
using test::HttpRequestSeen;

namespace {

// Runs one ffmpeg job with `dir` as its working directory, so the file names in `args` can be
// relative. A missing ffmpeg, a run of over two minutes and a non-zero exit all give false, with
// whatever ffmpeg wrote to stderr printed. A job still running on return is killed by QProcess's
// destructor.
bool runFfmpeg(const QString &dir, const QStringList &args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A short film with two audio tracks (English, French) and an English subtitle track, and a
// live stream of two-second segments; small frames, so software decoding keeps up on any CI.
bool makeMedia(const QString &dir) {
    QFile subs(dir + "/subs.srt");
    if (!subs.open(QIODevice::WriteOnly)) return false;
    // One cue for each full five seconds, shown for four. For i = 13 the start is 65 s, which
    // gives minute 65 / 60 = 1 and second 5, so 00:01:05 to 00:01:09. The end never spills into
    // the next minute, as the largest start second is 55 and 55 + 4 = 59. The hour is a fixed 00,
    // so this holds for films under an hour.
    for (int i = 0; i < kMovieSeconds / 5; ++i)
        subs.write(QStringLiteral("%1\n00:%2:%3,000 --> 00:%2:%4,000\nLine %1\n\n")
                       .arg(i + 1)
                       .arg(i * 5 / 60, 2, 10, QChar('0'))
                       .arg(i * 5 % 60, 2, 10, QChar('0'))
                       .arg(i * 5 % 60 + 4, 2, 10, QChar('0'))
                       .toUtf8());
    // Closing writes out the buffered cues; ffmpeg reads this file in the next step.
    subs.close();
    const QString seconds = QString::number(kMovieSeconds);
    // The -map order (picture, 440 Hz tone, 660 Hz tone, subtitles) fixes the stream numbers that
    // the language tags refer to, so moving an input also moves its language. At 10 frames a
    // second, -g 10 puts a key frame at least every second, which keeps seeks and resumes close to
    // the wanted second. +faststart moves the index to the front, so playback can begin before the
    // end of the file is fetched.
    if (!runFfmpeg(dir, {"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=" + seconds, "-f", "lavfi", "-i",
                         "sine=frequency=440:duration=" + seconds, "-f", "lavfi", "-i", "sine=frequency=660:duration=" + seconds,
                         "-i", "subs.srt", "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-c:v", "libx264", "-preset",
                         "ultrafast", "-g", "10", "-c:a", "aac", "-b:a", "24k", "-ac", "1", "-c:s", "mov_text",
                         "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=fra", "-metadata:s:s:0",
                         "language=eng", "-movflags", "+faststart", "movie.mp4"}))
        return false;
    // The folder has to exist first: it is the working directory of the next ffmpeg run, which
    // could not start without it.
    QDir(dir).mkpath("live");
    // With 10 frames a second, -g 20 gives a key frame every two seconds, exactly where -hls_time
    // 2 wants to cut, so 120 s become about 60 segments of equal length. livePlaylist relies on
    // both that length and the seg%03d names. The index.m3u8 written here is not what players get,
    // since the media handler answers that path itself.
    return runFfmpeg(dir + "/live", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10:duration=120", "-f", "lavfi", "-i",
                                     "sine=frequency=550:duration=120", "-c:v", "libx264", "-preset", "ultrafast", "-g", "20",
                                     "-c:a", "aac", "-b:a", "24k", "-ac", "1", "-f", "hls", "-hls_time", "2",
                                     "-hls_list_size", "0", "-hls_segment_filename", "seg%03d.ts", "index.m3u8"});
}

// Draws one small picture in memory and returns it as PNG bytes; it stands for every logo, cover
// and screenshot of the sources.
QByteArray poster() {
    QImage image(120, 180, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    painter.fillRect(20, 40, 80, 100, QColor(230, 180, 60));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The live stream as a live server serves it: a window of the newest five segments that moves on
// by one every two seconds, the recorded segments played round and round.
QByteArray livePlaylist(qint64 elapsedMs, int segments) {
    // Starting at + 4 gives a full window from the first request on: at 0 ms it is 0 to 4, and at
    // 5000 ms 5000 / 2000 = 2 makes it 2 to 6. These numbers only grow; the wrap to a real file
    // comes from the modulo below, so `segments` must be at least 1.
    const qint64 newest = elapsedMs / 2000 + 4;
    const qint64 first = newest - 4;
    // The media sequence is the number of the first entry, by which a player recognises the
    // segments it already has when it loads the list again.
    QByteArray out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + "\n";
    for (qint64 i = first; i <= newest; ++i) {
        // With 60 segments, number 60 is seg000 again and its timestamps jump back to the start;
        // the tag tells the player to expect that. Number 0 begins the stream and follows nothing,
        // so it gets none.
        if (i > 0 && i % segments == 0) out += "#EXT-X-DISCONTINUITY\n";
        // Three digits padded with zeros, to match the file names ffmpeg was given: number 67 of
        // 60 segments is seg007.ts.
        out += "#EXTINF:2.000,\n" + QStringLiteral("seg%1.ts\n").arg(i % segments, 3, 10, QChar('0')).toUtf8();
    }
    return out;
}

// Files of the media folder, with byte ranges (players seek with them).
HttpReply mediaFile(const QString &dir, const HttpRequestSeen &request) {
    const QString path = QDir::cleanPath(request.path());
    // cleanPath has already folded what it can, so /live/../movie.mp4 arrives here as /movie.mp4.
    // What still holds two dots in a row is answered like a file that does not exist.
    if (path.contains("..")) return HttpReply::text("no", "text/plain", 404);
    QFile file(dir + path);
    if (!file.open(QIODevice::ReadOnly)) return HttpReply::text("not found", "text/plain", 404);
    // The whole file is read for each request and a range is cut from it afterwards, which is fine
    // for media this small.
    QByteArray body = file.readAll();
    QByteArray type = "application/octet-stream";
    if (path.endsWith(".m3u8")) {
        type = "application/vnd.apple.mpegurl";
    } else if (path.endsWith(".mp4")) {
        type = "video/mp4";
    } else if (path.endsWith(".ts")) {
        type = "video/mp2t";
    }
    // The reply starts with an empty body and is given its bytes last, so the 416 return below
    // sends none.
    HttpReply reply = HttpReply::text({}, type);
    reply.headers.append(std::pair<QByteArray, QByteArray>("Accept-Ranges", "bytes"));
    // Takes a single range with a start, such as bytes=900- or bytes=900-999. Any other form does
    // not match, and the request gets the whole file.
    static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const auto m = range.match(QString::fromLatin1(request.header("Range")));
    if (m.hasMatch()) {
        const qint64 from = m.captured(1).toLongLong();
        // The end is inclusive and cut to the last byte. For a file of 1000 bytes, both 900- and
        // 900-5000 give to = 999, so 999 - 900 + 1 = 100 bytes go out under "bytes 900-999/1000".
        const qint64 to = m.captured(2).isEmpty() ? body.size() - 1 : std::min<qint64>(m.captured(2).toLongLong(), body.size() - 1);
        // A start at or past the end has nothing to send, which is true of any start in an empty
        // file. The 416 carries the real size, so the client can ask again within it.
        if (from >= body.size()) {
            reply.status = 416;
            reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Range", "bytes */" + QByteArray::number(body.size())));
            return reply;
        }
        reply.status = 206;
        reply.headers.append(std::pair<QByteArray, QByteArray>(
            "Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/' + QByteArray::number(body.size())));
        body = body.mid(from, to - from + 1);
    }
    reply.body = body;
    return reply;
}

// Json takes std::string rather than QString; the conversion gives UTF-8.
std::string text(const QString &s) { return s.toStdString(); }

}  // namespace

// Media comes first, as the handlers depend on what was made. If that fails the servers are still
// set up, but ready() stays false and the fixture stops the test there. The handlers hold `this`,
// so they are good only as long as the world lives.
JourneyWorld::JourneyWorld() {
    m_poster = poster();
    const QString dir = m_dir.path();
    m_ready = m_dir.isValid() && makeMedia(dir);
    // Counts what ffmpeg really wrote instead of assuming 60. The minimum of 1 matters when the
    // media could not be made, as livePlaylist divides by this number.
    const int segments = std::max(1, int(QDir(dir + "/live").entryList({"seg*.ts"}, QDir::Files).size()));
    // Started before the handler that reads it, as a QElapsedTimer that was never started has no
    // defined elapsed time.
    m_live.start();
    m_media.setHandler([this, dir, segments](const HttpRequestSeen &r) {
        if (r.path().startsWith("/art/")) return HttpReply::text(m_poster, "image/png");
        // This has to come before mediaFile: ffmpeg left a complete index.m3u8 at the same path,
        // which would be served as a finished recording and not as a moving window. The segments
        // themselves do fall through to mediaFile.
        if (r.path() == "/live/index.m3u8") return HttpReply::text(livePlaylist(m_live.elapsed(), segments), "application/vnd.apple.mpegurl");
        return mediaFile(dir, r);
    });
    m_control.setHandler([this](const HttpRequestSeen &r) { return control(r); });
    servePanel();
    servePlaylist();
    servePortal();
}

JourneyWorld::~JourneyWorld() = default;

// Made on first use, so a journey without a cloud account never has one and environment() then
// passes no backend address. A first call after runPhase has started comes too late for that
// phase.
test::FakeBackend &JourneyWorld::backend() {
    if (!m_backend) {
        m_backend = std::make_unique<test::FakeBackend>();
        // The sign-up phases type an address and a password but no code, so an account must be
        // usable at once.
        m_backend->setAutoConfirmSignUps(true);
    }
    return *m_backend;
}

// Registers the panel's answers once, built from the catalogue's constants that the phases also
// look for. Every film and episode address redirects to the one movie.mp4 and every channel to the
// one live playlist, so ranges and the live window are handled by the media server alone.
void JourneyWorld::servePanel() {
    m_panel = std::make_unique<test::FakePanel>(kPanelUser, kPanelPassword);
    const QString art = m_media.url("/art/").toString();
    const QString media = m_media.url("/").toString();
    // The port is known only once the panel exists, so the account answer is put together after
    // it.
    const int port = m_panel->server().port();
    Json account = {{"user_info",
                     {{"username", text(kPanelUser)},
                      {"password", text(kPanelPassword)},
                      {"auth", 1},
                      {"status", "Active"},
                      {"exp_date", "4102444799"},
                      {"is_trial", "0"},
                      {"active_cons", "0"},
                      {"max_connections", "2"},
                      {"allowed_output_formats", {"m3u8", "ts"}}}},
                    {"server_info",
                     {{"url", "127.0.0.1"},
                      {"port", std::to_string(port)},
                      {"server_protocol", "http"},
                      {"timezone", "UTC"},
                      {"timestamp_now", QDateTime::currentSecsSinceEpoch()}}}};
    m_panel->serveJson("", QByteArray::fromStdString(account.dump()));
    m_panel->serveJson("get_vod_categories", R"([{"category_id":"10","category_name":"Action","parent_id":0},
                                                 {"category_id":"11","category_name":"Drama","parent_id":0}])");
    Json movies = Json::array();
    const QString creds = "/" + kPanelUser + "/" + kPanelPassword + "/";
    // The first kActionMovies films go to category 10, the rest to 11. Each `added` time is a
    // minute older than the one before (film 1 has 1699999940, film 2 has 1699999880), so sorting
    // by newest keeps the films in number order.
    for (int i = 1; i <= kMovieCount; ++i) {
        movies.push_back({{"num", i},
                          {"name", text(movieName(i))},
                          {"stream_type", "movie"},
                          {"stream_id", text(movieId(i))},
                          {"stream_icon", text(art + "movie" + QString::number(i) + ".png")},
                          {"rating", "7.1"},
                          {"added", std::to_string(1700000000 - i * 60)},
                          {"category_id", i <= kActionMovies ? "10" : "11"},
                          {"container_extension", "mp4"}});
        m_panel->servePath("/movie" + creds + movieId(i) + ".mp4", HttpReply::redirect((media + "movie.mp4").toUtf8()));
    }
    m_panel->serveJson("get_vod_streams", QByteArray::fromStdString(movies.dump()));
    m_panel->serveJson("get_vod_info", QByteArray::fromStdString(
                                           Json{{"info", {{"plot", "A film made for the journeys."}, {"duration_secs", kMovieSeconds}}},
                                                {"movie_data", Json::object()}}
                                               .dump()));
    m_panel->serveJson("get_live_categories", R"([{"category_id":"1","category_name":"News","parent_id":0},
                                                  {"category_id":"2","category_name":"Sports","parent_id":0}])");
    Json live = Json::array();
    int id = 100;
    for (const auto &[names, category] : {std::pair{kNewsChannels, "1"}, std::pair{kSportsChannels, "2"}})
        for (const QString &name : names) {
            // Ids run from 101 on without a break across both categories, while `num` counts from
            // 1: the first sports channel continues where news ended. The artwork is named by id,
            // so channel 101 asks for logo101.png.
            ++id;
            live.push_back({{"num", id - 100},
                            {"name", text(name)},
                            {"stream_type", "live"},
                            {"stream_id", id},
                            {"stream_icon", text(art + "logo" + QString::number(id) + ".png")},
                            {"epg_channel_id", ""},
                            {"category_id", category},
                            {"tv_archive", 0}});
            const QByteArray to = (media + "live/index.m3u8").toUtf8();
            for (const QString &path : {creds + QString::number(id), "/live" + creds + QString::number(id) + ".ts",
                                        "/live" + creds + QString::number(id) + ".m3u8"})
                m_panel->servePath(path, HttpReply::redirect(to));
        }
    m_panel->serveJson("get_live_streams", QByteArray::fromStdString(live.dump()));
    m_panel->serveJson("get_series_categories", R"([{"category_id":"20","category_name":"Drama Series","parent_id":0}])");
    m_panel->serveJson("get_series", QByteArray::fromStdString(Json::array({{{"num", 1},
                                                                             {"name", text(kSeriesName)},
                                                                             {"series_id", "7"},
                                                                             {"cover", text(art + "series.png")},
                                                                             {"plot", "Two seasons by the sea."},
                                                                             {"category_id", "20"},
                                                                             {"last_modified", "1700000000"}}})
                                                                    .dump()));
    Json episodes = Json::object();
    Json seasons = Json::array();
    // Two seasons of two episodes is the shape the series journeys walk through: from the last
    // episode of season 1 into season 2, then on to its second. The length given for each episode
    // is that of the shared film, so the end shown is also the real one.
    for (int s = 1; s <= 2; ++s) {
        seasons.push_back({{"season_number", s}, {"name", "Season " + std::to_string(s)}, {"episode_count", "2"}});
        Json list = Json::array();
        for (int e = 1; e <= 2; ++e) {
            list.push_back({{"id", text(episodeId(s, e))},
                            {"episode_num", e},
                            {"title", text(episodeTitle(s, e))},
                            {"container_extension", "mp4"},
                            {"season", s},
                            {"info", {{"duration_secs", kMovieSeconds}, {"movie_image", text(art + "episode.png")}}}});
            m_panel->servePath("/series" + creds + episodeId(s, e) + ".mp4", HttpReply::redirect((media + "movie.mp4").toUtf8()));
        }
        // The episodes are an object keyed by the season number as a string ("1", "2"), not an
        // array.
        episodes[std::to_string(s)] = list;
    }
    m_panel->serveJson("get_series_info",
                       QByteArray::fromStdString(
                           Json{{"seasons", seasons},
                                {"info", {{"name", text(kSeriesName)}, {"cover", text(art + "series.png")}, {"category_id", "20"}}},
                                {"episodes", episodes}}
                               .dump()));
    // The panel's guide answers are empty lists; the programmes a journey checks come from
    // servePlaylist's guide.
    m_panel->serveJson("get_short_epg", R"({"epg_listings":[]})");
    m_panel->serveJson("get_simple_data_table", R"({"epg_listings":[]})");
}

// Both documents are built once as text, so the programme times count from the making of the world
// and not from the request.
void JourneyWorld::servePlaylist() {
    const QString art = m_media.url("/art/").toString();
    const QString media = m_media.url("/").toString();
    const QString guide = m_playlist.url("/guide.xml").toString();
    QByteArray m3u = "#EXTM3U url-tvg=\"" + guide.toUtf8() + "\"\n";
    int n = 0;
    for (const auto &[names, group] : {std::pair{kNewsChannels, "News"}, std::pair{kSportsChannels, "Sports"}})
        for (const QString &name : names) {
            ++n;
            // The first arg fills every %1 with the number; the second fills %2 to %5 in one pass,
            // so a percent sign inside a name or an address is not taken for a marker. Channel 1
            // gets ch1, logo1.png and ?ch=1. The query keeps the channels' addresses different
            // although they all play the same stream.
            m3u += QStringLiteral("#EXTINF:-1 tvg-id=\"ch%1\" tvg-name=\"%2\" tvg-logo=\"%3logo%1.png\" group-title=\"%4\",%2\n%5live/index.m3u8?ch=%1\n")
                       .arg(n)
                       .arg(name, art, QString::fromLatin1(group), media)
                       .toUtf8();
        }
    // The offset is written as a fixed +0000, so the time has to be turned into UTC first.
    const auto stamp = [](const QDateTime &t) { return t.toUTC().toString("yyyyMMddHHmmss").toUtf8() + " +0000"; };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // For a world made at 12:00 the first programme runs from 11:30 to 12:30 and the next from
    // 12:30 to 13:30. Half an hour on each side keeps the first one current while the journey
    // runs.
    const QDateTime start = now.addSecs(-30 * 60), middle = now.addSecs(30 * 60), end = now.addSecs(90 * 60);
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    // Each channel is declared, but only ch1 has programmes. It is the first news channel, the one
    // the guide phase opens.
    for (int i = 1; i <= n; ++i) xml += "<channel id=\"ch" + QByteArray::number(i) + "\"><display-name>Channel</display-name></channel>\n";
    xml += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(middle) + "\" channel=\"ch1\"><title>" +
           kNowProgramme.toUtf8() + "</title></programme>\n";
    xml += "<programme start=\"" + stamp(middle) + "\" stop=\"" + stamp(end) + "\" channel=\"ch1\"><title>" +
           kNextProgramme.toUtf8() + "</title></programme>\n</tv>\n";
    // The texts are captured by value, as the locals are gone when a request comes.
    m_playlist.setHandler([m3u, xml](const HttpRequestSeen &r) {
        if (r.path() == "/playlist.m3u") return HttpReply::text(m3u, "audio/x-mpegurl");
        if (r.path() == "/guide.xml") return HttpReply::text(xml, "application/xml");
        return HttpReply::text("not found", "text/plain", 404);
    });
}

// Fills the fake portal's lists directly. Channels and films share one running id, so no two
// entries have the same id or artwork name.
void JourneyWorld::servePortal() {
    m_portal = std::make_unique<test::FakePortal>();
    const QString art = m_media.url("/art/").toString();
    const QString media = m_media.url("/").toString();
    // The same constant that the portal phase types into the username field; the two have to agree
    // for the portal to know the device.
    m_portal->registeredMac = kPortalMac.toUtf8();
    m_portal->genres = Json::array({{{"id", "1"}, {"title", "News"}}});
    m_portal->vodCategories = Json::array({{{"id", "5"}, {"title", "Films"}}});
    int id = 0;
    for (const QString &name : kPortalChannels) {
        ++id;
        // The `cmd` is a player word, a space and then the address, the form in which such portals
        // name a stream.
        m_portal->channels.push_back({{"id", std::to_string(id)},
                                      {"name", text(name)},
                                      {"number", std::to_string(id)},
                                      {"cmd", text("ffmpeg " + media + "live/index.m3u8")},
                                      {"tv_genre_id", "1"},
                                      {"logo", text(art + "portal" + QString::number(id) + ".png")}});
    }
    for (const QString &name : kPortalMovies) {
        ++id;
        m_portal->movies.push_back({{"id", std::to_string(id)},
                                    {"name", text(name)},
                                    {"cmd", text("ffmpeg " + media + "movie.mp4")},
                                    {"category_id", "5"},
                                    {"screenshot_uri", text(art + "portal" + QString::number(id) + ".png")}});
    }
}

// Answers what a phase asks for while runPhase is still waiting for it.
HttpReply JourneyWorld::control(const HttpRequestSeen &request) {
    // The phase asks again until the answer is not empty, so a code that has not been sent yet
    // needs no error of its own.
    if (request.path() == "/mail") return HttpReply::text(backend().lastEmailedCode(request.query("to")).toUtf8());
    if (request.path() == "/panel/down") {
        m_panel->server().stop();
        return HttpReply::text("down");
    }
    // The phase goes on only with "up", so a panel that cannot come back is seen here and not
    // later as a failed refresh.
    if (request.path() == "/panel/up") return HttpReply::text(m_panel->server().resume() ? "up" : "failed");
    return HttpReply::text("not found", "text/plain", 404);
}

// Each call gives a new folder (home1, home2 and so on) inside the world's temporary directory,
// which is removed with the world. For a restart, pass the same folder to runPhase again; for a
// second device, call this again.
QString JourneyWorld::newHome() {
    const QString home = m_dir.filePath(QStringLiteral("home%1").arg(++m_homes));
    for (const char *sub : {"", "/.local/share", "/.config", "/.cache", "/run"}) QDir().mkpath(home + sub);
    // A runtime directory is expected to be open to its owner only, and programs that use it may
    // refuse or complain otherwise.
    QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return home;
}

// Starts from the caller's environment, so PATH and the like still work, and then puts the home's
// own folders and the world's addresses over it.
QProcessEnvironment JourneyWorld::environment(const QString &home) const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    // The keyring daemon's control socket lives here: a folder of the home's own, so the phase
    // starts a daemon of its own instead of reaching another journey's.
    env.insert("XDG_RUNTIME_DIR", home + "/run");
    env.insert("QT_QPA_PLATFORM", "xcb");  // on the phase's own display
    env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    // The whole program ends with the phase; what it still holds then is not a leak of a test.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS").replace("detect_leaks=1", "detect_leaks=0"));
    // inPhaseProcess() looks for this; without it the phase's test skips itself.
    env.insert("JOURNEY_CHILD", "1");
    env.insert("BREVLIN_TEST_LOG", "1");  // the program's log lines go with the phase's output
    env.insert("JOURNEY_PANEL_URL", m_panel->serverUrl());
    env.insert("JOURNEY_PLAYLIST_URL", m_playlist.url("/playlist.m3u").toString());
    env.insert("JOURNEY_GUIDE_URL", m_playlist.url("/guide.xml").toString());
    env.insert("JOURNEY_PORTAL_URL", m_portal->portalUrl());
    env.insert("JOURNEY_CONTROL_URL", m_control.url("").toString());
    // An address set in the caller's shell would otherwise reach the program in journeys that have
    // no fake backend.
    env.remove("BREVLIN_BACKEND_URL");
    if (m_backend) {
        env.insert("BREVLIN_BACKEND_URL", m_backend->url().toString());
        env.insert("BREVLIN_BACKEND_ANON_KEY", m_backend->anonKey());
    }
    return env;
}

// Blocks until the phase's process ends or `limit` is over. The same `home` may be used by one
// phase after another, but each gets a new bus, keyring daemon and display.
bool JourneyWorld::runPhase(const QString &phase, const QString &home, std::chrono::seconds limit) {
    // Each phase gets a session bus and an unlocked keyring of its own, whose file lives in the
    // home folder, so a restart finds its secrets and another home does not; and a display of its
    // own, so journeys running side by side never take the keyboard focus from each other.
    const QString script = QStringLiteral(
        "eval \"$(printf '\\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)\" || true; "
        "export GNOME_KEYRING_CONTROL; "
        // Until the keyring holds its bus name, a call to it would start a second one through
        // D-Bus activation; until its unlocked login keyring is the default, a write would wait
        // for a prompt. Either waits out the bus's 25 s limit.
        "for i in $(seq 200); do dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break; sleep 0.1; done; "
        "for i in $(seq 200); do dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
        "org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | grep -q collection/ && break; sleep 0.1; done; "
        // A restart's home still holds the number of the last phase's display: it goes before the
        // new server is started, so that the wait below is for that one's number.
        "shown=\"$XDG_RUNTIME_DIR/display\"; rm -f \"$shown\"; "
        "Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>\"$shown\" 2>/dev/null & x=$!; "
        "for i in $(seq 600); do [ -s \"$shown\" ] && break; sleep 0.1; done; "
        "export DISPLAY=\":$(head -n1 \"$shown\")\"; "
        "\"$0\" \"$@\"; rc=$?; kill $x 2>/dev/null; exit $rc");
    QProcess p;
    p.setProcessEnvironment(environment(home));
    p.setProcessChannelMode(QProcess::MergedChannels);
    // After the script, bash takes the first argument as $0 and the rest as "$@", so "$0" "$@"
    // runs this very test binary with a filter for the one phase.
    p.start(QStringLiteral("dbus-run-session"), {"--", "bash", "-c", script, QCoreApplication::applicationFilePath(),
                                                 "--gtest_filter=Phase." + phase});
    // False here also means that dbus-run-session is not installed.
    if (!p.waitForStarted(10000)) return false;
    QByteArray output;
    // Output is collected as it comes and printed only at the end, so that a passing phase can
    // stay quiet.
    QObject::connect(&p, &QProcess::readyRead, [&] { output += p.readAll(); });
    QElapsedTimer timer;
    timer.start();
    // Both readyRead and the change of state arrive through this thread's event loop, so the wait
    // has to keep it running.
    const bool finished = test::spinUntil([&] { return p.state() == QProcess::NotRunning; }, limit);
    // The short wait lets the killed process be collected before `p` goes out of scope. `finished`
    // stays false, so the exit status of a killed run is not looked at.
    if (!finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    // Takes what arrived after the last readyRead, often the lines that say why a phase failed.
    output += p.readAll();
    // An exit code means something only after a normal exit, not after a crash or a kill.
    const bool ended = finished && p.exitStatus() == QProcess::NormalExit;
    const bool passed = ended && p.exitCode() == kPhasePassed;
    const char *outcome = passed ? "passed" : !finished ? "timed out" : ended && p.exitCode() == 0 ? "not run (no such phase)" : "failed";
    std::fprintf(stdout, "---- phase %s: %s after %.1f s\n", qPrintable(phase), outcome, timer.elapsed() / 1000.0);
    if (!passed || qEnvironmentVariableIsSet("JOURNEY_VERBOSE")) {
        // The end of what the phase wrote: its failures and the program's last log lines.
        QList<QByteArray> lines = output.split('\n');
        // Keeps the last 200 lines; of 1000 lines, those from index 800 on.
        if (lines.size() > 200) lines = lines.mid(lines.size() - 200);
        std::fprintf(stdout, "%s\n", lines.join('\n').constData());
    }
    // A stdout that goes to a file or pipe is buffered in blocks; flushing puts this report ahead
    // of whatever the test writes next to stderr.
    std::fflush(stdout);
    return passed;
}

}  // namespace brevlin::journey
