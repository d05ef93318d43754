// The player screen as a user sees it: the route's page in a window under Xvfb, real libmpv
// drawing generated media served on 127.0.0.1 (two audio tracks, a subtitle track, a second
// episode, an audio-only file, addresses that fail). Each step keeps a screenshot in the test's
// output folder (BREVLIN_SCREENSHOT_DIR, else the build folder's player_screens).
#include "app/core/FlavorConfig.h"
#include "app/core/Localization.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/shell/LocaleRebuildScope.h"
#include "app/player/engine/MpvEngine.h"
#include "app/player/engine/MpvVideoItem.h"
#include "app/frame/router/RouteOverlay.h"
#include "app/player/page/PlayerHost.h"
#include "app/player/page/PlayerRegistrations.h"
#include "app/boxstore/storage/BoxValueCodec.h"
#include "app/boxstore/storage/PreferenceStore.h"
#include "app/boxstore/storage/GuestDataService.h"
#include "app/Registrations.h"
#include "app/browse/ContentDetailScreen.h"
#include "app/browse/PlayerPanels.h"
#include "app/collections/CollectionRegistrations.h"
#include "app/core/seams/PlaybackAccess.h"
#include "app/library/accounts/AccountUseCases.h"
#include "app/library/accounts/AccountsRepository.h"
#include "app/library/catalog/CatalogUseCases.h"
#include "app/library/catalog/ContentRepository.h"
#include "app/library/epg/GuidePipeline.h"
#include "tests/support/Coro.h"
#include "tests/player/MediaServer.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Requirement.h"
#include "tests/player/PlaybackTime.h"
#include "tests/player/RouteWindow.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpRequestSeen;
using test::LocalHttpServer;
using test::spin;
using test::spinUntil;

using test::ffmpeg;
using test::serveFile;

class PlayerScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        useOpenGlForVideo();
        dir = new QTemporaryDir;
        const QString d = dir->path();
        QFile srt(d + "/ep1.srt");
        srt.open(QIODevice::WriteOnly);
        QByteArray cues;
        for (int i = 0; i < 160; ++i)
            cues += QByteArray::number(i + 1) + "\n" + QString("00:%1:%2,000 --> 00:%1:%3,800\n").arg(i * 2 / 60, 2, 10, QChar('0'))
                .arg(i * 2 % 60, 2, 10, QChar('0')).arg(i * 2 % 60 + 1, 2, 10, QChar('0')).toUtf8() +
                "<img src=\"http://127.0.0.1:1/x.png\"> Hello from the stream\n\n";
        srt.write(cues);
        srt.close();
        // A side panel as the browse screens draw one: it takes the pointer over its whole area.
        QFile panel(d + "/SidePanel.qml");
        panel.open(QIODevice::WriteOnly);
        panel.write(R"(
import QtQuick
Rectangle {
    id: root
    objectName: "testSidePanel"
    property var items: []
    property int currentIndex: 0
    property int seasonChoice: -1
    property string title
    property string subtitle
    property string categoryName
    signal selected(int index)
    signal seasonPicked(int season)
    color: Qt.rgba(0.07, 0.07, 0.08, 0.94)
    MouseArea { anchors.fill: parent }
    Column {
        x: 16; y: 16; spacing: 12
        Repeater {
            model: root.items
            Text { required property var modelData; text: modelData.title; color: "white"; font.pixelSize: 18 }
        }
    }
}
)");
        panel.close();
        ok = ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=10", "-f", "lavfi", "-i", "sine=f=440", "-f", "lavfi", "-i",
                     "sine=f=660", "-i", d + "/ep1.srt", "-t", "320", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s",
                     "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=ger", "-metadata:s:s:0", "language=eng",
                     "-c:v", "libx264", "-preset", "ultrafast", "-g", "20", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "32k",
                     "-c:s", "srt", d + "/ep1.mkv"}) &&
             ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10", "-f", "lavfi", "-i", "sine=f=330", "-t", "20",
                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", d + "/ep2.mkv"}) &&
             ffmpeg({"-f", "lavfi", "-i", "sine=f=500", "-t", "30", "-c:a", "aac", d + "/radio.m4a"}) &&
             // An mp4 with its index at the end, which needs a seek back to its first picture.
             ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=10", "-t", "10", "-c:v", "libx264", "-preset",
                     "ultrafast", "-pix_fmt", "yuv420p", d + "/indexlast.mp4"}) &&
             // A live channel whose server ends the stream after a few seconds.
             ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=10", "-f", "lavfi", "-i", "sine=f=550", "-t", "4",
                     "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "mpegts", d + "/short.ts"});
        // The panel's addresses of the program's own stream links (an Xtream account "u", "p"):
        // series episodes 11 and 12, movie 21 and channel 31.
        const std::pair<const char *, const char *> addresses[] = {
            {"/series/u/p/11.mkv", "/ep1.mkv"}, {"/series/u/p/12.mkv", "/ep2.mkv"}, {"/movie/u/p/21.mp4", "/ep1.mkv"}, {"/u/p/31", "/ep1.mkv"}};
        for (const auto &[at, file] : addresses) {
            QDir().mkpath(QFileInfo(d + at).path());
            ok = ok && QFile::link(d + file, d + at);
        }
        QFile limit(d + "/DeviceLimit.qml");
        limit.open(QIODevice::WriteOnly);
        limit.write("import Brevlin.Frame\nControllerScreen { objectName: \"deviceLimitScreen\" }\n");
        limit.close();
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override {
        ASSERT_TRUE(ok) << "ffmpeg could not make the test media";
        // The picture needs a real display (Xvfb); the offscreen platform draws no OpenGL items.
        BREVLIN_REQUIRE(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X display");
        FlavorConfig::initialize();
        shots = qEnvironmentVariable("BREVLIN_SCREENSHOT_DIR",
                                     qEnvironmentVariable("BREVLIN_BUILD_DIR", QDir::tempPath()) + "/player_screens");
        QDir().mkpath(shots);
        server = std::make_unique<LocalHttpServer>([](const HttpRequestSeen &r) { return serveFile(dir->path(), r); });
        translations = test::usEnglish(qEnvironmentVariable("BREVLIN_SOURCE_DIR"));
        engine = test::programQml();
        scope = std::make_unique<LocaleRebuildScope>(*translations, *engine);
        router = std::make_shared<AppRouter>(logger);
        router->buildRouteTable();
        // The app's mini player over every route, as the player's registrations give it; the
        // route's pages come from the test unless the fixture takes the program's own.
        fillRegistry();
        registerPlayerScreens(registry, *router);
        host = registry.resolve<PlayerHost>();
        // Pages over a scripted engine unless the fixture takes the program's own builder.
        if (!programRoute())
            router->bindScreen(routes::player, {QUrl("qrc:/qt/qml/Brevlin/Player/qml/PlayerScreen.qml"),
                                                [this]() -> std::shared_ptr<ScreenController> {
                                                    if (auto back = host->takeExpanding()) return back;
                                                    return makePage();
                                                }});
        QString error;
        window = test::openRouteWindow(*engine, *router, *dialogs, *toasts, *registry.resolve<RouteOverlay>(), error);
        ASSERT_TRUE(window) << error.toStdString();
        spin(200ms);
    }
    void TearDown() override {
        if (!host) return;  // skipped before anything was made
        test::runTask(host->releaseActivePlayer());
        while (router->depth() > 0 && router->popIfPossible()) spin(100ms);
        window.reset();
        spin(300ms);
    }

    virtual bool programRoute() const { return false; }
    virtual void fillRegistry() {}

    std::shared_ptr<ScreenController> makePage() {
        PlayerPageDeps d;
        d.logger = logger;
        d.router = router;
        d.host = host;
        d.createSession = [tr = translations]() -> PlayerSession {
            auto made = MpvEngine::create();
            if (!made) return {};
            std::shared_ptr<MpvEngine> e(std::move(made).value().release());
            const Localizer localize = [tr](const QString &k, const QVariantMap &) { return tr->text(k); };
            auto c = std::make_shared<PlayerController>(PlayerControllerDeps{
                .engine = e, .localize = [localize](const QString &k) { return localize(k, {}); }, .deviceLanguage = "en"});
            return {c, e, e.get()};
        };
        d.activeAccount = []() -> QCoro::Task<std::optional<IptvAccount>> {
            IptvAccount a;
            a.id = QStringLiteral("acc");
            co_return a;
        };
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server->port());
        d.streamLink = [base](StreamLinkRequest r) -> QCoro::Task<Result<StreamLink>> {
            StreamLink l;
            l.url = r.streamId.startsWith("http") ? r.streamId : base + r.streamId;
            co_return Result<StreamLink>::success(l);
        };
        d.subtitles = std::make_shared<SubtitleOverlayController>(nullptr, nullptr);
        if (withSidePanel) d.sidePanel = [](StreamType) { return QUrl::fromLocalFile(dir->path() + "/SidePanel.qml"); };
        d.settings = settings;
        d.toasts = toasts;
        d.dialogs = dialogs;
        d.localize = [tr = translations](const QString &k, const QVariantMap &a) {
            std::unordered_map<QString, QString> args;
            for (auto it = a.begin(); it != a.end(); ++it) args.emplace(it.key(), it.value().toString());
            return tr->text(k, args);
        };
        auto p = std::make_shared<PlayerPage>(std::move(d));
        page = p.get();
        return p;
    }

    void push(PlayerPageParams params, bool withController = true) {
        // Just after a page leaves, the router takes no push for a moment (a double tap's second
        // push is dropped); a user's next tap comes after it.
        ASSERT_TRUE(spinUntil([&] { return router->isReady(); }, 5s));
        router->pushNamed(routes::player, std::move(params));
        ASSERT_TRUE(spinUntil([&] { return shownPage() && (!withController || shownPage()->playerController()); }, 10s));
        page = shownPage();
    }
    // The page of the player screen on top, whoever built it.
    PlayerPage *shownPage() const {
        QQuickItem *frame = find("playerFrame");
        return frame ? qobject_cast<PlayerPage *>(frame->property("player").value<QObject *>()) : nullptr;
    }
    void shot(const char *name) {
        spin(400ms);
        const QImage image = window->grabWindow();
        EXPECT_TRUE(image.save(shots + "/" + name + ".png")) << name;
    }
    // The share of points in a 16 x 16 grid over this part of the window that are not near black:
    // the test pattern lights nearly all of them, a view without its picture none.
    double litShare(QRectF part) {
        spin(400ms);
        const QImage image = window->grabWindow();
        const qreal dpr = image.devicePixelRatio();
        int lit = 0;
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                const QPointF p(part.left() + part.width() * (i + 0.5) / 16, part.top() + part.height() * (j + 0.5) / 16);
                if (qGray(image.pixel((p * dpr).toPoint())) > 40) ++lit;
            }
        return lit / 256.0;
    }
    // The colour bars of the first episode's picture keep their own colours, over whatever the
    // window drew before them: a blue bar and the white column right of the circle, below the
    // top scrim (a sheet's scrim only darkens them a little).
    bool showsTrueColours() {
        const QImage image = window->grabWindow();
        const qreal dpr = image.devicePixelRatio();
        const QRgb blue = image.pixel((QPointF(560, 200) * dpr).toPoint()), white = image.pixel((QPointF(1200, 200) * dpr).toPoint());
        const bool ok = qBlue(blue) > 150 && qRed(blue) < 60 && qGreen(blue) < 60 && qRed(white) > 150 && qGreen(white) > 150 &&
                        qBlue(white) > 150 && std::abs(qRed(white) - qBlue(white)) < 40;
        if (!ok) ADD_FAILURE() << "blue bar " << std::hex << blue << ", white column " << white;
        return ok;
    }
    const PlayerState &state() const { return page->playerController()->state(); }
    QVariantMap topDialog() const { return dialogs->dialogs().isEmpty() ? QVariantMap() : dialogs->dialogs().back().toMap(); }
    void pick(int row) {
        dialogs->close(topDialog()["id"].toInt(), row);
        spin(200ms);
    }
    static QQuickItem *findIn(QQuickItem *item, const QString &name) {
        if (item->objectName() == name) return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name)) return found;
        return nullptr;
    }
    QQuickItem *find(const char *name) const { return findIn(window->contentItem(), QString::fromLatin1(name)); }
    static void findAllIn(QQuickItem *item, const QString &name, QList<QQuickItem *> &out) {
        if (item->objectName() == name && item->isVisible()) out.append(item);
        for (QQuickItem *child : item->childItems()) findAllIn(child, name, out);
    }
    QList<QQuickItem *> findAll(const char *name) const {
        QList<QQuickItem *> out;
        findAllIn(window->contentItem(), QString::fromLatin1(name), out);
        return out;
    }
    // A click as the user makes it: at the middle of the item, through the window.
    void click(QQuickItem *item, QPointF at = {-1, -1}) {
        ASSERT_NE(item, nullptr);
        const QPointF local = at.x() < 0 ? QPointF(item->width() / 2, item->height() / 2) : at;
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, item->mapToScene(local).toPoint());
        spin(400ms);
    }
    void click(const char *name) { click(find(name)); }
    void key(Qt::Key k) {
        QTest::keyClick(window.get(), k);
        spin(100ms);
    }
    // The rows of the open sheet, top to bottom.
    QList<QQuickItem *> sheetRows() const {
        auto rows = findAll("sheetRow");
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
        return rows;
    }

    static PlayerPageParams episodes() {
        PlayerPageParams p;
        p.contentType = StreamType::series;
        p.title = QStringLiteral("Test Pattern");
        p.seriesId = QStringLiteral("s1");
        p.items = {PlaybackItem{.id = "ep1.mkv", .title = "Colour bars", .containerExtension = "mkv", .season = 1, .episode = 1}.toVariantMap(),
                   PlaybackItem{.id = "ep2.mkv", .title = "Moving shapes", .containerExtension = "mkv", .season = 1, .episode = 2}.toVariantMap()};
        return p;
    }

    static inline QTemporaryDir *dir = nullptr;
    static inline bool ok = false;
    QString shots;
    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::unique_ptr<LocalHttpServer> server;
    std::shared_ptr<Translations> translations;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<LocaleRebuildScope> scope;
    std::shared_ptr<AppRouter> router;
    ServiceLocator registry;
    std::shared_ptr<PlayerHost> host;
    std::shared_ptr<DialogPresenter> dialogs = std::make_shared<DialogPresenter>();
    std::shared_ptr<ToastHost> toasts = std::make_shared<ToastHost>();
    std::shared_ptr<PlayerSettingsHolder> settings = std::make_shared<PlayerSettingsHolder>(nullptr, nullptr);
    std::unique_ptr<QQuickWindow> window;
    QPointer<PlayerPage> page;
    bool withSidePanel = false;
};

