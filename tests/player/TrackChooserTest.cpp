// Track choice as the controller applies it over a scripted engine: remembered choices, the
// preferred language and the user's picks.
#include "tests/player/PlayerControllerFixture.h"

namespace brevlin {
namespace {

using namespace std::chrono_literals;

// Runs a table of movies through the controller. The first case ends in one switch from audio
// track 1 to track 2. The second keeps the English audio and turns on subtitle 4, recognised by
// its Turkish title although it carries no language, instead of track 3, which is titled Forced.
TEST_F(PlayerControllerTest, TrackChoiceBranches) {
    struct Case {
        const char *name;
        std::optional<TrackChoice> remembered;
        std::vector<MediaTrack> audio, subs;
        const char *selectedAudio;
        std::vector<std::pair<TrackKind, QString>> expected;
    };
    const Case cases[] = {
        {"turkish audio is picked", std::nullopt, {track("1", "eng"), track("2", "tur")}, {}, "1", {{TrackKind::audio, "2"}}},
        {"english audio switches turkish subtitles on",
         std::nullopt,
         {track("1", "eng")},
         {track("3", "tur", "Forced"), track("4", nullptr, "Türkçe Altyazı")},
         "1",
         {{TrackKind::subtitle, "4"}}},
        {"remembered subtitles off", TrackChoice{.subtitlesOff = true}, {track("1", "tur")}, {track("3", "eng")}, "1",
         {{TrackKind::subtitle, "no"}}},
        {"remembered forced english", TrackChoice{.subtitleLanguage = "en", .subtitleQualifier = "forced"},
         {track("1", "tur")}, {track("3", "eng"), track("4", "eng", "English [Forced]")}, "1", {{TrackKind::subtitle, "4"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        make();
        // Seeded before start(), so the choice is already stored when playback of the movie
        // begins.
        if (c.remembered) choices->stored.insert("movie:42", *c.remembered);
        start(StreamType::movie);
        TrackLists lists;
        lists.audio.insert(lists.audio.end(), c.audio.begin(), c.audio.end());
        lists.subtitle.insert(lists.subtitle.end(), c.subs.begin(), c.subs.end());
        TrackSelection sel;
        sel.audio = track(c.selectedAudio, nullptr);
        // The playing audio track is published ahead of the lists, so it is already known when the
        // lists arrive.
        engine->events().track.publish(sel);
        engine->events().tracks.publish(lists);
        settle();
        // Compares the whole sequence, so an extra, missing or reordered switch fails the case
        // too.
        EXPECT_EQ(engine->trackSets, c.expected);
    }
}

TEST_F(PlayerControllerTest, PickingAudioRemembersPerSeriesAndGlobally) {
    controller->startPlayback({}, {}, "en", "ep1", StreamType::series, "http://h/a", 0, QStringLiteral("s9"));
    settle();
    controller->selectAudioTrack(track("2", "ger"));
    settle();
    // The track says "ger" but the choice is stored as "de", under the series id s9 rather than
    // the episode id ep1.
    EXPECT_EQ(choices->stored.value("series:s9").audioLanguage, "de");
    EXPECT_EQ(choices->stored.value("global::last-track-choice").audioLanguage, "de");
    // A movie without its own choice starts from the global one.
    controller->startPlayback({}, {}, "en", "77", StreamType::movie, "http://h/m");
    settle();
    // Stops here if no choice was taken over, because the next line dereferences it.
    ASSERT_TRUE(controller->trackChoice());
    EXPECT_EQ(controller->trackChoice()->audioLanguage, "de");
}

}  // namespace
}  // namespace brevlin
