// The video item draws the engine's picture into a Qt Quick window on OpenGL (Mesa's software
// renderer under Xvfb): a frame of a known picture reaches the window, the right way up; it is
// drawn into the window's own pass where nothing blends it, and into a texture where something
// does, in its place either way, over what lies under it and under what lies over it; a picture
// that does not change is not drawn again; the picture follows the engine's views as they come
// and go in one window and move to another, with one render context at a time that the last view
// frees.
#include "app/player/engine/MpvEngine.h"
#include "app/player/engine/MpvRenderShare.h"
#include "app/player/engine/MpvVideoItem.h"
#include "tests/player/MediaServer.h"
#include "tests/support/Coro.h"
#include "tests/support/LocalHttpServer.h"

#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QSGSimpleRectNode>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpRequestSeen;
using test::spinUntil;

bool reddish(QRgb c) { return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80; }
bool bluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80; }
bool greenish(QRgb c) { return qGreen(c) > 180 && qRed(c) < 80 && qBlue(c) < 80; }
bool greyish(QRgb c) { return std::abs(qRed(c) - 128) < 20 && std::abs(qGreen(c) - 128) < 20 && std::abs(qBlue(c) - 128) < 20; }

// An opaque rectangle of one colour, as a page's surface or a control draws one.
class Fill : public QQuickItem {
public:
    Fill(QQuickItem *parent, QColor color, QRectF at) : QQuickItem(parent), m_color(color) {
        setFlag(ItemHasContents);
        setPosition(at.topLeft());
        setSize(at.size());
    }
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override {
        auto *node = old ? static_cast<QSGSimpleRectNode *>(old) : new QSGSimpleRectNode;
        node->setRect(boundingRect());
        node->setColor(m_color);
        return node;
    }

private:
    QColor m_color;
};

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

// A playing engine over a long red-over-blue picture, and windows that show it.
class MpvVideoViews : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=320x240:r=10:d=60,drawbox=x=0:y=120:w=320:h=120:color=blue:t=fill",
                                  "-f", "lavfi", "-i", "sine=f=440:d=60", "-c:v", "libx264", "-preset", "ultrafast", "-g", "10",
                                  "-pix_fmt", "yuv420p", "-c:a", "aac", dir.path() + "/halves.mp4"}));
        server = std::make_unique<test::LocalHttpServer>([this](const HttpRequestSeen &r) { return test::serveFile(dir.path(), r); });
        auto made = MpvEngine::create();
        ASSERT_TRUE(made.isSuccess()) << made.failure().message.toStdString();
        engine = std::move(made).value();
        ASSERT_TRUE(test::runTask(engine->setProperty("ao", EngineValue(QString("null")))).isSuccess());
        core = engine->core();
        useOpenGlForVideo();
    }
    void TearDown() override {
        if (engine) engine->dispose();
        test::spin(50ms);
    }

    std::unique_ptr<QQuickWindow> window() {
        auto w = std::make_unique<QQuickWindow>();
        w->resize(320, 240);
        w->show();
        return w;
    }
    std::unique_ptr<MpvVideoItem> view(QQuickWindow &w) {
        auto item = std::make_unique<MpvVideoItem>(w.contentItem());
        item->setSize(QSizeF(320, 240));
        item->setEngine(engine.get());
        return item;
    }
    // The picture reaches this window, upright.
    static bool shows(QQuickWindow &w) {
        QImage shot;
        const bool drawn = spinUntil(
            [&] {
                shot = w.grabWindow();
                return !shot.isNull() && reddish(shot.pixel(160, 40)) && bluish(shot.pixel(160, 200));
            },
            15s);
        if (!drawn) ADD_FAILURE() << "top pixel " << std::hex << (shot.isNull() ? 0u : shot.pixel(160, 40));
        return drawn;
    }
    bool play() {
        return spinUntil([&] { return test::runTask(engine->readProperty("vo")).value_or("") == "libmpv"; }, 15s) &&
               test::runTask(engine->open(server->url("/halves.mp4").toString(), {})).isSuccess() &&
               test::runTask(engine->play()).isSuccess();
    }
    MpvRenderShare &share() { return core->renderShare(); }

    QTemporaryDir dir;
    std::unique_ptr<test::LocalHttpServer> server;
    std::unique_ptr<MpvEngine> engine;
    std::shared_ptr<MpvCore> core;
};