TEST_F(PlayerScreenTest, AnEpisodeWithTwoAudioTracksAndSubtitlesPlaysAndIsDriven) {
    push(episodes());
    shot("01_opening");
    ASSERT_TRUE(spinUntil([&] { return state().playing && !state().buffering && state().position > kSec; }, 60s));
    EXPECT_EQ(state().duration / kSec, 320);
    EXPECT_EQ(state().tracks.audio.size(), 4u);  // auto, no and the two tracks
    shot("02_playing_with_controls");
    EXPECT_TRUE(showsTrueColours());
    EXPECT_EQ(test::runTask(page->playerController()->engine()->readProperty("current-vo")), QStringLiteral("libmpv"));

    // Subtitles: the sheet, then the stream's own track drawn by the player as plain text.
    page->openSubtitleMenu();
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    shot("03_subtitle_sheet");
    pick(1);
    ASSERT_TRUE(spinUntil([&] { return page->streamSubtitleText().contains("Hello from the stream"); }, 10s));
    // Drawn as plain text: markup in a cue is never interpreted (nor fetched).
    ASSERT_NE(find("subtitleText"), nullptr);
    EXPECT_EQ(find("subtitleText")->property("textFormat").toInt(), int(Qt::PlainText));
    shot("04_subtitle_cue");

    // Audio: the second track.
    page->openAudioMenu();
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    shot("05_audio_sheet");
    pick(1);
    ASSERT_TRUE(spinUntil([&] { return state().track.audio.language == QStringLiteral("ger"); }, 10s));

    // Settings: speed 2x, then the subtitle size sheet and the stream information.
    page->openSettingsMenu();
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    shot("06_settings_sheet");
    // Its accent-coloured row is the last text drawn: the picture under the sheet keeps its colours.
    EXPECT_TRUE(showsTrueColours());
    pick(0);
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    shot("07_speed_sheet");
    pick(5);
    ASSERT_TRUE(spinUntil([&] { return state().speed == 2.0; }));
    page->openSettingsMenu();
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    pick(2);
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    shot("08_subtitle_size_sheet");
    pick(3);
    EXPECT_EQ(settings->current().subtitleScale, 1.5);
    page->openSettingsMenu();
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    pick(5);
    spin(1500ms);
    shot("09_stream_info");
    dialogs->back();
    spin(200ms);

    // Seeking and volume from the keys; the seek flash.
    const int64_t before = state().position;
    page->seekForward();
    ASSERT_TRUE(spinUntil([&] { return state().position >= before + 14 * kSec; }, 10s));
    shot("10_seek_flash");
    page->volumeDown();
    page->volumeDown();
    EXPECT_EQ(state().volume, 90);

    // The controls hide on a tap and come back on the next.
    page->tap();
    ASSERT_TRUE(spinUntil([&] { return !state().controlsVisible; }));
    shot("11_controls_hidden");
    EXPECT_EQ(find("controlsLoader")->property("active").toBool(), false);
    page->tap();
    EXPECT_TRUE(state().controlsVisible);

    // Up next: the card in the last minute, then the second episode.
    page->scrubTo(270);
    page->commitScrub();
    ASSERT_TRUE(spinUntil([&] { return page->upNextStage() == "compact"; }, 15s));
    shot("12_up_next_card");
    page->scrubTo(316);
    page->commitScrub();
    ASSERT_TRUE(spinUntil([&] { return page->upNextStage() == "countdown"; }, 15s));
    shot("13_up_next_countdown");
    ASSERT_TRUE(spinUntil([&] { return page->currentIndex() == 1 && state().playing && state().position > kSec; }, 60s));
    EXPECT_EQ(page->episodeText(), QString::fromUtf8("S1E2 \u00B7 Moving shapes"));
    shot("14_second_episode");
}

