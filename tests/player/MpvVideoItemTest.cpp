// The video item draws the engine's picture into a Qt Quick window on OpenGL (Mesa's software
// renderer under Xvfb): a frame of a known picture reaches the window, the right way up.
#include "app/player/engine/MpvEngine.h"
#include "app/player/engine/MpvVideoItem.h"
#include "tests/support/Coro.h"
#include "tests/support/LocalHttpServer.h"

#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpRequestSeen;
using test::spinUntil;

bool reddish(QRgb c) { return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80; }
bool bluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80; }

TEST(MpvVideoItem, DrawsTheEnginesFrameUpright) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/halves.mp4";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=red:s=320x240:r=25:d=6,drawbox=x=0:y=120:w=320:h=120:color=blue:t=fill", "-c:v",
                            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    QFile media(file);
    ASSERT_TRUE(media.open(QIODevice::ReadOnly));
    const QByteArray bytes = media.readAll();
    test::LocalHttpServer server([&](const HttpRequestSeen &) { return HttpReply::text(bytes, "video/mp4"); });

    auto made = MpvEngine::create();
    ASSERT_TRUE(made.isSuccess()) << made.failure().message.toStdString();
    std::unique_ptr<MpvEngine> engine = std::move(made).value();
    ASSERT_TRUE(test::runTask(engine->setProperty("ao", EngineValue(QString("null")))).isSuccess());

    useOpenGlForVideo();
    {
        QQuickWindow window;
        window.resize(320, 240);
        MpvVideoItem item(window.contentItem());
        item.setSize(QSizeF(320, 240));
        item.setEngine(engine.get());
        window.show();
        // The view switches the engine's output on once its render context exists.
        ASSERT_TRUE(spinUntil([&] { return test::runTask(engine->readProperty("vo")).value_or("") == "libmpv"; }, 15s));
        ASSERT_TRUE(test::runTask(engine->open(server.url("/halves.mp4").toString(), {})).isSuccess());

        QImage shot;
        const bool drawn = spinUntil(
            [&] {
                shot = window.grabWindow();
                return !shot.isNull() && reddish(shot.pixel(160, 40));
            },
            20s);
        ASSERT_TRUE(drawn) << "top pixel " << std::hex << (shot.isNull() ? 0u : shot.pixel(160, 40));
        EXPECT_TRUE(bluish(shot.pixel(160, 200))) << std::hex << shot.pixel(160, 200);
        shot.save(qEnvironmentVariable("BREVLIN_BUILD_DIR", dir.path()) + "/player_video_item.png");
    }
    engine->dispose();
    test::spin(50ms);
}

}  // namespace
}  // namespace brevlin