TEST_F(MpvVideoViews, TheViewsOfOneWindowShareTheContextAndTheLastOneFreesIt) {
    auto w = window();
    auto first = view(*w);
    ASSERT_TRUE(play());
    ASSERT_TRUE(shows(*w));
    // A second view (the mini player taking over from the page) draws at once, from the same
    // context, and keeps drawing when the first goes.
    auto second = view(*w);
    second->setZ(1);
    ASSERT_TRUE(shows(*w));
    first.reset();
    test::spin(300ms);
    ASSERT_TRUE(shows(*w));
    EXPECT_EQ(share().TEST_created(), 1);
    second.reset();
    ASSERT_TRUE(spinUntil([&] { return !share().TEST_live(); }, 5s)) << "the last view left its context";

    // A view that comes after all have gone makes a context again and gets the picture back.
    auto third = view(*w);
    EXPECT_TRUE(shows(*w));
    EXPECT_EQ(share().TEST_created(), 2);
}

// Under the view a grey surface fills the window, as the page's and the app's backgrounds do;
// over it a green control covers the top-right corner. Wherever the picture is drawn, it shows
// in the view's rectangle over the surface and under the control.
TEST_F(MpvVideoViews, ThePictureIsDrawnIntoTheWindowWhereNothingBlendsItAndIntoATextureElsewhere) {
    struct Case {
        const char *name;
        std::function<void(MpvVideoItem &)> place;
        bool intoWindow;
        int top, bottom;  // rows inside the picture's red and blue halves
        int uncovered;    // a row the view leaves to the grey surface, or -1
    };
    const Case cases[] = {
        {"filling the window", [](MpvVideoItem &) {}, true, 40, 200, -1},
        {"against the bottom edge, shorter", [](MpvVideoItem &v) {
             v.setY(40);
             v.setHeight(200);
         }, true, 80, 200, 20},
        {"away from the bottom edge", [](MpvVideoItem &v) { v.setHeight(200); }, false, 40, 160, 220},
        {"fading", [](MpvVideoItem &v) { v.setOpacity(0.99); }, false, 40, 200, -1},
        {"inside a layer", [](MpvVideoItem &v) { v.setWindowPass(false); }, false, 40, 200, -1},
    };
    auto w = window();
    Fill under(w->contentItem(), QColor(128, 128, 128), QRectF(0, 0, 320, 240));
    auto item = view(*w);
    Fill over(w->contentItem(), Qt::green, QRectF(280, 0, 40, 30));
    ASSERT_TRUE(play());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        item->setY(0);
        item->setSize(QSizeF(320, 240));
        item->setOpacity(1);
        item->setWindowPass(true);
        c.place(*item);
        QImage shot;
        const bool shown = spinUntil(
            [&] {
                shot = w->grabWindow();
                return !shot.isNull() && reddish(shot.pixel(160, c.top)) && bluish(shot.pixel(160, c.bottom)) &&
                       item->drawsIntoWindow() == c.intoWindow;
            },
            10s);
        EXPECT_TRUE(shown) << "into the window " << item->drawsIntoWindow() << ", pixels " << std::hex
                           << shot.pixel(160, c.top) << " " << shot.pixel(160, c.bottom);
        EXPECT_TRUE(greenish(shot.pixel(300, 10))) << std::hex << shot.pixel(300, 10);
        if (c.uncovered >= 0) {
            EXPECT_TRUE(greyish(shot.pixel(160, c.uncovered))) << std::hex << shot.pixel(160, c.uncovered);
        }
    }
}

// A paused picture changes nothing: the window is not drawn again for it.
TEST_F(MpvVideoViews, APausedPictureIsNotDrawnAgain) {
    auto w = window();
    auto item = view(*w);
    ASSERT_TRUE(play());
    ASSERT_TRUE(shows(*w));
    ASSERT_TRUE(test::runTask(engine->pause()).isSuccess());
    test::spin(500ms);
    int frames = 0;
    QObject::connect(w.get(), &QQuickWindow::frameSwapped, w.get(), [&] { ++frames; });
    test::spin(1500ms);
    EXPECT_LE(frames, 1);
    ASSERT_TRUE(test::runTask(engine->play()).isSuccess());
    EXPECT_TRUE(spinUntil([&] { return frames >= 5; }, 5s)) << "a playing picture is drawn again";
}

TEST_F(MpvVideoViews, AViewMovedToAnotherWindowTakesThePictureWithIt) {
    auto w1 = window();
    auto item = view(*w1);
    ASSERT_TRUE(play());
    ASSERT_TRUE(shows(*w1));
    auto w2 = window();
    item->setParentItem(w2->contentItem());
    EXPECT_TRUE(shows(*w2));
    // A view of the second window waits while the first window's view holds the context.
    item->setParentItem(w1->contentItem());
    ASSERT_TRUE(shows(*w1));
    auto other = view(*w2);
    test::spin(1s);
    EXPECT_FALSE(reddish(w2->grabWindow().pixel(160, 40)));
    item.reset();
    EXPECT_TRUE(shows(*w2));
}

}  // namespace
}  // namespace brevlin