// The episode as a user plays it, with the keys and the pointer only: the picture fills the
// window; the keys seek, change the volume and pause; the controls hide by themselves and on a
// click and come back; the menu row's sheets switch the audio, the subtitles, the speed and the
// subtitle size, and the keys still work after each sheet; the seek bar moves near the end,
// where the up-next card offers the second episode, and a click on it plays that.
TEST_F(PlayerScreenTest, AUserPlaysAnEpisodeWithTheKeysAndThePointer) {
    push(episodes());
    ASSERT_TRUE(spinUntil([&] { return state().playing && !state().buffering && state().position > kSec; }, 60s));
    QQuickItem *surface = find("videoSurface");
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(QSizeF(surface->width(), surface->height()), QSizeF(1280, 720));
    EXPECT_EQ(surface->mapToScene({}), QPointF(0, 0));

    // Keys.
    int64_t before = state().position;
    key(Qt::Key_Right);
    ASSERT_TRUE(spinUntil([&] { return state().position >= before + 14 * kSec; }, 10s));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(state().volume, 90);
    key(Qt::Key_M);
    EXPECT_EQ(state().volume, 0);
    key(Qt::Key_M);
    EXPECT_EQ(state().volume, 90);
    key(Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return !state().playing; }, 5s));
    shot("50_paused_by_space");
    key(Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return state().playing; }, 5s));

    // The volume control: its slider slides out under the pointer; a click on it sets the volume,
    // the button mutes and brings it back.
    QQuickItem *mute = find("muteButton");
    ASSERT_NE(mute, nullptr);
    QTest::mouseMove(window.get(), mute->mapToScene(QPointF(mute->width() / 2, mute->height() / 2)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return find("volumeSliderBox")->width() == 96; }, 2s));
    QQuickItem *volume = find("volumeSlider");
    click(volume, {volume->width() * 0.3, volume->height() / 2});
    EXPECT_NEAR(state().volume, 30, 8);
    const int chosen = state().volume;
    click(mute);
    EXPECT_EQ(state().volume, 0);
    click(mute);
    EXPECT_EQ(state().volume, chosen);

    // The controls: away after 10 s of playing, back on a click on the picture, away on the next.
    ASSERT_TRUE(spinUntil([&] { return !state().controlsVisible; }, 15s));
    shot("51_controls_hidden_by_themselves");
    click(surface, {200, 400});
    ASSERT_TRUE(spinUntil([&] { return state().controlsVisible; }, 2s));
    click(surface, {200, 400});
    ASSERT_TRUE(spinUntil([&] { return !state().controlsVisible; }, 2s));
    click(surface, {200, 400});
    ASSERT_TRUE(spinUntil([&] { return state().controlsVisible; }, 2s));

    // Each sheet from its button; after it closes the keys reach the player again.
    auto keysStillWork = [&] {
        const int volume = state().volume;
        key(Qt::Key_Up);
        EXPECT_EQ(state().volume, std::min(100, volume + 5)) << "the keys no longer reach the player";
    };
    click("audioButton");
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    ASSERT_EQ(sheetRows().size(), 2);
    shot("52_audio_sheet_by_click");
    click(sheetRows()[1]);
    ASSERT_TRUE(spinUntil([&] { return state().track.audio.language == QStringLiteral("ger"); }, 10s));
    EXPECT_EQ(dialogs->openCount(), 0);
    keysStillWork();

    click("subtitlesButton");
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    ASSERT_GE(sheetRows().size(), 2);
    click(sheetRows()[0]);  // off
    ASSERT_TRUE(spinUntil([&] { return state().track.subtitle.id == QStringLiteral("no"); }, 10s));
    keysStillWork();

    click("settingsButton");
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    click(sheetRows()[0]);  // speed
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1 && sheetRows().size() == 6; }));
    click(sheetRows()[4]);  // 1.5x
    ASSERT_TRUE(spinUntil([&] { return state().speed == 1.5; }));
    keysStillWork();
    click("settingsButton");
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    click(sheetRows()[2]);  // subtitle size
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1 && sheetRows().size() == 4; }));
    shot("53_subtitle_size_sheet_by_click");
    click(sheetRows()[2]);  // large
    EXPECT_EQ(settings->current().subtitleScale, 1.25);
    keysStillWork();

    // The seek bar: a click at 85 % of it, then the up-next card, then the second episode.
    QQuickItem *slider = find("seekSlider");
    ASSERT_NE(slider, nullptr);
    click(slider, {slider->width() * 0.85, slider->height() / 2});
    ASSERT_TRUE(spinUntil([&] { return state().position >= 260 * kSec; }, 10s)) << state().position;
    ASSERT_TRUE(spinUntil([&] { return page->upNextStage() == "compact"; }, 15s));
    shot("54_up_next_card_after_the_seek_bar");
    click("upNextCard");
    ASSERT_TRUE(spinUntil([&] { return page->currentIndex() == 1 && state().playing && state().position > kSec; }, 60s));
    EXPECT_EQ(page->episodeText(), QString::fromUtf8("S1E2 \u00B7 Moving shapes"));
    shot("55_second_episode_by_click");
}

