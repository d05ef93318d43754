// The content-detail screen without a scene: its loads and their failures, the primary button,
// the time left, the trailer links, the play lists handed to the player, and the play-on-TV
// request.

#include "tests/browse/ContentDetailFixture.h"

namespace brevlin::test {
namespace {

// ---- links --------------------------------------------------------------------------------------

TEST(DetailLinks, OnlyHttpsLinksOnYoutubeHostsBecomeTrailers) {
    // An empty link means that the text must be refused; otherwise the result has to match
    // character for character.
    struct Case {
        const char *text;
        std::optional<const char *> link;
    };
    // A bare id is trimmed, must have eleven characters and becomes a watch link. A full link is
    // kept exactly as written, capitals included, if it uses https and its host is a YouTube one.
    // The host has to match at a dot: "m.youtube.com" passes, while "notyoutube.com" and a name
    // that merely begins with "youtube.com" do not.
    const Case cases[] = {
        {"dQw4w9WgXcQ ", "https://www.youtube.com/watch?v=dQw4w9WgXcQ"},
        {"dQw4w9WgXc", std::nullopt},  // ten characters
        {"https://m.youtube.com/watch?v=abc", "https://m.youtube.com/watch?v=abc"},
        {"https://youtu.be/abc", "https://youtu.be/abc"},
        {"https://YouTube.com/watch?v=abc", "https://YouTube.com/watch?v=abc"},
        {"http://www.youtube.com/watch?v=abc", std::nullopt},
        {"https://youtube.com.evil.example/x", std::nullopt},
        {"https://notyoutube.com/x", std::nullopt},
        {"https://evil.example@youtube.com/x", std::nullopt},  // a user part hides where it leads
        {"market://www.youtube.com/watch?v=abc", std::nullopt},  // store schemes pass the frame's test
        {"itms-apps://youtu.be/abc", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto link = trailerLinkOf(QString::fromUtf8(c.text));
        // Both sides are optionals, so a refusal where a link was expected fails here as well,
        // without dereferencing anything.
        EXPECT_EQ(link, c.link ? std::optional(QString::fromUtf8(*c.link)) : std::nullopt) << c.text;
    }
}

// ---- pure rules ---------------------------------------------------------------------------------

TEST(DetailRules, PrimaryLabelAndTimeLeft) {
    // e1 has a successor and e2 has none, which is what separates "next episode" from "play" once
    // an episode is nearly finished.
    const Series twoEpisodes = detailSeries("7", {{1, {detailEpisode("e1", 1, 1), detailEpisode("e2", 1, 2)}}});
    // The label is a translation key. An empty left means that no time left can be worked out at
    // all, which is not the same as 0 minutes.
    struct Case {
        const char *name;
        std::optional<ContinueWatchingEntry> entry;
        StreamType type;
        std::optional<Series> details;
        const char *label;
        std::optional<TimeLeft> left;
    };
    // Nearly finished entries no longer resume. A series then offers the next episode, but only if
    // its details are loaded and there is one; else it plays from the start. Minutes go to the
    // nearest: 465 s (7.75) gives 8, 24 s (0.4) gives 0. An overrun of 700 in 600 s is held at
    // fraction 1 and 0 minutes, and a length of 0 gives no time left, though the entry can still
    // be resumed.
    const Case cases[] = {
        {"nothing watched", std::nullopt, StreamType::movie, std::nullopt, "detail_play", std::nullopt},
        {"movie at 96 %, which starts over", watched("1", StreamType::movie, 576, 600), StreamType::movie, std::nullopt, "detail_play",
         TimeLeft{0.96, 0}},
        {"movie, 135 of 600 s", watched("1", StreamType::movie, 135, 600), StreamType::movie, std::nullopt, "detail_resume",
         TimeLeft{0.225, 8}},
        {"series episode at 96 % with a successor", watched("e1", StreamType::series, 576, 600, "7"), StreamType::series,
         twoEpisodes, "detail_next_episode", TimeLeft{0.96, 0}},
        {"series, last episode at 96 %, which starts over", watched("e2", StreamType::series, 576, 600, "7"), StreamType::series,
         twoEpisodes, "detail_play", TimeLeft{0.96, 0}},
        {"series before its details", watched("e1", StreamType::series, 590, 600, "7"), StreamType::series, std::nullopt,
         "detail_play", TimeLeft{590.0 / 600, 0}},
        {"series before its details, half seen", watched("e1", StreamType::series, 300, 600, "7"), StreamType::series, std::nullopt,
         "detail_resume", TimeLeft{0.5, 5}},
        {"series, length 0", watched("e1", StreamType::series, 50, 0, "7"), StreamType::series, twoEpisodes, "detail_resume",
         std::nullopt},
        {"overrun", watched("1", StreamType::movie, 700, 600), StreamType::movie, std::nullopt, "detail_play", TimeLeft{1, 0}},
        {"channel watched", watched("9", StreamType::live, 0, std::nullopt), StreamType::live, std::nullopt, "detail_play", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(primaryActionLabel(c.entry, c.type, c.details), c.label);
        // timeLeftOf needs an entry, so the case without one ends after its label.
        if (!c.entry) continue;
        const auto left = timeLeftOf(*c.entry);
        // Stops the test if only one side has a value, because the lines below dereference the
        // expected one too.
        ASSERT_EQ(left.has_value(), c.left.has_value());
        if (left) {
            // The fraction is a quotient of doubles and is compared with a tolerance; the minutes
            // are whole and compared exactly.
            EXPECT_NEAR(left->fraction, c.left->fraction, 1e-9);
            EXPECT_EQ(left->minutes, c.left->minutes);
        }
    }
}

TEST(DetailRules, YearsTitlesAndGridSizes) {
    // The text is trimmed, then its first four characters are read as an integer with a C-style
    // prefix allowed: "2021-03-04" gives 2021, "0x1f-ish" gives 31 and "+201" gives 201. Fewer
    // than four characters, or four that are no number, give no year.
    const std::pair<const char *, std::optional<int>> years[] = {
        {"2021-03-04", 2021}, {" 1999 ", 1999}, {"abc", std::nullopt}, {"19", std::nullopt},
        {"20xx", std::nullopt}, {"0x1f-ish", 31}, {"+201", 201}};
    for (const auto &[text, year] : years) EXPECT_EQ(releaseYearOf(QString::fromUtf8(text)), year) << text;
    // The text form has no optional to return, so a missing year becomes an empty string.
    EXPECT_EQ(releaseYearText("2019-04-12"), "2019");
    EXPECT_EQ(releaseYearText("19"), "");

    // Symbols and emoji are dropped, runs of blanks, no-break spaces included, shrink to one
    // space, and the ends are trimmed. A title made of emoji alone therefore comes out empty,
    // while plain letters and digits pass unchanged.
    EXPECT_EQ(cleanTitle(QString::fromUtf8("\u2605 News  HD \u2605")), "News HD");
    EXPECT_EQ(cleanTitle(QString::fromUtf8("\U0001F1F9\U0001F1F7 \U0001F600")), "");
    EXPECT_EQ(cleanTitle(QString::fromUtf8("Sport\u00A0\u00A0Max\uFE0F \u1D2C")), "Sport Max");
    EXPECT_EQ(cleanTitle("TRT 1"), "TRT 1");

    // At 1000 wide there are three columns; 32 of the width stays outside the tiles, so each is
    // 968 / 3, about 322.67. Narrow widths, even 0, still give two columns.
    const auto wide = episodeGridSize(1000);
    EXPECT_EQ(wide.columns, 3);
    EXPECT_NEAR(wide.tileWidth, (1000 - 32) / 3.0, 1e-9);
    EXPECT_EQ(episodeGridSize(300).columns, 2);
    EXPECT_EQ(episodeGridSize(0).columns, 2);
    // Half at an offset of 100. Beyond the range the result is clamped: 250 gives 0, not a
    // negative value, and a pull above the top (-20) gives 1.
    EXPECT_EQ(compactHeaderOpacity(100), 0.5);
    EXPECT_EQ(compactHeaderOpacity(250), 0);
    EXPECT_EQ(compactHeaderOpacity(-20), 1);
}

TEST(DetailRules, EpisodeOrderAndSeriesStart) {
    // Seasons 10, 2 and 1; episodes 10, 9 and 1 within season 1.
    const Series s = detailSeries("7", {{10, {detailEpisode("x1", 10, 1)}},
                                        {2, {detailEpisode("b1", 2, 1)}},
                                        {1, {detailEpisode("a10", 1, 10), detailEpisode("a9", 1, 9), detailEpisode("a1", 1, 1)}}});
    QStringList order;
    for (const auto &e : orderedEpisodes(s)) order << e.id;
    // Seasons and episodes are ordered by number. As text, season 10 would come before 2 and
    // episode 10 before 9.
    EXPECT_EQ(order, (QStringList{"a1", "a9", "a10", "b1", "x1"}));
    // a10 closes season 1, so its successor is the first episode of season 2. The last episode of
    // the series and an id that is not in it both have no successor.
    EXPECT_EQ(nextEpisodeAfter(s, "a10")->id, "b1");
    EXPECT_FALSE(nextEpisodeAfter(s, "x1"));
    EXPECT_FALSE(nextEpisodeAfter(s, "gone"));

    // Expected indexes refer to this flat order: a1 is 0, a9 is 1, a10 is 2, b1 is 3 and x1 is 4.
    const auto episodes = orderedEpisodes(s);
    struct Case {
        const char *name;
        std::optional<ContinueWatchingEntry> entry;
        qint64 season;
        int start;
    };
    // Between 94 % and 97 % the start moves to the following episode, so a9 goes from index 1 to
    // 2. The very last has nothing to move to and stays at 4, even when fully seen. If the watched
    // episode is gone, the start is the first one of the selected season: b1 at 3 for season 2. A
    // season without episodes gives 0.
    const Case cases[] = {
        {"97 % of a9 moves on", watched("a9", StreamType::series, 970, 1000, "7"), 1, 2},
        {"94 % of a9 stays", watched("a9", StreamType::series, 940, 1000, "7"), 1, 1},
        {"the very last at 100 % stays", watched("x1", StreamType::series, 1000, 1000, "7"), 1, 4},
        {"an episode that is gone: the selected season", watched("old", StreamType::series, 10, 1000, "7"), 2, 3},
        {"a season without episodes", std::nullopt, 5, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(seriesStartIndex(episodes, c.entry, c.season), c.start) << c.name;
}

// Pictures, titles and cast follow different rules in the wide and compact layouts, so most checks
// here run the same item through both values of the last argument.
TEST(DetailRules, HeroBackdropFollowsTheDetailsAndTheLayout) {
    Movie own = detailMovie("1", "Film");
    own.cover = QStringLiteral("cover");
    Movie loaded = own;
    loaded.coverBig = QStringLiteral("big");
    Movie ownWithBackdrop = own;
    ownWithBackdrop.backdropPath = QStringLiteral("own-back");
    // Wraps the movie in the item type detailHeroOf takes, which also accepts a channel.
    const auto movie = [](const Movie &m) { return DetailItem{m}; };
    struct Case {
        const char *name;
        DetailItem item;
        std::optional<Movie> details;
        bool loading, compact;
        const char *backdrop;
    };
    // While details are pending no picture is given, even though the item has a cover. Once
    // loaded, the wide layout reads the details alone and takes their large cover "big" over the
    // item's own backdrop; the compact one tries the item's backdrop first. The item's cover is
    // used when there are no details and no load is running.
    const Case cases[] = {
        {"pending: no picture", movie(own), std::nullopt, true, false, ""},
        {"loaded without backdrop: the large cover", movie(own), loaded, false, false, "big"},
        {"no details, not loading: the cover", movie(own), std::nullopt, false, false, "cover"},
        {"wide keeps the loaded source's rule", movie(ownWithBackdrop), loaded, false, false, "big"},
        {"compact falls back to the item's backdrop", movie(ownWithBackdrop), loaded, false, true, "own-back"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detailHeroOf("movie", c.item, c.details, std::nullopt, c.loading, c.compact).backdropUrl, c.backdrop) << c.name;

    LiveStream channel = detailChannel("1", "NEWS HD");
    channel.displayName = QStringLiteral("News");
    // The wide hero prefers the display name, while the compact one shows the channel's name as it
    // is.
    EXPECT_EQ(detailHeroOf("live", channel, std::nullopt, std::nullopt, false, false).title, "News");
    EXPECT_EQ(detailHeroOf("live", channel, std::nullopt, std::nullopt, false, true).title, "NEWS HD");
    Movie actorsOnly = own;
    actorsOnly.actors = QStringLiteral("Ann");
    // Actors take the place of a missing cast in the wide layout only; the compact one leaves the
    // line empty.
    EXPECT_EQ(detailHeroOf("movie", actorsOnly, std::nullopt, std::nullopt, false, false).cast, "Ann");
    EXPECT_EQ(detailHeroOf("movie", actorsOnly, std::nullopt, std::nullopt, false, true).cast, "");
    Movie plain = own;
    // Fields that are not set add no part, so a movie without rating, date, genre or director
    // yields an empty list and not blank entries.
    EXPECT_TRUE(detailHeroOf("movie", plain, std::nullopt, std::nullopt, false, false).metaParts.isEmpty());
}

TEST(DetailRules, EpisodeProgressReadsOnlySeriesEntriesWithALength) {
    // One usable episode (600 of 800 s), one whose length is 0, and one movie. The first two share
    // series "7", which matters for the lookup by title below.
    const ContinueWatchingState state = ContinueWatchingLoaded{{watched("e1", StreamType::series, 600, 800, "7"),
                                                                watched("e2", StreamType::series, 50, 0, "7"),
                                                                watched("e3", StreamType::movie, 50, 100)}};
    // 0.75 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(episodeProgress(state, "e1"), 0.75);
    EXPECT_FALSE(episodeProgress(state, "e2"));  // no length
    EXPECT_FALSE(episodeProgress(state, "e3"));  // not an episode
    // While the entries are still loading there is no progress to report, which differs from a
    // progress of 0.
    EXPECT_FALSE(episodeProgress(ContinueWatchingLoading{}, "e1"));
    // The title's entry is found by its series id, and only in the loaded state.
    EXPECT_EQ(progressEntryFor(state, QStringLiteral("7"), StreamType::series)->streamId, "e1");
    // The type has to match as well as the id: the only movie entry has stream id "e3", and the
    // entries with series id "7" are not movies.
    EXPECT_FALSE(progressEntryFor(state, QStringLiteral("7"), StreamType::movie));
    // An empty id finds nothing; it does not match the movie entry, whose series id is unset.
    EXPECT_FALSE(progressEntryFor(state, QString(), StreamType::series));
    EXPECT_FALSE(progressEntryFor(ContinueWatchingError{"x"}, QStringLiteral("7"), StreamType::series));
}

TEST(DetailRules, ChannelsOfTheShownCategory) {
    CatalogSnapshot catalog;
    // The catalogue order is A, B, D, C, so the expected lists below also prove that this order is
    // kept.
    catalog.liveStreams = {detailChannel("1", "A", "5"), detailChannel("2", "B", "3"), detailChannel("4", "D", "7"),
                           detailChannel("3", "C", "5")};
    // B's main category is "3", but its list of categories includes "5", and that is enough to
    // place it among the channels of "5".
    catalog.liveStreams[1].categoryIds = {Text("3"), Text("5")};
    catalog.liveCategories = {{Text("5"), Text("News")}};
    QStringList names;
    // C is itself part of the catalogue, so it appears once, in its own place. D is left out
    // because it belongs to "7".
    for (const auto &c : channelsOfCategory(catalog.liveStreams[3], catalog)) names << c.name;
    EXPECT_EQ(names, (QStringList{"A", "B", "C"}));
    names.clear();
    // Z is not in the catalogue, so it is put in front of the others; the shown channel can thus
    // be found in the result either way.
    for (const auto &c : channelsOfCategory(detailChannel("9", "Z", "5"), catalog)) names << c.name;
    EXPECT_EQ(names, (QStringList{"Z", "A", "B", "C"}));
    // Without a catalogue the shown channel alone remains, so the list is not empty.
    EXPECT_EQ(channelsOfCategory(catalog.liveStreams[3], std::nullopt).size(), 1);
    EXPECT_EQ(categoryNameOf("5", catalog, true), "News");
    // The flag chooses between live and movie categories. "5" exists only among the live ones, so
    // the other choice finds no name.
    EXPECT_EQ(categoryNameOf("5", catalog, false), "");
    EXPECT_EQ(categoryNameOf("5", std::nullopt, true), "");
}

// ---- loads --------------------------------------------------------------------------------------

using DetailLoads = DetailFixture;

// One fixture serves every row: the loop closes the previous screen, puts the answers back to
// failure, lets the row arrange its own, opens the item and then runs the row's checks.
TEST_F(DetailLoads, EachKindLoadsItsDetailsOrGuideAndFailuresAreLoggedOnly) {
    // Began a minute ago and runs for another hour, so it is on air while the test runs.
    EpgData guide;
    guide.programs = {EpgProgram{QStringLiteral("Now"), {}, DateTime::nowUtc().addMicros(-60'000'000),
                                 DateTime::nowUtc().addMicros(3'600'000'000)}};
    Movie loadedMovie = detailMovie("123", "Loaded Film");
    loadedMovie.backdropPath = QStringLiteral("https://img.example/back.jpg");
    // arrange may be empty, which leaves the failing defaults in place. logLine is a part of the
    // expected line; an empty one means that the loop does not look for any, so a row that needs
    // silence checks that itself.
    struct Case {
        const char *name;
        QVariant item;
        StreamType type;
        std::function<void(DetailFixture &)> arrange;
        std::function<void(const ContentDetailViewState &, DetailFixture &)> check;
        const char *logLine;  // "" for none
    };
    const std::vector<Case> cases = {
        {"movie", QVariant::fromValue(detailMovie("123", "Film")), StreamType::movie,
         [&](DetailFixture &f) { f.movieAnswer = Result<Movie>::success(loadedMovie); },
         [](const ContentDetailViewState &s, DetailFixture &f) {
             ASSERT_EQ(f.detailsRequests.size(), 1u);
             // The item's text id "123" goes out as a number. This is why the "abc" row below
             // fails before any request is made.
             EXPECT_EQ(f.detailsRequests[0].id, 123);
             EXPECT_EQ(f.detailsRequests[0].credentials.username, "bob");
             EXPECT_EQ(s.movieDetails->name, "Loaded Film");
             // The loaded details win over the item's own name "Film".
             EXPECT_EQ(f.screen->heroValue(false).title, "Loaded Film");
             EXPECT_EQ(f.screen->heroValue(false).backdropUrl, "https://img.example/back.jpg");
         },
         ""},
        {"movie id not a number", QVariant::fromValue(detailMovie("abc", "Film")), StreamType::movie, {},
         [](const ContentDetailViewState &s, DetailFixture &f) {
             EXPECT_TRUE(f.detailsRequests.empty());
             EXPECT_FALSE(s.movieDetails);
             EXPECT_EQ(f.screen->heroValue(false).title, "Film");  // the item's own fields stay
         },
         "Content details not loaded: Invalid movie ID"},
        {"details failure", QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie,
         [](DetailFixture &f) { f.movieAnswer = Result<Movie>::failure(Failure{QStringLiteral("Movie ID is required")}); },
         [](const ContentDetailViewState &s, DetailFixture &) { EXPECT_FALSE(s.movieDetails); },
         "Content details not loaded: Movie ID is required"},
        {"empty failure", QVariant::fromValue(detailSeries("9")), StreamType::series, {},
         [](const ContentDetailViewState &, DetailFixture &) {}, "Content details not loaded: Failed to load series details"},
        {"no account", QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie,
         [](DetailFixture &f) { f.hasAccount = false; },
         [](const ContentDetailViewState &, DetailFixture &f) { EXPECT_TRUE(f.detailsRequests.empty()); },
         "Content details not loaded: No account selected. Please select an account."},
        {"a throw", QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie,
         [](DetailFixture &f) { f.accountThrows = true; },
         [](const ContentDetailViewState &, DetailFixture &f) {
             // A throw leaves two lines: this one from the details' error, and the separate "Error
             // loading content details" line that the row names as its logLine.
             EXPECT_TRUE(f.logged("Content details not loaded: Error loading details: "));
         },
         "Error loading content details: "},
        {"series: item seasons 3 and 1, loaded 2 and 5", QVariant::fromValue(detailSeries("9", {{3, {}}, {1, {}}})),
         StreamType::series,
         [](DetailFixture &f) {
             // Given out of order and with numbers that the item does not have, to show both the
             // sorting and the replacement.
             f.seriesAnswer = Result<Series>::success(
                 detailSeries("9", {{5, {detailEpisode("e51", 5, 1)}}, {2, {detailEpisode("e21", 2, 1)}}}));
         },
         [](const ContentDetailViewState &s, DetailFixture &f) {
             // The loaded seasons 2 and 5 replace the item's 3 and 1, and the selection moves to
             // the lowest loaded one. Keeping season 1 would leave the episode list empty.
             EXPECT_EQ(s.selectedSeason, 2);
             EXPECT_EQ(f.screen->seasons(), (QVariantList{2, 5}));
             ASSERT_EQ(f.screen->episodeRows()->rows().size(), 1);
             EXPECT_EQ(f.screen->episodeRows()->rows()[0].label, "1. Episode e21");
         },
         ""},
        {"live, keyed by its stream id", QVariant::fromValue(detailChannel("42", "News")), StreamType::live,
         [&](DetailFixture &f) { f.guideAnswer = Result<EpgData>::success(guide); },
         [](const ContentDetailViewState &s, DetailFixture &f) {
             ASSERT_EQ(f.guideRequests.size(), 1u);
             // No guide id is set on this channel, so the text form of its stream id, "42", takes
             // that place beside the number.
             EXPECT_EQ(f.guideRequests[0], (EpgChannelRef{42, QStringLiteral("42"), QStringLiteral("News")}));
             ASSERT_TRUE(s.schedule);
             EXPECT_EQ(f.screen->schedule()->rowCount(), 1);
         },
         ""},
        {"live without a stream id", QVariant::fromValue(detailChannel(std::nullopt, "News")), StreamType::live, {},
         [](const ContentDetailViewState &, DetailFixture &f) { EXPECT_TRUE(f.guideRequests.empty()); },
         "Content details not loaded: Invalid channel ID"},
        {"live with an empty guide id", QVariant::fromValue([] {
             auto c = detailChannel("42", "News");
             // Set but empty, unlike the row above where it is unset: an empty guide id is refused
             // and is not replaced by the stream id.
             c.channelId = QString();
             return c;
         }()),
         StreamType::live, {}, [](const ContentDetailViewState &, DetailFixture &f) { EXPECT_TRUE(f.guideRequests.empty()); },
         "Content details not loaded: Invalid channel ID"},
        {"guide failure", QVariant::fromValue(detailChannel("42", "News")), StreamType::live, {},
         [](const ContentDetailViewState &s, DetailFixture &f) {
             // A failed guide leaves the schedule unset and writes nothing to the log, whereas a
             // failed movie or series load does write a line.
             EXPECT_FALSE(s.schedule);
             EXPECT_TRUE(f.lines.empty());
         },
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown disposes only the last screen, so each earlier one is closed here before open()
        // replaces it.
        if (screen) screen->onDispose();
        detailsRequests.clear();
        guideRequests.clear();
        // Log and events are emptied for each row, so that a line from an earlier one cannot
        // satisfy a check, and the count of one event holds.
        lines.clear();
        events.clear();
        hasAccount = true;
        accountThrows = false;
        movieAnswer = Result<Movie>::failure(Failure{QString()});
        seriesAnswer = Result<Series>::failure(Failure{QString()});
        guideAnswer = Result<EpgData>::failure(Failure{QString()});
        // Calling an empty std::function throws, so rows without an arrangement are skipped.
        if (c.arrange) c.arrange(*this);
        open(c.item, c.type);
        const auto &s = screen->details()->state();
        // open() has waited for the load, so the loading flag must be down by now, after a failure
        // or a throw just as after a success.
        EXPECT_FALSE(s.loading);
        c.check(s, *this);
        // Tests the first character, which is the terminating zero for an empty text.
        if (*c.logLine) {
            EXPECT_TRUE(logged(QString::fromUtf8(c.logLine))) << lines.size();
        }
        // "content_open" once, whatever the load did.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, "content_open");
        EXPECT_EQ(events[0].second["content_type"], toStd(toName(c.type)));
    }
}

// Credentials can reach the log in two ways: in the text of a returned failure, and in the message
// of an exception. Each half of the test covers one of them.
TEST_F(DetailLoads, LoggedFailuresCarryNoPanelCredentials) {
    // A panel answer quoting the request in a shape the logger's patterns do not know.
    movieAnswer = Result<Movie>::failure(
        Failure{QStringLiteral("HTTP 500 for http://panel.example:8080/vod.php?u=bob&p=s3cret-pass&id=5")});
    open(QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie);
    // Shows that the line was really written; without it, the two checks for absent text would
    // pass on an empty log.
    ASSERT_TRUE(logged("Content details not loaded: HTTP 500"));
    EXPECT_FALSE(logged("s3cret-pass"));
    EXPECT_FALSE(logged("u=bob"));

    // Drops the first half's lines, so the checks below speak only about the exception.
    lines.clear();
    screen->onDispose();
    detailsThrow = true;  // the error text quotes a stream address
    open(QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie);
    ASSERT_TRUE(logged("Error loading content details: "));
    // The harmless part of the message is kept, so the line still tells what went wrong.
    EXPECT_TRUE(logged("no answer from"));
    EXPECT_FALSE(logged("s3cret-pass"));
}

TEST_F(DetailLoads, ALateAnswerAfterCloseChangesNothing) {
    // Holds the details answer back until complete() is called. open() cannot be used here,
    // because it waits for a load that would not finish while the gate is shut.
    auto gate = std::make_shared<Completion>();
    auto s = services();
    // Replaced before the services are moved into the screen; afterwards this copy no longer
    // reaches it.
    s.movieDetails = [gate](std::optional<ItemDetailsRequest>) -> QCoro::Task<Result<Movie>> {
        co_await *gate;
        co_return Result<Movie>::success(detailMovie("5", "Late"));
    };
    screen = std::make_shared<ContentDetailScreen>(std::move(s), logger, router);
    ContentDetailParams p{QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie};
    screen->setParams(p);
    screen->onStart();
    // Runs the event loop long enough for the load to get as far as the gate; the loading flag
    // then confirms that it is waiting.
    spin(std::chrono::milliseconds(5));
    EXPECT_TRUE(screen->details()->state().loading);
    // The order is the point of the test: the screen closes first, and only then does the answer
    // arrive.
    screen->onDispose();
    gate->complete();
    spin(std::chrono::milliseconds(5));
    EXPECT_FALSE(screen->details()->state().movieDetails);
}

// ---- actions and play lists ---------------------------------------------------------------------

using DetailPlayback = DetailFixture;

// Runs through a movie, a channel and a series on the same fixture. The movie is pushed for real;
// the later parts read playerParamsForPrimary(), which returns the player's params for inspection.
TEST_F(DetailPlayback, PlayHandsThePlayerEveryFieldForEachKind) {
    CatalogSnapshot catalog;
    catalog.movieCategories = {{Text("2"), Text("Drama")}};
    catalog.liveCategories = {{Text("5"), Text("News")}};

    // A movie: TMDB id and year from its loaded details.
    Movie movie = detailMovie("123", "The Film");
    movie.cover = QStringLiteral("https://img.example/c.jpg");
    movie.containerExtension = QStringLiteral("mkv");
    movie.categoryId = QStringLiteral("2");
    // The item says 2016 and the details say 2017, so the checks can tell the sources apart: the
    // play item keeps 2016, while the page's year is 2017.
    movie.releaseDate = QStringLiteral("2016");
    Movie details = movie;
    details.tmdbId = 550;
    details.releaseDate = QStringLiteral("2017-01-01");
    movieAnswer = Result<Movie>::success(details);
    // The catalogue travels in the items list as a shared pointer to const. It supplies the
    // category name; without it, as in the second opening, there is none.
    open(QVariant::fromValue(movie), StreamType::movie, {QVariant::fromValue(std::make_shared<const CatalogSnapshot>(catalog))});
    screen->playFromDetail();
    // playFromDetail() does not finish the push at once, so the event loop has to run before the
    // router's stack is read.
    spin(std::chrono::milliseconds(5));
    const PlayerPageParams *p = pushedPlayer();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->contentType, StreamType::movie);
    ASSERT_EQ(p->items.size(), 1);
    const QVariantMap item = p->items[0].toMap();
    EXPECT_EQ(item["id"], "123");
    EXPECT_EQ(item["title"], "The Film");
    EXPECT_EQ(item["image"], "https://img.example/c.jpg");
    EXPECT_EQ(item["containerExtension"], "mkv");
    EXPECT_EQ(item["year"], 2016);
    EXPECT_EQ(p->startIndex, 0);
    EXPECT_EQ(p->categoryName, "Drama");
    EXPECT_EQ(p->externalMovieId, 550);
    EXPECT_EQ(p->year, "2017");
    EXPECT_FALSE(p->seriesId);

    // TMDB id 0 goes as none.
    details.tmdbId = 0;
    movieAnswer = Result<Movie>::success(details);
    screen->onDispose();
    router->popIfPossible();
    open(QVariant::fromValue(movie), StreamType::movie);
    EXPECT_FALSE(screen->playerParamsForPrimary()->externalMovieId);
    EXPECT_FALSE(screen->playerParamsForPrimary()->categoryName);  // no catalogue

    // A live channel: the cleaned title, its programme and guide id.
    LiveStream c = detailChannel("3", "C", "5");
    c.displayName = QString::fromUtf8("\u2605 News  HD");
    c.channelId = QStringLiteral("news.tr");
    c.iconUrl = QStringLiteral("https://img.example/n.png");
    TvProgrammeInfo now;
    now.title = QStringLiteral("Evening News");
    c.currentProgramme = now;
    // A and this channel share category "5" and B is in "3", so zapping covers two channels and
    // the shown one is second.
    catalog.liveStreams = {detailChannel("1", "A", "5"), detailChannel("2", "B", "3"), c};
    screen->onDispose();
    open(QVariant::fromValue(c), StreamType::live, {QVariant::fromValue(std::make_shared<const CatalogSnapshot>(catalog))});
    // A TV zaps through the category's channels, starting at the shown one; the desktop hands the
    // shown channel alone.
    struct Hand {
        // The expected outcome for one flavor: how many channels are handed over and where the
        // shown one sits among them.
        bool tv;
        qsizetype items;
        int start;
    };
    for (const Hand &hand : {Hand{true, 2, 1}, Hand{false, 1, 0}}) {
        SCOPED_TRACE(hand.tv ? "tv" : "desktop");
        // Changed on the open screen, since the flavor is asked for again whenever the params are
        // built.
        tvFlavor = hand.tv;
        auto live = screen->playerParamsForPrimary();
        ASSERT_TRUE(live);
        // Size and start are asserted, not just expected, because the next line indexes the list
        // with them.
        ASSERT_EQ(live->items.size(), hand.items);
        ASSERT_EQ(live->startIndex, hand.start);
        const QVariantMap shown = live->items[hand.start].toMap();
        EXPECT_EQ(shown["id"], "3");
        EXPECT_EQ(shown["title"], "News HD");
        EXPECT_EQ(shown["subtitle"], "Evening News");
        EXPECT_EQ(shown["channelKey"], "news.tr");
        EXPECT_EQ(shown["image"], "https://img.example/n.png");
        EXPECT_EQ(live->categoryName, "News");
    }
    tvFlavor = false;

    // A series: every episode in order, starting after a nearly finished one.
    const Series show = detailSeries("77", {{2, {detailEpisode("e21", 2, 1)}},
                                            {1, {detailEpisode("e12", 1, 2), detailEpisode("e11", 1, 1)}}});
    Series loadedShow = show;
    loadedShow.releaseDate = QStringLiteral("2011-04-17");
    loadedShow.cast = QStringLiteral("Sean Bean");
    seriesAnswer = Result<Series>::success(loadedShow);
    // 970 of 1000 s is 97 %, past the point where an episode counts as nearly finished. The start
    // therefore moves from e12 to e21, at index 2, and the label becomes "next episode".
    setProgress({watched("e12", StreamType::series, 970, 1000, "77")});
    screen->onDispose();
    open(QVariant::fromValue(show), StreamType::series);
    auto series = screen->playerParamsForPrimary();
    ASSERT_TRUE(series);
    QStringList ids;
    for (const auto &v : series->items) ids << v.toMap()["id"].toString();
    EXPECT_EQ(ids, (QStringList{"e11", "e12", "e21"}));
    EXPECT_EQ(series->startIndex, 2);
    EXPECT_EQ(series->title, "The Show");
    EXPECT_EQ(series->seriesId, "77");
    // Year and cast exist only on the loaded series, not on the opened item, so both must have
    // come from the details.
    EXPECT_EQ(series->year, "2011");
    EXPECT_EQ(series->cast, "Sean Bean");
    const QVariantMap first = series->items[0].toMap();
    EXPECT_EQ(first["season"], 1);
    EXPECT_EQ(first["episode"], 1);
    EXPECT_EQ(first["durationSecs"], 1200);
    EXPECT_EQ(first["image"], "https://img.example/show.jpg");  // no thumbnail: the cover
    EXPECT_EQ(screen->primaryLabel(), "detail_next_episode");
    // A tapped episode starts there.
    EXPECT_EQ(screen->playerParamsForEpisode("e12")->startIndex, 1);
    // The episode rows keep the season's own order and carry their progress.
    ASSERT_EQ(screen->episodeRows()->rows().size(), 2);
    // The number in front is the row's position and not the episode number: e12 is episode 2 but
    // stands first in the season's own order.
    EXPECT_EQ(screen->episodeRows()->rows()[0].label, "1. Episode e12");
    EXPECT_NEAR(screen->episodeRows()->rows()[0].progress, 0.97, 1e-9);
    // -1 marks an episode without any progress, so it cannot be confused with one that was started
    // and is still at 0.
    EXPECT_EQ(screen->episodeRows()->rows()[1].progress, -1);
}

TEST_F(DetailPlayback, NothingToPlayPushesNothingAndAClosedScreenPushesNothing) {
    // The load succeeds, but the series has no episodes, so there is no play list to hand over.
    seriesAnswer = Result<Series>::success(detailSeries("9"));
    open(QVariant::fromValue(detailSeries("9")), StreamType::series);
    screen->playFromDetail();
    spin(std::chrono::milliseconds(5));
    EXPECT_FALSE(pushedPlayer());

    screen->onDispose();
    open(QVariant::fromValue(detailMovie("5", "Film")), StreamType::movie);
    // The movie itself could be played; only the inactive screen holds the push back.
    screen->setActive(false);  // the screen went before the player could open
    screen->playFromDetail();
    spin(std::chrono::milliseconds(5));
    EXPECT_FALSE(pushedPlayer());
}

TEST_F(DetailPlayback, TogglesHistoryTrailerAndTheTvRequest) {
    // Favorites are loaded as an empty list first, so the later true can only come from the
    // toggle.
    favLoad->reply = [](const auto &) { return Result<std::vector<FavoriteEntry>>::success({}); };
    runTask(favorites->load());
    favToggle->reply = [](const std::optional<CollectionToggleParams> &) {
        return Result<CollectionToggleOutcome<FavoriteTag>>::success({true, std::nullopt});
    };
    setProgress({watched("5", StreamType::movie, 135, 600)});
    cwRemove->reply = [](const auto &) { return Result<Unit>::success(Unit{}); };
    Movie m = detailMovie("5", "Film");
    m.youtubeTrailer = QStringLiteral("dQw4w9WgXcQ");
    m.containerExtension = QStringLiteral("mp4");
    open(QVariant::fromValue(m), StreamType::movie);

    EXPECT_TRUE(screen->showToggles());
    EXPECT_TRUE(screen->showWatchLater());
    EXPECT_FALSE(screen->isFavorite());
    screen->toggleFavoriteFromDetail();
    // The flag turns before the use case has answered. The event loop runs afterwards, and only
    // then is the request counted.
    EXPECT_TRUE(screen->isFavorite());  // at once
    spin(std::chrono::milliseconds(5));
    ASSERT_EQ(favToggle->count(), 1u);
    EXPECT_EQ(favToggle->params(0)->streamId, "5");

    // 465 seconds remain of 600, which is 7.75 minutes and shown as 8.
    EXPECT_EQ(screen->timeLeftMinutes(), 8);
    EXPECT_TRUE(screen->hasProgress());
    screen->removeFromHistory();
    spin(std::chrono::milliseconds(5));
    ASSERT_EQ(cwRemove->count(), 1u);
    // A movie is removed under its own stream id, and the entry is gone from the screen's state
    // once the use case has succeeded.
    EXPECT_EQ(cwRemove->params(0)->streamIds, QStringList{"5"});
    EXPECT_FALSE(screen->hasProgress());

    // The trailer: opened as its watch page; a refusal shows the toast.
    linkOpens = false;
    screen->openTrailer();
    spin(std::chrono::milliseconds(5));
    // The link is handed over once even though opening it is refused; the refusal shows up only as
    // the toast.
    EXPECT_EQ(opened, (std::vector<QString>{"https://www.youtube.com/watch?v=dQw4w9WgXcQ"}));
    EXPECT_EQ(toasts->current().value("message").toMap().value("key"), "error_open_link_failed");

    const auto request = screen->remotePlayRequestFor(account);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, RemotePlayContentType::movie);
    EXPECT_EQ(request->streamId, "5");
    EXPECT_EQ(request->containerExtension, "mp4");
    // The same request in the form QML reads, a map with the key "stream_id".
    EXPECT_EQ(screen->remotePlayRequest().toMap().value("stream_id"), "5");
}

TEST_F(DetailPlayback, ItemsWithoutAnIdRefuseCollectionActionsAndLiveRequestsFollowTheSource) {
    open(QVariant::fromValue(detailChannel(std::nullopt, "Nameless")), StreamType::live);
    EXPECT_FALSE(screen->showToggles());
    // The buttons are hidden for such an item, but the methods can still be called. Each one then
    // refuses by itself and logs its reason.
    screen->toggleFavoriteFromDetail();
    screen->toggleWatchLaterFromDetail();
    screen->removeFromHistory();
    EXPECT_TRUE(logged("Cannot toggle favorite without a stream id"));
    EXPECT_TRUE(logged("Cannot toggle watch later without a stream id"));
    EXPECT_TRUE(logged("Cannot clear the history without a stream id"));
    // Without a stream id there is nothing a TV could be asked to play, so no request is built.
    EXPECT_FALSE(screen->remotePlayRequestFor(account));

    screen->onDispose();
    LiveStream c = detailChannel("42", "News");
    c.channelId = QStringLiteral("news.tr");
    open(QVariant::fromValue(c), StreamType::live);
    EXPECT_FALSE(screen->showWatchLater());
    // The channel does have a guide id here; the account's source decides that it is left out.
    EXPECT_FALSE(screen->remotePlayRequestFor(account)->channelKey);  // Xtream: no key
    // A copy, so the fixture's account stays an Xtream one. Only the source type differs, which
    // makes it the sole cause of the key appearing.
    IptvAccount playlist = account;
    playlist.credentials.sourceType = AccountSourceType::m3u;
    EXPECT_EQ(screen->remotePlayRequestFor(playlist)->channelKey, "news.tr");
}

}  // namespace
}  // namespace brevlin::test
