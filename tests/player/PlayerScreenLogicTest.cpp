// The player screen's pure rules: playback times, episode labels, the up-next decision, SRT
// parsing and cue search, the overlay clock, subtitle styles and stored settings out of range.
#include "app/player/page/NextEpisode.h"
#include "app/player/page/PlayerSettingsHolder.h"
#include "app/player/page/PlayerTexts.h"
#include "app/player/subtitles/SubtitleClock.h"
#include "app/player/subtitles/SubtitleCues.h"
#include "app/player/subtitles/SubtitleStyle.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/player/PlaybackTime.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace brevlin {
namespace {

// Checks the player's pure rules against worked examples, with no engine and no window. Times are
// whole microseconds, so 1'000 is a millisecond. Many of the tests walk a table in a single loop
// and stream the row's name or input into the failure, so a broken row can be told from the
// others. The subtitle tests follow a cue's path: text is parsed into cues, a search finds the cue
// for a position, and the overlay clock decides what shows as time passes. The clock test is the
// one whose steps build on each other, so their order counts.
constexpr int64_t kMs = 1'000;

// Hours appear from 3600 s on, without a leading zero: 3725 s is 1 h, 2 min and 5 s, so "1:02:05".
// A started second is cut off, not rounded up: 3729.999 s still reads "1:02:09".
TEST(PlayerTexts, PlaybackTimes) {
    const std::pair<int64_t, const char *> cases[] = {
        {0, "00:00"}, {425 * kSec, "07:05"}, {3599 * kSec, "59:59"}, {3725 * kSec, "1:02:05"},
        {3729 * kSec + 999 * kMs, "1:02:09"}, {36000 * kSec, "10:00:00"},
    };
    for (const auto &[d, text] : cases) EXPECT_EQ(formatPlaybackTime(d), QString::fromUtf8(text)) << d;
}

TEST(PlayerTexts, EpisodeLabels) {
    // Defaults to season 1, episode 1 and no subtitle, so a row spells out only what differs.
    auto episode = [](const char *title, std::optional<int> s = 1, std::optional<int> e = 1, const char *subtitle = "") {
        return PlaybackItem{.id = "1", .title = title, .season = s, .episode = e, .subtitle = subtitle};
    };
    // The page's own title. An episode titled just "Show" adds nothing to it, and its label
    // shrinks to "S1E1".
    const QString page = QStringLiteral("Show");
    struct Case {
        std::optional<PlaybackItem> item;
        const char *label;
    };
    // A subtitle wins over the title, and a missing season empties the label. A title that already
    // carries this episode's code stays as it is, apart from trimming. "Show S01E02" names another
    // episode than 1 and "1x01" is not taken for a code, so both still get the "S1E1" prefix.
    const Case cases[] = {
        {std::nullopt, ""},
        {episode("Pilot"), "S1E1 \u00B7 Pilot"},
        {episode("  Show S01E01 Pilot "), "Show S01E01 Pilot"},
        {episode("Show S01E02"), "S1E1 \u00B7 Show S01E02"},
        {episode("Show"), "S1E1"},
        {episode("   "), "S1E1"},
        {episode("Pilot", 1, 1, "Chapter one"), "Chapter one"},
        {episode("Pilot", std::nullopt, 1), ""},
        {episode("Show s1 e1"), "Show s1 e1"},
        {episode("Show S01 - E01"), "Show S01 - E01"},
        {episode("Show 1x01"), "S1E1 \u00B7 Show 1x01"},
    };
    for (const auto &c : cases) EXPECT_EQ(episodeLabel(c.item, page), QString::fromUtf8(c.label)) << c.label;
}

TEST(PlayerTexts, SeekFlashAndSettingsValues) {
    EXPECT_EQ(seekFlashText(-15 * kSec), "15s-");
    EXPECT_EQ(seekFlashText(15 * kSec), "15s+");
    EXPECT_EQ(seekFlashText(0), "0s+");
    EXPECT_DOUBLE_EQ(seekFlashOpacity(0.1), 0.5);
    EXPECT_DOUBLE_EQ(seekFlashOpacity(0.5), 1.0);
    // Compared with a tolerance, as 0.85 has no exact binary form and the result may miss 0.5 by a
    // rounding error.
    EXPECT_NEAR(seekFlashOpacity(0.85), 0.5, 1e-9);

    // Stands in for the translations: gives back the key, with the first argument in brackets if
    // there is one, so 60 minutes becomes "player_sleep_timer_minutes(60)".
    const Localizer keys = [](const QString &k, const QVariantMap &a) {
        return a.isEmpty() ? k : k + QLatin1Char('(') + a.first().toString() + QLatin1Char(')');
    };
    const std::pair<double, const char *> speeds[] = {{0.5, "0.5\u00D7"}, {0.75, "0.75\u00D7"}, {1.0, "player_speed_normal\u00D7"},
                                                      {1.25, "1.25\u00D7"}, {2.0, "2\u00D7"}};
    for (const auto &[v, label] : speeds) EXPECT_EQ(speedLabel(v, keys), QString::fromUtf8(label));
    EXPECT_EQ(sleepLabel(0, keys), "player_switch_off");
    EXPECT_EQ(sleepLabel(60, keys), "player_sleep_timer_minutes(60)");
    EXPECT_EQ(subtitleSizeLabel(0.8, keys), QString::fromUtf8("player_subtitle_size_small  \u00B7  80%"));
    EXPECT_EQ(subtitleSizeLabel(1.25, keys), QString::fromUtf8("player_subtitle_size_large  \u00B7  125%"));
    EXPECT_EQ(subtitleSizeLabel(1.5, keys), QString::fromUtf8("player_subtitle_size_huge  \u00B7  150%"));
    // Microseconds become seconds with one decimal: 1'500'000 gives "+1.5". Zero carries no sign.
    EXPECT_EQ(subtitleDelayValue(1500 * kMs), "+1.5");
    EXPECT_EQ(subtitleDelayValue(-300 * kMs), "-0.3");
    EXPECT_EQ(subtitleDelayValue(0), "0.0");
}

// (flags, completed, duration, error, eligible, position) -> (step, stage, seconds, flags after)
TEST(NextEpisodeDecision, Table) {
    using S = NextEpisodeStep;
    using G = NextEpisodeStage;
    // 2700 s, long enough for the card; the 240 s rows below are the short episodes that get none.
    const int64_t ep = 45 * 60 * kSec;
    struct Case {
        const char *name;
        // The flags as they stand before the call; flagsAfter holds what the call must leave in
        // them.
        NextEpisodeFlags flags;
        bool completed;
        int64_t duration;
        bool error;
        bool eligible;
        int64_t position;
        NextEpisodeDecision want;
        NextEpisodeFlags flagsAfter;
    };
    // The first flag is dismissed, the second advanced.
    const NextEpisodeFlags none{}, dismissed{true, false}, advanced{false, true};
    // An error hides the card but keeps the flags, while an item that is not eligible clears them.
    // Reaching the duration counts as the end even when completed is false. A dismissal holds
    // while the position stays near the end, 30 s left here, and is forgotten after a seek back to
    // 5 minutes left. A short episode ends in startFallback instead of advance, and a dismissal
    // suppresses that too.
    const Case cases[] = {
        {"error hides, flags kept", dismissed, false, ep, true, true, ep - 30 * kSec, {S::hide}, dismissed},
        {"not eligible clears", dismissed, false, ep, false, false, ep - 30 * kSec, {S::hide}, none},
        {"59.5 s left: compact", none, false, ep, false, true, ep - 59'500 * kMs, {S::show, G::compact, 0}, none},
        {"9.4 s left: 9", none, false, ep, false, true, ep - 9'400 * kMs, {S::show, G::countdown, 9}, none},
        {"0.4 s left: clamped to 1", none, false, ep, false, true, ep - 400 * kMs, {S::show, G::countdown, 1}, none},
        {"completion advances", none, true, ep, false, true, ep, {S::advance}, none},
        {"dismissed still advances at the end", dismissed, true, ep, false, true, ep, {S::advance}, dismissed},
        {"position at the end advances", none, false, ep, false, true, ep, {S::advance}, none},
        {"dismissed keeps the card away", dismissed, false, ep, false, true, ep - 30 * kSec, {S::keep}, dismissed},
        {"seeking back hides and clears", dismissed, false, ep, false, true, ep - 5 * 60 * kSec, {S::hide}, none},
        {"a new item clears advanced", advanced, false, ep, false, true, 2 * kSec, {S::hide}, none},
        {"short episode plays without a card", none, false, 240 * kSec, false, true, 100 * kSec, {S::keep}, none},
        {"short episode ends: fallback", none, true, 240 * kSec, false, true, 240 * kSec, {S::startFallback}, none},
        {"no duration ends: fallback", none, true, 0, false, true, 0, {S::startFallback}, none},
        {"short episode dismissed: no fallback", dismissed, true, 240 * kSec, false, true, 240 * kSec, {S::keep}, dismissed},
    };
    for (const auto &c : cases) {
        // decideNextEpisode changes the flags it is given, so each row works on a copy that is
        // checked afterwards.
        NextEpisodeFlags flags = c.flags;
        const auto got = decideNextEpisode(flags, c.completed, c.duration, c.error, c.eligible, c.position);
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(flags, c.flagsAfter) << c.name;
    }
}

// Builds cues from start, end and text, with times in microseconds. The order is kept as written;
// nothing is sorted here.
std::vector<SubtitleCue> cues(std::initializer_list<std::tuple<int64_t, int64_t, const char *>> list) {
    std::vector<SubtitleCue> out;
    for (const auto &[s, e, t] : list) out.push_back({s, e, QString::fromUtf8(t)});
    return out;
}

TEST(SrtParsing, Fixtures) {
    // Parsed once as it stands and once with a byte order mark and CRLF line ends; both must give
    // the same two cues.
    const char *plain = "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n";
    struct Case {
        const char *name;
        QString text;
        std::vector<SubtitleCue> want;
    };
    // A short fraction is a decimal one: "00:01:02,5" is 62.5 s, not 62 s and 5 ms. Tags go, but
    // entities such as "&lt;" stay undecoded, and the "<" in "5 < 6" is not taken for a tag. Cues
    // that end where they start, or have no text left after stripping, are dropped.
    const std::vector<Case> cases = {
        {"plain", QString::fromUtf8(plain), cues({{1 * kSec, 2 * kSec, "Hello"}, {3 * kSec, 4 * kSec, "World"}})},
        {"BOM and CRLF", QString(QChar(0xFEFF)) + QString::fromUtf8(plain).replace("\n", "\r\n"),
         cues({{1 * kSec, 2 * kSec, "Hello"}, {3 * kSec, 4 * kSec, "World"}})},
        {"short fractions", "00:01:02,5 --> 00:01:03,250\nA\n", cues({{62'500 * kMs, 63'250 * kMs, "A"}})},
        {"one-digit hours and dots", "1:02:03.004 --> 1:02:04.000\nB\n", cues({{3'723'004 * kMs, 3724 * kSec, "B"}})},
        {"missing blank line keeps the text, drops the number",
         "1\n00:00:01,000 --> 00:00:02,000\nFirst\n2\n00:00:03,000 --> 00:00:04,000\nSecond\n",
         cues({{1 * kSec, 2 * kSec, "First"}, {3 * kSec, 4 * kSec, "Second"}})},
        {"tags and override codes", "00:00:01,000 --> 00:00:02,000\n<i>One</i> {\\an8}two\n", cues({{1 * kSec, 2 * kSec, "One two"}})},
        {"markup is text after stripping", "00:00:01,000 --> 00:00:02,000\n&lt;img&gt; 5 < 6\n",
         cues({{1 * kSec, 2 * kSec, "&lt;img&gt; 5 < 6"}})},
        {"two lines", "00:00:01,000 --> 00:00:02,000\nTop\n  Bottom  \n", cues({{1 * kSec, 2 * kSec, "Top\nBottom"}})},
        {"start equal to end dropped", "00:00:01,000 --> 00:00:01,000\nX\n", {}},
        {"only tags dropped", "00:00:01,000 --> 00:00:02,000\n<b></b>\n", {}},
        {"no timing line", "just text\nmore\n", {}},
        {"sorted by start", "00:00:05,000 --> 00:00:06,000\nLate\n\n00:00:01,000 --> 00:00:02,000\nEarly\n",
         cues({{1 * kSec, 2 * kSec, "Early"}, {5 * kSec, 6 * kSec, "Late"}})},
    };
    for (const auto &c : cases) EXPECT_EQ(parseSrt(c.text), c.want) << c.name;
}

TEST(SrtParsing, StopsAfterTwentyThousandAndOneCuesAndLargeTextsGoToAWorker) {
    QString big;
    // The hour is fixed at 00 and the minutes wrap, so start times repeat every 3600 cues. With
    // 25000 blocks, the parser's limit and not the end of the text sets the count.
    for (int i = 0; i < 25000; ++i)
        big += QStringLiteral("%1\n00:%2:%3,000 --> 00:%2:%3,500\nLine %1\n\n")
                   .arg(i)
                   .arg((i / 60) % 60, 2, 10, QChar('0'))
                   .arg(i % 60, 2, 10, QChar('0'));
    // Makes sure the text is over the threshold, so that the asynchronous call below meets the
    // large-text case; it must stop at the same count as the direct one.
    ASSERT_GT(big.size(), kSubtitleWorkerThreshold);
    EXPECT_EQ(parseSrt(big).size(), 20001u);
    EXPECT_EQ(test::runTask(parseSrtAsync(big)).size(), 20001u);
}

TEST(CueSearch, Boundaries) {
    // "a" and "b" overlap from 1.5 s to 2 s, and nothing shows between 4 s and 10 s.
    const auto list = cues({{1 * kSec, 2 * kSec, "a"}, {1'500 * kMs, 4 * kSec, "b"}, {10 * kSec, 11 * kSec, "c"}});
    struct Case {
        int64_t t, delay;
        // -1 means that no cue is showing.
        int index;
        // When the answer may next change, in playback time with the delay included; empty after
        // the last cue.
        std::optional<int64_t> next;
    };
    // With a delay of 2 s, playback at 12 s looks up 10 s in the list and finds "c", which ends at
    // 11 s and so leaves the screen at 13 s. At 1.7 s "b" is shown, yet the next boundary is 2 s,
    // the end of the older "a".
    const Case cases[] = {
        {0, 0, -1, 1 * kSec},
        {1 * kSec, 0, 0, 1'500 * kMs},          // a start is inclusive
        {1'700 * kMs, 0, 1, 2 * kSec},          // the latest started wins
        {2 * kSec, 0, 1, 4 * kSec},             // an end is exclusive
        {2'500 * kMs, 0, 1, 4 * kSec},
        {4 * kSec, 0, -1, 10 * kSec},
        {12 * kSec, 2 * kSec, 2, 13 * kSec},    // delay +2 s: the cue at 10 s shows from 12 s
        {11'900 * kMs, 2 * kSec, -1, 12 * kSec},
        {20 * kSec, 0, -1, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(findActiveCue(list, c.t, c.delay), c.index) << c.t;
        EXPECT_EQ(nextCueBoundary(list, c.t, c.delay), c.next) << c.t;
    }
    // A long cue that started five cues earlier is no longer found.
    const auto stacked = cues({{0, 100 * kSec, "long"}, {1 * kSec, 2 * kSec, "1"}, {2 * kSec, 3 * kSec, "2"},
                               {3 * kSec, 4 * kSec, "3"}, {4 * kSec, 5 * kSec, "4"}});
    EXPECT_EQ(findActiveCue(stacked, 4'500 * kMs, 0), 4);
    // At 6 s "long" is still running, but it stands four places before the last cue that started,
    // further back than the search goes.
    EXPECT_EQ(findActiveCue(stacked, 6 * kSec, 0), -1);
}

TEST(SubtitleClockTest, RunsBetweenReportsAndRestsWhilePaused) {
    auto clock = std::make_shared<test::FakeClock>();
    SubtitleClock overlay(clock);
    overlay.setCues(cues({{1 * kSec, 2 * kSec, "one"}, {3 * kSec, 4 * kSec, "two"}}), true, 0);
    overlay.sync(0, true, false);
    EXPECT_TRUE(overlay.shownText().isEmpty());
    // One millisecond past the start of "one".
    clock->advance(std::chrono::milliseconds(1001));
    EXPECT_EQ(overlay.shownText(), "one");  // no position report needed
    // A report 200 ms behind the clock keeps it; one far off resets it.
    overlay.sync(800 * kMs, true, false);
    // Taken literally, 0.8 s lies before "one" begins and the text would vanish; the clock stays
    // near 1 s instead.
    EXPECT_EQ(overlay.shownText(), "one");
    overlay.sync(3'200 * kMs, false, false);  // paused inside "two"
    EXPECT_EQ(overlay.shownText(), "two");
    // While paused no boundary can come nearer, so no timer is left waiting.
    EXPECT_FALSE(overlay.hasPendingTimer());
    // Had the clock run on from 3.2 s, it would now be at 8.2 s, well past the end of "two".
    clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(overlay.shownText(), "two");
    overlay.setCues({}, false, 0);
    EXPECT_TRUE(overlay.shownText().isEmpty());
}

TEST(SubtitleStyles, SizesAndOutOfRangeScales) {
    const auto &normal = subtitleStyleFor(1.0, false, false);
    EXPECT_DOUBLE_EQ(normal.fontSize, 44);
    EXPECT_EQ(normal.background.alpha(), 0);
    // Compares addresses: the same arguments must return a reference to the same stored style.
    EXPECT_EQ(&normal, &subtitleStyleFor(1.0, false, false));  // made once
    const auto &compact = subtitleStyleFor(1.25, true, true);
    // The chosen scale and the compact factor multiply: 44 * 1.25 * 1.5 = 82.5.
    EXPECT_DOUBLE_EQ(compact.fontSize, 44 * 1.25 * 1.5);
    EXPECT_EQ(compact.background, QColor(0, 0, 0, 153));
    EXPECT_DOUBLE_EQ(compact.paddingBottom, 14);
    // NaN fails every comparison, so a plain range check would not catch it; it falls back to the
    // normal size.
    EXPECT_DOUBLE_EQ(subtitleStyleFor(std::numeric_limits<double>::quiet_NaN(), false, false).fontSize, 44);
    // A scale that is too large is held at 1.5, which gives 66.
    EXPECT_DOUBLE_EQ(subtitleStyleFor(1e9, false, false).fontSize, 44 * 1.5);
    EXPECT_DOUBLE_EQ(scaledSubtitleFontSize(44, 1920, 1080), 44);
    // Half of 1920 x 1080 in both directions gives half the font size.
    EXPECT_DOUBLE_EQ(scaledSubtitleFontSize(44, 960, 540), 22);

    // Values a damaged or foreign store could hold. The test asks only for a finite scale from 0.8
    // to 1.5, not for a particular one.
    for (double stored : {std::nan(""), std::numeric_limits<double>::infinity(), -3.0, 40.0}) {
        PlayerSettings s;
        s.subtitleScale = stored;
        const double got = PlayerSettingsHolder::sanitized(s).subtitleScale;
        EXPECT_TRUE(std::isfinite(got) && got >= 0.8 && got <= 1.5) << stored;
    }
}

}  // namespace
}  // namespace brevlin