static QRectF sceneRect(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The play list's panel opens beside the picture: the button that opened it closes it again, and
// neither the menu row nor the seek bar nor the transport row lies under it.
TEST_F(PlayerScreenTest, TheSidePanelLeavesTheControlsThatCloseItFree) {
    withSidePanel = true;
    push(episodes());
    ASSERT_TRUE(spinUntil([&] { return state().playing && !state().buffering && state().position > kSec; }, 60s));
    click("panelButton");
    ASSERT_TRUE(page->panelOpen());
    ASSERT_NE(find("testSidePanel"), nullptr);
    const QRectF panel = sceneRect(find("testSidePanel"));
    EXPECT_EQ(panel.right(), 1280);
    for (const char *name : {"panelButton", "settingsButton", "fullscreenButton", "seekBar", "durationText", "playPauseButton"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(find(name), nullptr);
        EXPECT_FALSE(sceneRect(find(name)).intersects(panel));
    }
    shot("15_side_panel_open");
    click("panelButton");
    EXPECT_FALSE(page->panelOpen());
    EXPECT_EQ(find("testSidePanel"), nullptr);
    EXPECT_EQ(find("playerLayers")->width(), 1280);
}

TEST_F(PlayerScreenTest, AnUnreachableStreamRetriesThenShowsTheErrorViewWithRetry) {
    PlayerPageParams p;
    p.contentType = StreamType::live;
    p.title = QStringLiteral("News 24");
    p.items = {PlaybackItem{.id = "http://127.0.0.1:9/live.ts", .title = "News 24"}.toVariantMap(),
               PlaybackItem{.id = "ep2.mkv", .title = "Shapes TV"}.toVariantMap()};
    push(p);
    // A closed port: the attempts fail fast, each shown as "Retrying n of m" while it runs.
    ASSERT_TRUE(spinUntil([&] { return state().retryAttempt >= 1 || !state().errorMessage.isEmpty(); }, 60s));
    if (state().retryAttempt >= 1) {
        EXPECT_EQ(find("reconnectText")->property("text").toString(),
                  QStringLiteral("Retrying %1 of %2").arg(state().retryAttempt).arg(state().retryTotal));
    }
    shot("20_retrying");
    ASSERT_TRUE(spinUntil([&] { return !state().errorMessage.isEmpty(); }, 120s));
    EXPECT_TRUE(find("nextChannelButton")->isVisible());
    // Retry and next channel side by side, as the window has room for both.
    EXPECT_EQ(find("retryButton")->mapToScene({}).y(), find("nextChannelButton")->mapToScene({}).y());
    shot("21_error_view");
    // Retry starts the plan again, which fails again.
    bool reopened = false;
    const auto watch = QObject::connect(page, &PlayerPage::stateChanged, [&] { reopened |= state().errorMessage.isEmpty(); });
    click("retryButton");
    QObject::disconnect(watch);
    EXPECT_TRUE(reopened);
    ASSERT_TRUE(spinUntil([&] { return !state().errorMessage.isEmpty(); }, 120s));
    click("nextChannelButton");
    ASSERT_TRUE(spinUntil([&] { return state().playing && state().errorMessage.isEmpty(); }, 30s));
    EXPECT_TRUE(page->hasLastChannel());
    shot("22_next_channel_live");
}

TEST_F(PlayerScreenTest, ALiveStreamThatEndsReconnects) {
    PlayerPageParams p;
    p.contentType = StreamType::live;
    p.title = QStringLiteral("Short News");
    p.items = {PlaybackItem{.id = "short.ts", .title = "Short News"}.toVariantMap()};
    push(p);
    ASSERT_TRUE(spinUntil([&] { return state().playing && !state().buffering; }, 30s));
    page->tap();  // the controls away, so the notice is seen over the last picture
    ASSERT_TRUE(spinUntil([&] { return state().reconnecting; }, 30s));
    EXPECT_EQ(find("reconnectText")->property("text").toString(), QString::fromUtf8("Reconnecting\u2026"));
    EXPECT_TRUE(find("reconnectText")->isVisible());
    shot("23_reconnecting");
    // The reopened stream plays again.
    ASSERT_TRUE(spinUntil([&] { return !state().reconnecting && state().playing && !state().buffering; }, 30s));
    EXPECT_TRUE(state().errorMessage.isEmpty());
}

// The encoder of a live HLS channel stops while its server stays up: the picture freezes over the
// spinner, and the reconnect with its notice comes 15 s after the last picture.
TEST_F(PlayerScreenTest, ALiveChannelWhoseEncoderStopsReconnectsFifteenSecondsAfterItFroze) {
    test::LiveWriter writer(dir->path() + "/dead");
    ASSERT_TRUE(writer.ready());
    PlayerPageParams p;
    p.contentType = StreamType::live;
    p.title = QStringLiteral("Dead Air");
    p.items = {PlaybackItem{.id = "dead/live.m3u8", .title = "Dead Air"}.toVariantMap()};
    push(p);
    ASSERT_TRUE(spinUntil([&] { return state().playing && !state().buffering && state().position > 2 * kSec; }, 30s));
    writer.kill();
    const qint64 frozen = test::stillUntil([&] { return state().position; }, [&] { return state().reconnecting; }, 60s);
    ASSERT_GE(frozen, 0) << "the stall went unnoticed";
    EXPECT_LE(frozen, 17'000) << "the picture stood still that long before the reconnect";
    EXPECT_TRUE(find("reconnectText")->isVisible());
}

// A server without byte ranges (as python's http.server) hands out a live channel that libmpv
// cannot read past its index: each open ends at once. The player reconnects, and after the fifth
// reconnect shows the error view with retry, instead of sitting on its controls.
TEST_F(PlayerScreenTest, ALiveFileThatCannotBeReadOnReconnectsThenShowsTheErrorView) {
    server->setHandler([](const HttpRequestSeen &r) { return serveFile(dir->path(), r, false); });
    PlayerPageParams p;
    p.contentType = StreamType::live;
    p.title = QStringLiteral("Index Last");
    p.items = {PlaybackItem{.id = "indexlast.mp4", .title = "Index Last"}.toVariantMap()};
    push(p);
    ASSERT_TRUE(spinUntil([&] { return state().reconnecting; }, 20s)) << "the end of the stream went unnoticed";
    shot("24_reconnecting_after_the_end");
    ASSERT_TRUE(spinUntil([&] { return !state().errorMessage.isEmpty(); }, 60s));
    EXPECT_EQ(state().errorMessage, translations->text("player_error_stream_lost"));
    EXPECT_TRUE(find("errorView")->isVisible());
    EXPECT_TRUE(find("retryButton")->isVisible());
    EXPECT_FALSE(find("layerStack")->isVisible());
    shot("25_stream_lost_error_view");
}

TEST_F(PlayerScreenTest, TheMiniPlayerRestsInTheCornerAndExpandsBackIntoTheSamePage) {
    router->replaceAll(routes::home, true);  // a page under the player to go back to
    spin(300ms);
    push(episodes());
    ASSERT_TRUE(spinUntil([&] { return state().playing && !state().buffering && state().position > kSec; }, 60s));
    EXPECT_EQ(find("miniPlayerLoader")->property("active").toBool(), false);  // nothing made while none is held
    PlayerController *controller = page->playerController();
    page->minimise(QRectF(0, 0, 1280, 720));
    ASSERT_TRUE(spinUntil([&] { return find("miniPlayer") != nullptr && router->currentRouteName() != routes::player; }));
    QQuickItem *mini = find("miniPlayer");
    const QRectF rest = host->restingRect(QSizeF(1280, 720));
    // It grows out of the page's video into its corner.
    EXPECT_TRUE(spinUntil([&] { return QRectF(mini->x(), mini->y(), mini->width(), mini->height()) == rest; }, 5s));
    EXPECT_EQ(rest.size(), QSizeF(320, 180));
    EXPECT_EQ(page->playerController(), controller);
    spin(1s);
    EXPECT_TRUE(state().playing);  // plays on in the corner
    shot("40_mini_player");
    EXPECT_GT(litShare(rest), 0.5) << "the mini player shows no picture";

    // A drag released left of the middle snaps to the left edge and stays there.
    const QPoint from = mini->mapToScene(QPointF(mini->width() / 2, mini->height() * 0.75)).toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(window.get(), from - QPoint(step * 80, 0), 10);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, from - QPoint(800, 0));
    spin(200ms);
    EXPECT_EQ(find("miniPlayer")->x(), 12);
    shot("41_mini_player_dragged");

    // A tap expands it: the same page and controller, still playing.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, find("miniPlayer")->mapToScene(QPointF(100, 150)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return router->currentRouteName() == routes::player && find("miniPlayer") == nullptr; }));
    EXPECT_EQ(page->playerController(), controller);
    EXPECT_FALSE(page->isMinimised());
    spin(1s);
    EXPECT_TRUE(state().playing);
    shot("42_expanded_again");
    EXPECT_GT(litShare(QRectF(0, 0, 1280, 720)), 0.5) << "the expanded page shows no picture";

    // In a 1000 x 600 window, minimised without a start rectangle, it stands at once where the
    // user left it: on the left, at the bottom of its area, 300 x 168.75.
    window->resize(1000, 600);
    spin(300ms);
    page->minimise();
    ASSERT_TRUE(spinUntil([&] { return find("miniPlayer") != nullptr && router->currentRouteName() != routes::player; }));
    mini = find("miniPlayer");
    EXPECT_EQ(QRectF(mini->x(), mini->y(), mini->width(), mini->height()), QRectF(12, 355.25, 300, 168.75));
    EXPECT_GT(litShare(QRectF(12, 355.25, 300, 168.75)), 0.5) << "the mini player shows no picture the second time";
    shot("43_mini_player_small_window");

    // Its close button stops the page and lets the player go; the mini player is gone.
    QQuickItem *close = find("miniClose");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return host->minimisedPage() == nullptr && find("miniPlayer") == nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return page.isNull() || page->playerController() == nullptr; }));
    EXPECT_EQ(router->currentRouteName(), routes::home);
    shot("44_mini_player_closed");
}

