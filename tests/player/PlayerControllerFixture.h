/*
 * Runs a PlayerController without media or real time, by giving it fakes that record what it asks
 * of them. make() builds fresh fakes and a controller over them, and SetUp() does so once before
 * each test. A test then calls start(), publishes engine events, moves the fake clock with
 * advance() and reads the recorded opens, seeks, saves and events. Work resumes through the Qt
 * event loop, so settle() has to run between a cause and the check of its effect.
 */
#pragma once
// The controller over a scripted engine and a fake clock, shared by the tests of its parts.
#include "app/player/PlayerController.h"
#include "tests/player/FakePlaybackBackend.h"
#include "tests/support/FakeClock.h"
#include "tests/player/PlaybackTime.h"
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace brevlin {
namespace {

using test::FakeClock;
using test::FakePlaybackBackend;
using namespace std::chrono_literals;

class RecordingAnalytics final : public AnalyticsService {
public:
    QCoro::Task<void> logEvent(QString name, Json params) override {
        events.push_back({name, params});
        co_return;
    }
    std::vector<std::pair<QString, Json>> events;
    std::vector<Json> named(const QString &n) const {
        std::vector<Json> out;
        for (const auto &[name, p] : events)
            if (name == n) out.push_back(p);
        return out;
    }
};

class RecordingProgress final : public WatchProgressSink {
public:
    // Keeps the position and the id and drops the rest. The position is in whole seconds, unlike
    // the engine's microseconds: a position of 3 * kSec is saved as 3.
    QCoro::Task<void> saveProgress(int pos, QString id, StreamType type, std::optional<int>, std::optional<QString>) override {
        saves.push_back({pos, id});
        co_return;
    }
    std::vector<std::pair<int, QString>> saves;
};

// One object serves as both reader and writer, so a choice the controller saves can be loaded
// again. The two call() overloads differ only in the extra TrackChoice argument.
class MemoryTrackChoices final : public TrackChoiceReader, public TrackChoiceWriter {
public:
    QCoro::Task<Result<std::optional<TrackChoice>>> call(QString key) override {
        if (gate) {
            // Copied into the coroutine, so clearing or replacing the member during the wait does
            // not disturb it. `stored` is read after the gate opens and therefore shows changes
            // made in the meantime.
            const Completion g = *gate;
            co_await g;
        }
        // An unknown key is a success holding nullopt, not a failure.
        co_return Result<std::optional<TrackChoice>>::success(stored.contains(key) ? std::optional(stored.value(key)) : std::nullopt);
    }
    QCoro::Task<Result<bool>> call(QString key, TrackChoice c) override {
        stored.insert(key, c);
        co_return Result<bool>::success(true);
    }
    QMap<QString, TrackChoice> stored;
    std::optional<Completion> gate;  // when set, loads wait for it
};

// A null title or language becomes nullopt, while an empty string stays a present but empty value.
// The attribute silences the warning in test sources that include this header without calling the
// function.
[[maybe_unused]] MediaTrack track(const char *id, const char *lang, const char *title = nullptr) {
    return MediaTrack{QString::fromUtf8(id), title ? std::optional(QString::fromUtf8(title)) : std::nullopt,
                      lang ? std::optional(QString::fromUtf8(lang)) : std::nullopt};
}

// A heartbeat that answers "blocked" once its gate opens.
class GatedHeartbeat final : public ReportPlaybackHeartbeat, public DeviceAccessController, public FeatureFlagSource {
public:
    QCoro::Task<Result<std::optional<PlaybackAccess>>> call() override {
        const Completion g = gate;
        co_await g;
        co_return Result<std::optional<PlaybackAccess>>::success(PlaybackAccess{DeviceAccessResult{DeviceAccessStatus::blocked}});
    }
    // Counted, so that a test can show that a verdict arriving after the controller's end was not
    // applied.
    void applyVerdict(DeviceAccessResult) override { ++verdicts; }
    bool isEnabled(const QString &) const override { return true; }
    Completion gate;
    int verdicts = 0;
};

class PlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }
    // One object fills three roles: heartbeat, device access and flags. By default all three are
    // null. Calling this again in a test replaces the fakes, so earlier recordings are gone.
    void make(std::shared_ptr<GatedHeartbeat> heartbeat = nullptr) {
        engine = std::make_shared<FakePlaybackBackend>();
        clock = std::make_shared<FakeClock>();
        analytics = std::make_shared<RecordingAnalytics>();
        progress = std::make_shared<RecordingProgress>();
        choices = std::make_shared<MemoryTrackChoices>();
        controller = std::make_unique<PlayerController>(PlayerControllerDeps{
            .engine = engine,
            .clock = clock,
            .analytics = analytics,
            .continueWatching = progress,
            .loadTrackChoice = choices,
            .saveTrackChoice = choices,
            .heartbeat = heartbeat,
            .deviceAccess = heartbeat,
            .flags = heartbeat,
            .localize = [](const QString &k) { return QStringLiteral("<") + k + QStringLiteral(">"); },
        });
    }
    // Work run in one round may queue more, hence the repeated rounds rather than a single one.
    void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    void advance(std::chrono::milliseconds ms) {
        // Step in small moves so that work resumed from the event loop schedules its own timers.
        for (auto left = ms; left.count() > 0; left -= 100ms) {
            // The min keeps the last step from overshooting: 250 ms is walked as 100, 100 and 50.
            clock->advance(std::min(left, std::chrono::milliseconds(100)));
            settle();
        }
    }
    // startPos is in microseconds. The parameters are ordered by how often tests set them, not as
    // startPlayback() takes them.
    void start(StreamType type, QStringList alternates = {}, int64_t startPos = 0, HeaderList headers = {},
               QString primary = QStringLiteral("http://h/a")) {
        controller->startPlayback(alternates, headers, QStringLiteral("tr"), QStringLiteral("42"), type, primary, startPos);
        settle();
    }
    // Reports a running picture: playing, not buffering and with a width. Without the width the
    // no-video watchdog would reopen the stream once the clock moves on.
    void started() {
        engine->events().playing.publish(true);
        engine->events().buffering.publish(false);
        engine->events().videoWidth.publish(1280);
        settle();
    }
    std::vector<QString> openSteps() const {
        std::vector<QString> out;
        for (size_t i = 0; i < engine->opens.size(); ++i)
            out.push_back(engine->opens[i].url.section('/', -1) + ' ' + engine->option(i, "hwdec") + ' ' +
                          engine->option(i, "user-agent").section('/', 0, 0));
        return out;
    }

    std::shared_ptr<FakePlaybackBackend> engine;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<RecordingAnalytics> analytics;
    std::shared_ptr<RecordingProgress> progress;
    std::shared_ptr<MemoryTrackChoices> choices;
    // Declared after the fakes, so it is destroyed before the fixture lets go of them.
    std::unique_ptr<PlayerController> controller;
    void runClose() {
        controller->close();
        settle();
    }
};

}  // namespace
}  // namespace brevlin
