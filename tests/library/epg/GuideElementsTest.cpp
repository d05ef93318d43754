/*
 * Loads now/next lines and programme cards in a QML scene and checks the texts, badges and bars
 * they show. The lines get their data from a NowNextController fed by a fake account and a fake
 * guide; the schedule cards get theirs from a GuideScheduleModel through a Repeater. A gate on the
 * account holds back the first answer, so the scene can be checked before and after data arrives.
 */
#include "app/library/epg/GuideScheduleModel.h"
#include "app/library/epg/NowNextController.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/library/epg/GuideFakes.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LogCapture.h"

#include <QQmlContext>
#include <QDir>
#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;
using namespace std::chrono_literals;

namespace {

// 2024-03-05 10:30:00 UTC.
const DateTime kHalfPastTen = DateTime::fromMicros(1'709'634'600LL * DateTime::kMicrosPerSecond);

EpgProgram at(const char *title, int64_t startMinutes, int64_t endMinutes) {
    return EpgProgram{QString::fromLatin1(title), QStringLiteral("About ") + title, kHalfPastTen.addSeconds(startMinutes * 60),
                      kHalfPastTen.addSeconds(endMinutes * 60)};
}

const char *kLines = R"(
import QtQuick
import Brevlin.Frame
import Brevlin.Guide
Rectangle {
    color: Theme.app.background
    Column {
        x: 16; y: 16; spacing: 16; width: 320
        NowNextLine { objectName: "waiting"; width: 320; streamKey: "1"; epgChannelId: ""; channelName: "One"; fallbackText: "From the list"; controller: nowNext }
        NowNextLine { objectName: "noData"; width: 320; streamKey: "2"; epgChannelId: ""; channelName: "Two"; fallbackText: ""; controller: nowNext }
        NowNextLine { objectName: "running"; width: 320; streamKey: "3"; epgChannelId: ""; channelName: "Three"; fallbackText: ""; controller: nowNext }
        ProgrammeCard { objectName: "onNow"; width: 320; title: "News"; description: "The day's headlines"; timeRange: "10:00 - 11:00"; onNow: true; progress: 0.5 }
        ProgrammeCard { objectName: "next"; width: 320; title: "Weather"; description: ""; timeRange: "11:00 - 11:30"; onNow: false; progress: -1 }
        Repeater { objectName: "schedule"; model: schedule; ProgrammeCard { width: 320 } }
    }
}
)";

}  // namespace

TEST(GuideElements, LinesAndCardsShowTheirProgrammes) {
    test::LogCapture log;
    auto clock = std::make_shared<FakeClock>(kHalfPastTen.toLocal());
    auto guide = std::make_shared<FakeGuide>();
    auto account = std::make_shared<FakeActiveAccount>();
    NowNextController controller{{guide, account, std::make_shared<AppLogger>(), clock}};
    // Must be replaced before the scene loads, because the lines ask as soon as they are shown.
    // FakeActiveAccount copies the gate when called, so a later swap would not reach a call
    // already waiting.
    account->gate = Completion();  // the first line's fetch waits

    GuideScheduleModel schedule;
    // Unsorted input with one ended programme: Old ended at 10:00 and is dropped, and Now, which
    // began at 10:00, is listed before Later.
    schedule.setGuide({at("Later", 30, 60), at("Old", -90, -30), at("Now", -30, 30)}, kHalfPastTen);
    // Declared after the controller and the model, so the scene is destroyed before the objects
    // its bindings point to.
    QmlHarness qml;
    qml.engine().rootContext()->setContextProperty("nowNext", &controller);
    qml.engine().rootContext()->setContextProperty("schedule", &schedule);
    QQuickItem *root = qml.load(QString::fromLatin1(kLines), 352, 700);
    ASSERT_TRUE(root);
    // The lines hold children of the same names, so the line is found first and the search goes on
    // inside it.
    auto title = [&](const char *line) { return child<QQuickItem>(child(root, line), "nowNextTitle"); };
    auto bar = [&](const char *line) { return child<QQuickItem>(child(root, line), "nowNextBar"); };

    EXPECT_EQ(title("waiting")->property("text").toString(), "From the list") << "before the entry exists";
    EXPECT_EQ(title("noData")->property("text").toString(), "");
    EXPECT_EQ(controller.scheduler().backgroundKeys().size(), 2) << "shown lines ask in the background, one runs";

    // The answers are in place before the gate opens. Channel 1 has no entry here and gets the
    // empty default list; 2 is empty as well, but only 1 has a fallback text to show.
    guide->byChannel = {{"2", {}}, {"3", {at("News", -30, 30), at("Weather", 30, 60)}}};
    account->gate.complete();
    qml.settle();
    // The two queued lines are worked off over these steps of the fake clock; settle() lets each
    // round finish before time moves on.
    clock->advance(400ms);
    qml.settle();
    clock->advance(400ms);
    qml.settle();
    ASSERT_EQ(controller.state().entries.size(), 3);

    EXPECT_EQ(title("waiting")->property("text").toString(), "From the list") << "no programme on: the list's title";
    EXPECT_EQ(title("noData")->property("text").toString(), "No programme information");
    EXPECT_TRUE(title("noData")->property("font").value<QFont>().italic());
    EXPECT_FALSE(bar("noData")->isVisible());
    EXPECT_EQ(title("running")->property("text").toString(), "News");
    ASSERT_TRUE(bar("running")->isVisible());
    // News runs from 10:00 to 11:00 and it is 10:30, so half of the 320 px bar is filled.
    EXPECT_NEAR(child<QQuickItem>(bar("running"), "progressValue")->width(), 160, 1);

    EXPECT_TRUE(child(child(root, "onNow"), "nowPlayingBadge")->isVisible());
    EXPECT_TRUE(child(child(root, "onNow"), "programmeProgress")->isVisible());
    EXPECT_FALSE(child(child(root, "next"), "nowPlayingBadge")->isVisible());
    EXPECT_FALSE(child(child(root, "next"), "programmeProgress")->isVisible());
    EXPECT_EQ(child(child(root, "next"), "programmeTime")->property("text").toString(), "11:00 - 11:30");

    auto *repeater = child<QQuickItem>(root, "schedule");
    ASSERT_EQ(repeater->property("count").toInt(), 2) << "the ended programme is not listed";
    QQuickItem *first = nullptr;
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->property("title").toString(), "Now");
    EXPECT_TRUE(first->property("onNow").toBool());
    EXPECT_DOUBLE_EQ(first->property("progress").toDouble(), 0.5);

    // The picture is saved but not compared with another, so only a failed write can fail here.
    const QImage shot = qml.grab();
    const QString out = QDir(qEnvironmentVariable("BREVLIN_BUILD_DIR", QDir::tempPath())).filePath("guide-elements.png");
    EXPECT_TRUE(shot.save(out));
}