TEST_F(PlayerScreenTest, ATallWindowWithTheSplitShowsTheListPanelUnderTheVideo) {
    push(episodes());
    ASSERT_TRUE(spinUntil([&] { return state().playing && !state().buffering; }, 60s));
    QQmlComponent component(engine.get());
    component.setData(R"(
import QtQuick
import Brevlin.Player
PlayerFrame {
    width: 600; height: 720
    splitAllowed: true
    listSectionLabel: "Season 1"
    listPanelContent: Component {
        Rectangle { objectName: "panelContent"; color: "#334"; implicitHeight: 40 }
    }
}
)", QUrl(QStringLiteral("qrc:/player_screen_test/Split.qml")));
    std::unique_ptr<QQuickItem> frame(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{"player", QVariant::fromValue(static_cast<QObject *>(page.data()))}})));
    ASSERT_TRUE(frame) << component.errorString().toStdString();
    frame->setParentItem(window->contentItem());
    frame->setZ(10);
    spin(300ms);
    QQuickItem *video = findIn(frame.get(), "videoArea");
    EXPECT_EQ(video->height(), 337.5);
    ASSERT_NE(findIn(frame.get(), "panelContent"), nullptr);
    EXPECT_GT(findIn(frame.get(), "panelContent")->mapToItem(frame.get(), QPointF()).y(), 337.5);
    EXPECT_EQ(findIn(frame.get(), "listTitle")->property("text").toString(), "Test Pattern");
    shot("43_split_list_panel");
}

TEST_F(PlayerScreenTest, AStreamWithoutPictureShowsTheAudioOnlyView) {
    PlayerPageParams p;
    p.contentType = StreamType::live;
    p.title = QStringLiteral("Sine FM");
    p.items = {PlaybackItem{.id = "radio.m4a", .title = "Sine FM"}.toVariantMap()};
    push(p);
    ASSERT_TRUE(spinUntil([&] { return state().audioOnly; }, 30s));
    shot("30_audio_only");
}

// The player route as the program builds it: its own route builder over the program's use cases
// (accounts, stream links of an Xtream account served here), the stored player settings, the
// side panels of the browse screens and, where a test adds it, the device-limit gate.
class ProgramPlayerScreenTest : public PlayerScreenTest {
protected:
    // The accounts the repository reads: the one panel account.
    class OneAccount final : public GuestAccounts {
    public:
        explicit OneAccount(IptvAccount a) : m_account(std::move(a)) {}
        QCoro::Task<Result<bool>> isGuestMode() override { co_return Result<bool>::success(true); }
        QCoro::Task<Result<AccountList>> loadAccounts() override { co_return Result<AccountList>::success({m_account}); }
        QCoro::Task<Result<IptvAccount>> saveAccount(IptvAccount a) override { co_return Result<IptvAccount>::success(a); }
        QCoro::Task<Result<IptvAccount>> selectAccount(QString) override { co_return Result<IptvAccount>::success(m_account); }
        QCoro::Task<Result<Unit>> deleteAccount(QString) override { co_return resultSuccess(); }

    private:
        IptvAccount m_account;
    };
    class ScriptedGate final : public PlaybackAccessGate {
    public:
        QCoro::Task<Result<std::optional<PlaybackVerdict>>> reportPlaying() override {
            ++reports;
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));  // the backend's round trip
            co_return Result<std::optional<PlaybackVerdict>>::success(PlaybackVerdict{blocked});
        }
        bool deviceLimitEnabled() const override { return true; }
        bool blocked = false;
        int reports = 0;
    };

    bool programRoute() const override { return true; }
    void fillRegistry() override {
        auto appLogger = std::make_shared<AppLogger>();
        registry.registerInstance<AppLogger>(appLogger);
        registry.registerInstance<ToastHost>(toasts);
        registry.registerInstance<DialogPresenter>(dialogs);
        registry.registerInstance<Translations>(translations);
        auto storage = std::make_shared<MemoryProtectedStorage>();
        boxes = std::make_shared<BoxStorageService>(storage, std::make_shared<tarn::BoxRegistry>(), appLogger,
                                                    [path = boxFolder.path()] { return std::optional(path); });
        registry.registerInstance<BoxStorageService>(boxes);
        storedSettings = std::make_shared<PreferenceStore<PlayerSettings>>(PlayerSettings::kBoxName, boxes, registry);
        registry.registerInstance<PreferenceStore<PlayerSettings>>(storedSettings);
        registerJsonFactory<PlayerSettings>(registry, PlayerSettings::fromJson);
        guests = std::make_shared<GuestDataService>(std::make_shared<GuestStore>(storage, systemClock()), appLogger, [] { return false; });
        registry.registerInstance<GuestDataService>(guests);
        IptvAccount account;
        account.id = QStringLiteral("acc");
        account.name = QStringLiteral("Panel");
        account.lastUsedAt = DateTime::now();
        account.credentials = AccountCredentials{"u", "p", QStringLiteral("http://127.0.0.1:%1").arg(server->port()),
                                                 AccountSourceType::xtream};
        auto accounts = std::make_shared<AccountsRepository>(nullptr, nullptr, std::make_shared<OneAccount>(account), appLogger,
                                                             [] { return std::optional<QString>(); });
        registry.registerInstance<LoadActiveAccount>(std::make_shared<LoadActiveAccount>(accounts, appLogger));
        ContentRepository::Services content;
        content.logger = appLogger;
        registry.registerInstance<GetStreamSource>(
            std::make_shared<GetStreamSource>(std::make_shared<ContentRepository>(content), appLogger));
        registry.registerInstance<PlayerSidePanels>(std::make_shared<PlayerSidePanels>(PlayerSidePanels{playerPanelSource}));
        router->bindScreen(routes::deviceLimit, {QUrl::fromLocalFile(dir->path() + "/DeviceLimit.qml"),
                                                 [this] { return std::make_shared<ScreenController>(logger, router); }});
    }

    static PlayerPageParams movie() {
        PlayerPageParams p;
        p.contentType = StreamType::movie;
        p.items = {PlaybackItem{.id = "21", .title = "Test Pattern", .containerExtension = "mp4"}.toVariantMap()};
        return p;
    }
    static PlayerPageParams twoEpisodes() {
        PlayerPageParams p = episodes();
        p.items = {PlaybackItem{.id = "11", .title = "Colour bars", .containerExtension = "mkv", .season = 1, .episode = 1}.toVariantMap(),
                   PlaybackItem{.id = "12", .title = "Moving shapes", .containerExtension = "mkv", .season = 2, .episode = 1}.toVariantMap()};
        return p;
    }
    static PlayerPageParams channel() {
        PlayerPageParams p;
        p.contentType = StreamType::live;
        p.items = {PlaybackItem{.id = "31", .title = "Test Channel"}.toVariantMap()};
        return p;
    }
    ::testing::AssertionResult playsFor(std::chrono::milliseconds limit = 60s) {
        if (spinUntil([&] { return page && (!page->errorMessage().isEmpty() || (page->playerController() && state().playing &&
                                                                                 !state().buffering && state().position > kSec)); },
                      limit) &&
            page->errorMessage().isEmpty())
            return ::testing::AssertionSuccess();
        QStringList asked;
        for (const auto &r : server->requests()) asked << r.path();
        return ::testing::AssertionFailure() << "not playing; error \"" << (page ? page->errorMessage().toStdString() : "no page")
                                             << "\", asked: " << asked.join(' ').toStdString();
    }
    QTemporaryDir boxFolder;
    std::shared_ptr<BoxStorageService> boxes;
    std::shared_ptr<PreferenceStore<PlayerSettings>> storedSettings;
    std::shared_ptr<GuestDataService> guests;
};

// Full screen is the window's own: the button enters it, Escape leaves it before it leaves the
// player, and leaving the player in full screen gives the window back as the player found it.
TEST_F(ProgramPlayerScreenTest, FullScreenIsTheWindowsAndEndsWithThePlayer) {
    router->replaceAll(routes::deviceLimit, true);  // any page under the player
    spin(300ms);
    push(movie());
    ASSERT_TRUE(playsFor());
    ASSERT_EQ(window->visibility(), QWindow::Windowed);
    click("fullscreenButton");
    ASSERT_TRUE(spinUntil([&] { return window->visibility() == QWindow::FullScreen && page->fullscreen(); }, 5s));
    shot("50_full_screen");
    key(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return window->visibility() == QWindow::Windowed && !page->fullscreen(); }, 5s));
    EXPECT_EQ(router->currentRouteName(), routes::player) << "the first Escape only leaves full screen";
    page->tap();
    spin(300ms);
    if (!page->controlsVisible()) page->tap();
    click("fullscreenButton");
    ASSERT_TRUE(spinUntil([&] { return window->visibility() == QWindow::FullScreen; }, 5s));
    page->leave();
    ASSERT_TRUE(spinUntil([&] { return router->currentRouteName() == routes::deviceLimit; }, 5s));
    EXPECT_TRUE(spinUntil([&] { return window->visibility() == QWindow::Windowed; }, 5s)) << "the page under the player is not full screen";
}

// The desktop player shows no list panel: a series' episodes are reached with the next button,
// which plays the next one at once.
TEST_F(ProgramPlayerScreenTest, TheDesktopOffersNoListPanelAndItsNextButtonPlaysTheNextEpisode) {
    router->replaceAll(routes::deviceLimit, true);  // any page under the player
    spin(300ms);
    push(twoEpisodes());
    ASSERT_TRUE(playsFor());
    EXPECT_FALSE(page->offersPlayList());
    QQuickItem *button = find("panelButton");
    EXPECT_TRUE(!button || !button->isVisible()) << "the desktop offers a play list";
    page->togglePanel();
    EXPECT_FALSE(page->panelOpen());
    EXPECT_EQ(find("sidePanel") ? find("sidePanel")->property("status").toInt() : 0, 0) << "a panel was loaded";
    if (!page->controlsVisible()) page->tap();
    ASSERT_NE(find("nextButton"), nullptr);
    ASSERT_TRUE(find("nextButton")->isEnabled());
    click("nextButton");
    EXPECT_TRUE(spinUntil([&] { return page->currentIndex() == 1; }, 5s)) << "the next button did nothing";
}

// On a TV the play list is offered only for a list longer than the item playing, and opens the
// browse screens' own panel, whose pick plays that item.
TEST_F(ProgramPlayerScreenTest, TheTvPlayListOpensTheRealPanelOnlyForMoreThanOneItem) {
    FlavorConfig::TEST_initialize(Platform::tv);
    router->replaceAll(routes::deviceLimit, true);  // any page under the player
    spin(300ms);
    push(movie());
    ASSERT_TRUE(playsFor());
    ASSERT_NE(find("panelButton"), nullptr);
    EXPECT_FALSE(find("panelButton")->isVisible()) << "a one-item list has nothing to pick";
    page->leave();
    ASSERT_TRUE(spinUntil([&] { return find("playerFrame") == nullptr; }, 5s));

    push(twoEpisodes());
    ASSERT_TRUE(playsFor());
    ASSERT_TRUE(find("panelButton")->isVisible());
    click("panelButton");
    ASSERT_TRUE(page->panelOpen());
    QQuickItem *panel = find("sidePanel");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(spinUntil([&] { return panel->property("status").toInt() == 1; }, 5s)) << "the panel did not load";
    const auto tiles = findAll("episodeTile");
    ASSERT_FALSE(tiles.isEmpty());
    shot("51_play_list_panel");
    ASSERT_NE(find("season2"), nullptr);
    click("season2");
    ASSERT_TRUE(spinUntil([&] { return page->panelSeason() == 2; }));
    click(findAll("episodeTile").front());
    ASSERT_TRUE(spinUntil([&] { return page->currentIndex() == 1; }, 5s));
    EXPECT_EQ(page->panelSeason(), -1) << "the panel follows the playing item again";
}

// Minimising the window pauses the player; showing it again does not start it by itself.
TEST_F(ProgramPlayerScreenTest, AMinimisedWindowPausesThePlayer) {
    push(movie());
    ASSERT_TRUE(playsFor());
    window->showMinimized();
    ASSERT_TRUE(spinUntil([&] { return !state().playing; }, 5s));
    window->showNormal();
    spin(1500ms);
    EXPECT_FALSE(state().playing);
}

// The fit the user chose last time applies at the first playback of a run, although the stored
// settings arrive after the page has started.
TEST_F(ProgramPlayerScreenTest, TheStoredFitAppliesAtTheFirstPlayback) {
    PlayerSettings stored;
    stored.aspect = QStringLiteral("fill");
    test::runTask(storedSettings->save(stored));
    push(movie());
    ASSERT_TRUE(playsFor());
    EXPECT_EQ(state().fit, VideoFit::fill);
    EXPECT_EQ(test::runTask(page->playerController()->engine()->readProperty("keepaspect")), QStringLiteral("no"));
}

// The device limit of a signed-in user keeps the player from starting and leaves for the
// device-limit screen; a guest is not held to it.
TEST_F(ProgramPlayerScreenTest, TheDeviceLimitStopsASignedInUserButNotAGuest) {
    auto gate = std::make_shared<ScriptedGate>();
    gate->blocked = true;
    registry.registerInstance<PlaybackAccessGate>(gate);
    router->pushNamed(routes::player, channel());
    ASSERT_TRUE(spinUntil([&] { return find("deviceLimitScreen") != nullptr; }, 15s));
    EXPECT_EQ(router->currentRouteName(), routes::deviceLimit);
    EXPECT_EQ(gate->reports, 1);

    test::runTask(guests->startSession());
    push(channel());
    ASSERT_TRUE(playsFor());
    EXPECT_EQ(gate->reports, 1) << "a guest sends no device report";
    EXPECT_FALSE(state().deviceBlocked);
}

// The subtitle sync sheet leaves the picture as bright as it was; a long error text scrolls so
// that its buttons stay within reach.
TEST_F(ProgramPlayerScreenTest, TheSyncSheetKeepsThePictureAndALongErrorScrolls) {
    push(movie());
    ASSERT_TRUE(playsFor());
    page->tap();
    ASSERT_TRUE(spinUntil([&] { return !state().controlsVisible; }));
    const double before = litShare(QRectF(0, 0, 1280, 300));
    test::runTask([](PlayerPage *p) -> QCoro::Task<void> { p->showSubtitleSync(); co_return; }(page));
    ASSERT_TRUE(spinUntil([&] { return dialogs->openCount() == 1; }));
    ASSERT_NE(find("dialogBarrier"), nullptr);
    EXPECT_EQ(find("dialogBarrier")->property("color").value<QColor>().alpha(), 0);
    EXPECT_NEAR(litShare(QRectF(0, 0, 1280, 300)), before, 0.1);
    shot("52_sync_sheet");
    dialogs->back();
    spin(300ms);

    QStringList lines;
    for (int i = 0; i < 80; ++i) lines << QStringLiteral("The stream could not be opened, line %1.").arg(i + 1);
    page->playerController()->failWithMessage(lines.join('\n'));
    ASSERT_TRUE(spinUntil([&] { return find("errorScroll") && find("errorScroll")->isVisible(); }));
    spin(300ms);
    QQuickItem *scroll = find("errorScroll");
    ASSERT_GT(scroll->property("contentHeight").toReal(), scroll->height());
    scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
    spin(300ms);
    EXPECT_TRUE(QRectF(0, 0, 1280, 720).contains(sceneRect(find("retryButton")))) << "the retry button scrolls into the window";
    shot("53_long_error_scrolled");
}

// The detail screen as the program builds its route lets a player held in the mini player go
// before it opens the player route, so the held stream has stopped when the new page comes.
TEST_F(ProgramPlayerScreenTest, TheDetailLetsTheHeldPlayerGoBeforeItOpensAnother) {
    if (!registry.isRegistered<AppRouter>()) registry.registerInstance<AppRouter>(router);
    registerCollectionServices(registry, {});
    registry.registerInstance<EpgForChannel>(std::make_shared<EpgForChannel>(
        [](AccountCredentials, EpgChannelRef) -> QCoro::Task<Result<EpgData>> { co_return Result<EpgData>::failure(Failure{"no guide"}); },
        registry.resolve<AppLogger>()));
    registerContentDetailScreen(registry);
    router->replaceAll(routes::deviceLimit, true);  // any page under the player
    spin(300ms);
    push(movie());
    ASSERT_TRUE(playsFor());
    const QPointer<PlayerPage> held = page;
    page->minimise();
    ASSERT_TRUE(spinUntil([&] { return host->minimisedPage() != nullptr && router->currentRouteName() != routes::player; }));

    LiveStream tv;
    tv.streamId = QStringLiteral("31");
    tv.name = QStringLiteral("Test Channel");
    ASSERT_TRUE(spinUntil([&] { return router->isReady(); }, 5s));
    router->pushNamed(routes::contentDetail, ContentDetailParams{QVariant::fromValue(tv), StreamType::live});
    ASSERT_TRUE(spinUntil([&] { return router->currentRouteName() == routes::contentDetail && find("miniPlayer"); }, 5s));
    auto *detail = qobject_cast<ContentDetailScreen *>(router->stack().back()->controller());
    ASSERT_NE(detail, nullptr);
    shot("54_detail_over_the_mini_player");
    std::optional<bool> heldAtPush;
    QObject::connect(router.get(), &AppRouter::pagePushed, window.get(), [&](RoutePage *pushed) {
        if (pushed->name() == routes::player) heldAtPush = host->minimisedPage() != nullptr;
    });
    detail->playFromDetail();
    ASSERT_TRUE(spinUntil([&] { return shownPage() && shownPage() != held.data(); }, 10s));
    ASSERT_TRUE(heldAtPush.has_value());
    EXPECT_FALSE(*heldAtPush) << "the player route came while the mini player still held its page";
    EXPECT_TRUE(held.isNull() || held->playerController() == nullptr);
    EXPECT_EQ(find("miniPlayer"), nullptr);
    page = shownPage();
    EXPECT_TRUE(playsFor());
}

}  // namespace
}  // namespace brevlin
