// Journeys through the program as shipped: each test starts the outside world on 127.0.0.1 and
// runs the program phase by phase, each phase in a process of its own (a restart, or a second
// device, is the next phase). A phase acts only as a user can, with clicks and key presses at what
// the window shows, and checks what it shows; it saves screenshots under screenshots/journeys.
#include "tests/journeys/JourneyCatalog.h"
#include "tests/journeys/JourneyWorld.h"
#include "tests/journeys/Program.h"

#include <QTest>
#include <QWindow>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brevlin::journey {
namespace {

// ---- the phases' side ---------------------------------------------------------------------------

bool inPhaseProcess() { return qEnvironmentVariableIsSet("JOURNEY_CHILD"); }

// A phase ends its process itself: the program is not torn down object by object, as a user's
// program is not when the window closes.
[[noreturn]] void endPhase() {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

#define PHASE(name)                                                                          \
    void name##Body(Program &app);                                                           \
    TEST(Phase, name) {                                                                      \
        if (!inPhaseProcess()) GTEST_SKIP() << "a phase runs only in its journey's process"; \
        Program app;                                                                         \
        if (app.started()) name##Body(app);                                                  \
        if (app.started() && ::testing::Test::HasFailure()) app.shot(#name "-failed");       \
        app.close();                                                                         \
        endPhase();                                                                          \
    }                                                                                        \
    void name##Body(Program &app)

void continueAsGuest(Program &app) { ASSERT_TRUE(app.clickText(Program::tr("button_continue_as_guest"), 30000)); }

// Saves the form, then opens the saved account from the list, as the account page asks.
void saveAndOpen(Program &app, const QString &name) {
    ASSERT_TRUE(app.fill(Program::tr("label_account_name"), name));
    ASSERT_TRUE(app.clickText(Program::tr("button_save_account")));
    ASSERT_TRUE(app.clickText(name, 30000)) << "the saved account is not in the list";
}

// The add-account form in its separate-fields mode.
void addSource(Program &app, const QString &name, const QString &server, const QString &username, const QString &password) {
    if (app.waitUntil([&] { return app.shows(Program::tr("account_input_mode_manual")); }, 15000))
        app.clickText(Program::tr("account_input_mode_manual"));
    ASSERT_TRUE(app.fill(Program::tr("label_server_url"), server));
    ASSERT_TRUE(app.fill(Program::tr("label_username"), username));
    if (!password.isEmpty()) {
        ASSERT_TRUE(app.fill(Program::tr("label_password"), password));
    }
    app.shot(QStringLiteral("add-source"));
    saveAndOpen(app, name);
}

void addPanel(Program &app) { addSource(app, kPanelName, Program::env("JOURNEY_PANEL_URL"), kPanelUser, kPanelPassword); }

// The gear at the end of home's top bar.
void openSettings(Program &app) {
    QQuickItem *gear = app.waitForNamed("settingsIcon", 30000);
    ASSERT_TRUE(gear);
    app.click(gear);
}

// The player's controls come up with a tap on the picture (and a second tap hides them).
void wakeControls(Program &app) {
    const auto up = [&] { return app.findNamed("controlsOverlay") != nullptr; };
    if (up()) return;
    if (QQuickItem *video = app.findNamed("videoArea")) {
        app.clickAt(video, 0.5, 0.3);
        app.waitUntil(up, 1500);
    }
}

// Live: the controls are up and have no seek bar (the live bar shows only when behind the edge).
bool playsLive(Program &app) { return app.findNamed("controlsOverlay") && !app.findNamed("seekBar"); }

int shownPosition(Program &app) {
    QQuickItem *text = app.findNamed("positionText");
    return text ? secondsOf(text->property("text").toString()) : -1;
}

// The position the player shows once its controls are up; -1 when they never come.
int readPosition(Program &app) {
    int seen = -1;
    app.waitUntil(
        [&] {
            wakeControls(app);
            return (seen = shownPosition(app)) >= 0;
        },
        5000);
    return seen;
}

// Waits until the player shows a position of at least `seconds`; the last one seen.
int waitForPosition(Program &app, int seconds, int ms = 20000) {
    int seen = -1;
    app.waitUntil(
        [&] {
            wakeControls(app);
            seen = shownPosition(app);
            return seen >= seconds;
        },
        ms);
    return seen;
}

// The desktop player offers no list panel: no play-list button among its controls.
bool offersPlayList(Program &app) {
    wakeControls(app);
    return app.findNamed("panelButton") != nullptr;
}

// The player's title line, once its controls are up.
QString playerTitle(Program &app) {
    wakeControls(app);
    QQuickItem *title = app.findNamed("playerTitle");
    return title ? title->property("text").toString() : QString();
}

// Back from the player, as a user does it: the back button once the controls are up, else Esc;
// again if the first one was lost to the controls coming or going.
void leavePlayer(Program &app) {
    const auto gone = [&] { return app.findNamed("videoArea") == nullptr; };
    for (int attempt = 0; attempt < 3 && !gone(); ++attempt) {
        wakeControls(app);
        if (QQuickItem *back = app.findNamed("backButton")) app.click(back);
        else app.key(Qt::Key_Escape);
        app.waitUntil(gone, 3000);
    }
    app.settle(500);
}

// The watched share the detail's progress line shows (its fill against its track); -1 without one.
double shownProgress(Program &app) {
    QQuickItem *left = app.findNamed("timeLeftText");
    if (!left || !left->parentItem() || left->parentItem()->childItems().isEmpty()) return -1;
    QQuickItem *track = left->parentItem()->childItems().first();
    if (track->childItems().isEmpty() || track->width() <= 0) return -1;
    return track->childItems().first()->width() / track->width();
}

// ---- journey 1 ----------------------------------------------------------------------------------

PHASE(XtreamMovieResume) {
    continueAsGuest(app);
    addPanel(app);
    // Home lists the three kinds of the panel.
    ASSERT_TRUE(app.waitFor(movieName(1), 40000));
    app.shot("1-home");
    EXPECT_TRUE(app.clickText(Program::tr("desktop_tab_series")));
    EXPECT_TRUE(app.waitFor(kSeriesName));
    EXPECT_TRUE(app.clickText(Program::tr("desktop_tab_tv_channels")));
    EXPECT_TRUE(app.waitFor(kNewsChannels[0]));
    ASSERT_TRUE(app.clickText(Program::tr("desktop_tab_movies")));
    ASSERT_TRUE(app.clickText(movieName(1)));
    ASSERT_TRUE(app.clickText(Program::tr("detail_play")));
    ASSERT_GE(waitForPosition(app, 1), 1) << "the movie does not play";
    // Seek to the middle on the seek bar.
    wakeControls(app);
    QQuickItem *bar = app.waitForNamed("seekSlider");
    ASSERT_TRUE(bar);
    app.clickAt(bar, 0.5, 0.5);
    const int middle = waitForPosition(app, kMovieSeconds / 2 - 5);
    ASSERT_GE(middle, kMovieSeconds / 2 - 5) << "the seek did not take";
    app.settle(2500);
    const int left = readPosition(app);
    ASSERT_GE(left, 0);
    app.shot("1-player-middle");
    leavePlayer(app);
    // The detail offers Resume with its progress.
    ASSERT_TRUE(app.waitFor(Program::tr("detail_resume"))) << "no Resume after watching to " << left << " s";
    app.waitUntil([&] { return shownProgress(app) > 0; }, 5000);
    const double saved = shownProgress(app);
    EXPECT_NEAR(saved, double(left) / kMovieSeconds, 0.1) << "the detail shows another progress";
    app.shot("1-detail-resume");
    ASSERT_TRUE(app.clickText(Program::tr("detail_resume")));
    // Playback starts within 2 s of the saved position.
    int first = -1;
    app.waitUntil(
        [&] {
            wakeControls(app);
            first = shownPosition(app);
            return first > 0;
        },
        20000);
    app.settle(1500);
    const int resumed = readPosition(app);
    app.shot("1-player-resumed");
    // 1.5 s after the first position shown, so at most 2 s off plus that.
    EXPECT_GE(resumed, left - 2) << "resumed at " << resumed << " s, left at " << left << " s (first shown " << first << ")";
    EXPECT_LE(resumed, left + 4) << "resumed at " << resumed << " s, left at " << left << " s (first shown " << first << ")";
    leavePlayer(app);
    ASSERT_TRUE(app.waitFor(Program::tr("detail_resume"))) << "Resume is gone after leaving again";
    app.settle(500);
    EXPECT_GE(shownProgress(app), saved - 0.01) << "leaving again saved a smaller position";
    // Back home: the movie is in continue watching.
    app.key(Qt::Key_Escape);
    if (!app.waitUntil([&] { return app.shows(Program::tr("desktop_rail_continue_watching")); }, 5000)) {
        if (QQuickItem *back = app.find(Program::tr("button_back"))) app.click(back);
    }
    ASSERT_TRUE(app.waitFor(Program::tr("desktop_rail_continue_watching")));
    app.shot("1-home-continue");
    ASSERT_TRUE(app.clickText(Program::tr("desktop_rail_continue_watching")));
    EXPECT_TRUE(app.waitFor(movieName(1)));
}

// ---- journey 2 ----------------------------------------------------------------------------------

// From home with the panel: opens the series and plays the last episode of its first season.
void startSeriesSeasonEnd(Program &app, const QString &detailShot) {
    ASSERT_TRUE(app.waitFor(movieName(1), 40000));
    ASSERT_TRUE(app.clickText(Program::tr("desktop_tab_series")));
    ASSERT_TRUE(app.clickText(kSeriesName));
    ASSERT_TRUE(app.clickText(episodeTitle(1, 2), 15000, false));
    app.shot(detailShot);
    // Now and then the first click on a tile of a page that has just opened is lost (the router
    // takes one push at a time); a user clicks again.
    if (!app.waitUntil([&] { return app.findNamed("videoArea") != nullptr; }, 5000)) {
        ASSERT_TRUE(app.clickText(episodeTitle(1, 2), 5000, false));
    }
    ASSERT_GE(waitForPosition(app, 1), 1) << "the episode does not play";
}

// Seeks near the end of the playing episode; true once the up-next card has come and `next`
// plays from its start.
bool playOnToNext(Program &app, const QString &next, const QString &upNextShot) {
    wakeControls(app);
    QQuickItem *bar = app.waitForNamed("seekSlider");
    if (!bar) return false;
    app.clickAt(bar, 0.96, 0.5);
    if (!app.waitForNamed("upNextCard", 30000)) return false;
    app.shot(upNextShot);
    return app.waitUntil(
        [&] {
            wakeControls(app);
            return app.shows(next, false) && shownPosition(app) >= 1 && shownPosition(app) < 30;
        },
        40000);
}

PHASE(SeriesUpNext) {
    continueAsGuest(app);
    addPanel(app);
    ASSERT_NO_FATAL_FAILURE(startSeriesSeasonEnd(app, "2-detail"));
    ASSERT_TRUE(playOnToNext(app, episodeTitle(2, 1), "2-up-next"))
        << "the next episode does not play; shown: " << app.texts().join(" | ").toStdString();
    // No list panel on the desktop: the next button goes on to the season's next episode.
    EXPECT_FALSE(offersPlayList(app)) << "the desktop player offers a play list";
    wakeControls(app);
    QQuickItem *next = app.waitForNamed("nextButton");
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->isEnabled()) << "no next episode after S2E1";
    app.click(next);
    EXPECT_TRUE(app.waitUntil(
        [&] {
            wakeControls(app);
            return app.shows(episodeTitle(2, 2), false) && !app.shows(episodeTitle(2, 1), false);
        },
        20000))
        << "the next button did not play S2E2; shown: " << app.texts().join(" | ").toStdString();
    app.shot("2-next-episode");
}

// ---- journey 3 ----------------------------------------------------------------------------------

PHASE(PlaylistLiveWithGuide) {
    continueAsGuest(app);
    if (app.waitUntil([&] { return app.shows(Program::tr("account_input_mode_m3u")); }, 15000))
        app.clickText(Program::tr("account_input_mode_m3u"));
    ASSERT_TRUE(app.fill(Program::tr("label_m3u_url"), Program::env("JOURNEY_PLAYLIST_URL")));
    saveAndOpen(app, kPlaylistName);
    ASSERT_TRUE(app.clickText(Program::tr("desktop_tab_tv_channels"), 40000));
    ASSERT_TRUE(app.clickText(kNewsChannels[0]));
    // Now and next from the guide.
    EXPECT_TRUE(app.waitFor(kNowProgramme, 20000, false));
    EXPECT_TRUE(app.waitFor(kNextProgramme, 5000, false));
    app.shot("3-detail-guide");
    ASSERT_TRUE(app.clickText(Program::tr("detail_play")));
    ASSERT_TRUE(app.waitUntil([&] {
        wakeControls(app);
        return playsLive(app);
    }));
    app.settle(2000);
    // The desktop plays the shown channel alone: no list to open, no next channel to zap to.
    EXPECT_FALSE(offersPlayList(app)) << "the desktop player offers a play list";
    EXPECT_EQ(playerTitle(app), kNewsChannels[0]);
    wakeControls(app);
    QQuickItem *next = app.findNamed("nextButton");
    EXPECT_TRUE(next && !next->isEnabled()) << "a next-channel control looks usable with one channel";
    app.shot("3-channel-alone");
    // Another channel is picked where the user found the first one: home's list.
    leavePlayer(app);
    app.key(Qt::Key_Escape);
    if (!app.waitUntil([&] { return app.shows(kNewsChannels[1]); }, 5000)) {
        if (QQuickItem *back = app.find(Program::tr("button_back"))) app.click(back);
    }
    ASSERT_TRUE(app.clickText(kNewsChannels[1], 10000));
    ASSERT_TRUE(app.clickText(Program::tr("detail_play")));
    EXPECT_TRUE(app.waitUntil([&] { return playerTitle(app) == kNewsChannels[1]; }, 15000))
        << "the chosen channel does not play; shown: " << app.texts().join(" | ").toStdString();
    app.shot("3-other-channel");
}

// ---- journey 4 ----------------------------------------------------------------------------------

PHASE(PortalCatalogueAndChannel) {
    continueAsGuest(app);
    addSource(app, kPortalName, Program::env("JOURNEY_PORTAL_URL"), kPortalMac, QString());
    ASSERT_TRUE(app.clickText(Program::tr("desktop_tab_movies"), 40000));
    EXPECT_TRUE(app.waitFor(kPortalMovies[0], 30000));
    ASSERT_TRUE(app.clickText(Program::tr("desktop_tab_tv_channels")));
    ASSERT_TRUE(app.clickText(kPortalChannels[0], 30000));
    ASSERT_TRUE(app.clickText(Program::tr("detail_play")));
    EXPECT_TRUE(app.waitUntil([&] {
        wakeControls(app);
        return playsLive(app) && app.findNamed("errorView") == nullptr;
    }));
    app.settle(2000);
    EXPECT_FALSE(app.findNamed("errorMessage")) << "the channel failed to play";
    app.shot("4-portal-channel");
}

// ---- journey 5 ----------------------------------------------------------------------------------

// Creates the cloud account from the sign-in screen.
void signUp(Program &app) {
    ASSERT_TRUE(app.clickText(Program::tr("link_create_account"), 30000));
    ASSERT_TRUE(app.fill(Program::tr("label_email"), kEmail));
    ASSERT_TRUE(app.fill(Program::tr("label_password"), kPassword));
    ASSERT_TRUE(app.fill(Program::tr("label_confirm_password"), kPassword));
    ASSERT_TRUE(app.clickText(Program::tr("button_create_account")));
}

PHASE(SignUpAddSourceFavourite) {
    ASSERT_NO_FATAL_FAILURE(signUp(app));
    addPanel(app);
    ASSERT_TRUE(app.clickText(movieName(2), 40000));
    ASSERT_TRUE(app.clickText(Program::tr("detail_add_to_favorites")));
    ASSERT_TRUE(app.waitFor(Program::tr("detail_favorite_remove")));
    app.shot("5-favourite");
    app.settle(1500);  // the cloud has the row
}

// Signs in on a device that has not seen the cloud account and opens its source from the list.
void signInAndOpenPanel(Program &app) {
    ASSERT_TRUE(app.fill(Program::tr("label_email"), kEmail));
    ASSERT_TRUE(app.fill(Program::tr("label_password"), kPassword));
    ASSERT_TRUE(app.clickText(Program::tr("button_login")));
    ASSERT_TRUE(app.clickText(kPanelName, 30000)) << "the cloud account is not in the list";
    ASSERT_TRUE(app.waitFor(movieName(1), 40000));
}

PHASE(SignInOnSecondDevice) {
    // The account came along: signed in, the user opens it from the account list; its catalogue
    // is on home, and the favourite is in favourites.
    ASSERT_NO_FATAL_FAILURE(signInAndOpenPanel(app));
    ASSERT_TRUE(app.clickText(Program::tr("desktop_rail_favorites")));
    EXPECT_TRUE(app.waitFor(movieName(2)));
    app.shot("5-second-device-favourites");
    openSettings(app);
    ASSERT_TRUE(app.clickText(Program::tr("desktop_settings_sign_out")));
    // The confirmation's button is the topmost "Sign out".
    ASSERT_TRUE(app.clickText(Program::tr("dialog_logout_title")));
    EXPECT_TRUE(app.waitFor(Program::tr("button_continue_as_guest"), 20000)) << "not back at the sign-in screen";
    app.shot("5-signed-out");
}

// ---- journey 6 ----------------------------------------------------------------------------------

QString mailedCode() {
    QString code;
    for (int i = 0; i < 50 && code.isEmpty(); ++i) {
        code = Program::ask("/mail?to=" + kEmail);
        if (code.isEmpty()) QTest::qWait(100);
    }
    return code;
}

PHASE(PasswordResetAndDeletion) {
    ASSERT_TRUE(app.clickText(Program::tr("link_forgot_password"), 30000));
    ASSERT_TRUE(app.fill(Program::tr("label_email"), kEmail));
    ASSERT_TRUE(app.clickText(Program::tr("button_send_reset_code")));
    ASSERT_TRUE(app.waitFor(Program::tr("label_verification_code")));
    const QString code = mailedCode();
    ASSERT_FALSE(code.isEmpty()) << "no code was e-mailed";
    ASSERT_TRUE(app.fill(Program::tr("label_verification_code"), code));
    ASSERT_TRUE(app.fill(Program::tr("label_new_password"), kNewPassword));
    ASSERT_TRUE(app.fill(Program::tr("label_confirm_password"), kNewPassword));
    ASSERT_TRUE(app.clickText(Program::tr("button_reset_password")));
    EXPECT_TRUE(app.waitFor(Program::tr("message_password_reset_success"), 15000)) << "no confirmation of the reset";
    app.shot("6-reset-toast");
    EXPECT_TRUE(app.waitFor(Program::tr("button_continue_as_guest"))) << "not back at the sign-in screen";

    // Signed in with the new password, the account is deleted from the settings.
    app.waitGone(Program::tr("message_password_reset_success"), 10000);
    ASSERT_TRUE(app.fill(Program::tr("label_email"), kEmail));
    ASSERT_TRUE(app.fill(Program::tr("label_password"), kNewPassword));
    ASSERT_TRUE(app.clickText(Program::tr("button_login")));
    // Settings are reached from home, so the new account gets a source first.
    addPanel(app);
    openSettings(app);
    ASSERT_TRUE(app.clickText(Program::tr("settings_delete_account_title")));
    ASSERT_TRUE(app.clickText(Program::tr("button_send_delete_code")));
    ASSERT_TRUE(app.waitFor(Program::tr("label_verification_code")));
    const QString deletion = mailedCode();
    ASSERT_FALSE(deletion.isEmpty());
    ASSERT_TRUE(app.fill(Program::tr("label_verification_code"), deletion));
    ASSERT_TRUE(app.clickText(Program::tr("button_delete_account_confirm")));
    EXPECT_TRUE(app.waitFor(Program::tr("message_account_deleted"), 15000)) << "no confirmation of the deletion";
    app.shot("6-deleted-toast");
    EXPECT_TRUE(app.waitFor(Program::tr("button_continue_as_guest"))) << "not back at the sign-in screen";
}

// ---- journey 7 ----------------------------------------------------------------------------------

PHASE(FirstRunWithPanel) {
    continueAsGuest(app);
    addPanel(app);
    ASSERT_TRUE(app.waitFor(movieName(1), 40000));
    app.settle(1500);  // the catalogue is in the cache
}

PHASE(RestartWithPanelDown) {
    ASSERT_TRUE(app.waitFor(movieName(1), 40000)) << "the cached catalogue is not shown";
    ASSERT_TRUE(app.waitFor(Program::tr("home_refresh_failed"), 40000));
    app.shot("7-refresh-failed");
    ASSERT_EQ(Program::ask("/panel/up"), "up");
    ASSERT_TRUE(app.clickText(Program::tr("button_retry")));
    EXPECT_TRUE(app.waitFor(Program::tr("home_refresh_up_to_date"), 30000)) << "Retry did not refresh";
    EXPECT_TRUE(app.waitFor(movieName(1)));
    app.shot("7-refreshed");
}

// ---- journey 8 ----------------------------------------------------------------------------------

bool fullScreen(Program &app) { return app.window().visibility() == QWindow::FullScreen; }

PHASE(FullScreenAndBack) {
    continueAsGuest(app);
    addPanel(app);
    ASSERT_TRUE(app.clickText(movieName(1), 40000));
    ASSERT_TRUE(app.clickText(Program::tr("detail_play")));
    ASSERT_GE(waitForPosition(app, 1), 1);
    wakeControls(app);
    QQuickItem *button = app.waitForNamed("fullscreenButton");
    ASSERT_TRUE(button);
    app.click(button);
    ASSERT_TRUE(app.waitUntil([&] { return fullScreen(app); }, 5000)) << "the window did not go full screen";
    app.key(Qt::Key_Escape);
    EXPECT_TRUE(app.waitUntil([&] { return !fullScreen(app); }, 5000)) << "Esc left the window full screen";
    // Full screen again, then leaving the player.
    wakeControls(app);
    if ((button = app.waitForNamed("fullscreenButton"))) app.click(button);
    ASSERT_TRUE(app.waitUntil([&] { return fullScreen(app); }, 5000));
    leavePlayer(app);
    EXPECT_TRUE(app.waitUntil([&] { return !fullScreen(app); }, 5000)) << "leaving the player left the window full screen";
    app.shot("8-after-player");
}

// ---- journey 9 ----------------------------------------------------------------------------------

PHASE(GridPlaceKept) {
    continueAsGuest(app);
    addPanel(app);
    ASSERT_TRUE(app.waitFor(movieName(1), 40000));
    ASSERT_TRUE(app.clickText(Program::tr("desktop_tab_movies")));
    const QString target = movieName(kMovieCount - 6);
    QQuickItem *first = app.waitFor(movieName(1));
    ASSERT_TRUE(first);
    // The pointer rests on the grid where the first tile was, while the tiles move under it.
    const QPointF onGrid = first->mapToScene(QPointF(first->width() / 2, first->height() / 2));
    for (int i = 0; i < 40 && !app.find(target, true, true); ++i) app.wheelAt(onGrid, -2);
    QQuickItem *title = app.waitFor(target, 5000);
    ASSERT_TRUE(title) << "scrolling never showed " << target.toStdString();
    const QPointF before = title->mapToScene(QPointF(0, 0));
    // A few pixels either way are the tile lifting under the pointer; a lost place is a row.
    constexpr double kSamePlace = 8;
    app.shot("9-grid-scrolled");
    const auto placeOf = [&]() -> std::optional<QPointF> {
        if (QQuickItem *t = app.find(target, true, true)) return t->mapToScene(QPointF(0, 0));
        return std::nullopt;
    };
    const auto backToGrid = [&] {
        if (QQuickItem *back = app.find(Program::tr("button_back"))) app.click(back);
        else app.key(Qt::Key_Escape);
        app.settle(800);
    };
    // Open, play, come back.
    app.click(title);
    ASSERT_TRUE(app.clickText(Program::tr("detail_play")));
    ASSERT_GE(waitForPosition(app, 1), 1);
    leavePlayer(app);
    ASSERT_TRUE(app.waitFor(Program::tr("detail_resume")));
    backToGrid();
    auto after = placeOf();
    ASSERT_TRUE(after) << "the grid is not where it was; shown: " << app.texts().join(" | ").toStdString();
    EXPECT_NEAR(after->y(), before.y(), kSamePlace);
    // Open, toggle the favourite, come back.
    ASSERT_TRUE(app.clickText(target, 5000));
    ASSERT_TRUE(app.clickText(Program::tr("detail_add_to_favorites")));
    ASSERT_TRUE(app.waitFor(Program::tr("detail_favorite_remove")));
    backToGrid();
    after = placeOf();
    ASSERT_TRUE(after) << "the grid is not where it was after a favourite; shown: " << app.texts().join(" | ").toStdString();
    EXPECT_NEAR(after->y(), before.y(), kSamePlace);
    app.shot("9-grid-kept");
}

// ---- journey 10 ---------------------------------------------------------------------------------

// The series' rail entry on the Series page lists the series, not the empty text.
void expectSeriesInContinueWatching(Program &app) {
    ASSERT_TRUE(app.clickText(Program::tr("desktop_tab_series")));
    ASSERT_TRUE(app.clickText(Program::tr("desktop_rail_continue_watching")));
    EXPECT_TRUE(app.waitFor(kSeriesName, 15000))
        << "the series is not in continue watching; shown: " << app.texts().join(" | ").toStdString();
    EXPECT_FALSE(app.shows(Program::tr("home_no_content")));
}

PHASE(SeriesWatchedIntoTheNextSeason) {
    ASSERT_NO_FATAL_FAILURE(signUp(app));
    addPanel(app);
    // The last episode of the first season to its end, the next season's first through up next,
    // and its second through up next again; the user leaves during that one.
    ASSERT_NO_FATAL_FAILURE(startSeriesSeasonEnd(app, "10-detail"));
    ASSERT_TRUE(playOnToNext(app, episodeTitle(2, 1), "10-up-next")) << "the next season does not start";
    ASSERT_TRUE(playOnToNext(app, episodeTitle(2, 2), "10-up-next-again")) << "its second episode does not start";
    ASSERT_GE(waitForPosition(app, 5), 5);
    leavePlayer(app);
    ASSERT_TRUE(app.waitFor(Program::tr("detail_resume")));
    app.key(Qt::Key_Escape);
    if (!app.waitUntil([&] { return app.shows(Program::tr("desktop_rail_continue_watching")); }, 5000)) {
        if (QQuickItem *back = app.find(Program::tr("button_back"))) app.click(back);
    }
    expectSeriesInContinueWatching(app);
    app.shot("10-series-continue");
}

PHASE(SeriesStillInContinueWatchingAfterARestart) {
    ASSERT_TRUE(app.waitFor(movieName(1), 40000));
    expectSeriesInContinueWatching(app);
    app.shot("10-series-continue-restarted");
}

PHASE(SeriesInContinueWatchingOnASecondDevice) {
    ASSERT_NO_FATAL_FAILURE(signInAndOpenPanel(app));
    expectSeriesInContinueWatching(app);
    app.shot("10-series-continue-second-device");
}

// ---- journey 11 ---------------------------------------------------------------------------------

PHASE(GuestSourceMovedAtSignUp) {
    continueAsGuest(app);
    addPanel(app);
    ASSERT_TRUE(app.waitFor(movieName(1), 40000));
    openSettings(app);
    ASSERT_TRUE(app.clickText(Program::tr("button_sign_in_or_register")));
    ASSERT_NO_FATAL_FAILURE(signUp(app));
    ASSERT_TRUE(app.clickText(Program::tr("guest_migration_move"), 30000)) << "no migration dialog";
    ASSERT_TRUE(app.waitFor(Program::tr("guest_migration_complete"), 30000));
    app.shot("11-moved");
    ASSERT_TRUE(app.clickText(Program::tr("button_ok")));
    // The account list shows the moved source as the active one.
    ASSERT_TRUE(app.waitFor(kPanelName, 30000));
    EXPECT_TRUE(app.waitFor(Program::tr("desktop_account_active"), 10000)) << "no source is active after the move";
    app.shot("11-accounts-after-move");
}

PHASE(MovedSourceOpensAtTheNextStart) {
    // Active in the cloud, the source opens straight on home.
    EXPECT_TRUE(app.waitFor(movieName(1), 40000)) << "shown: " << app.texts().join(" | ").toStdString();
    app.shot("11-next-start");
}

// ---- the test process's side --------------------------------------------------------------------

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        if (inPhaseProcess()) GTEST_SKIP();
        ASSERT_TRUE(world.ready()) << "the media could not be made";
    }
    JourneyWorld world;
};

TEST_F(Journey, XtreamMovieResume) { EXPECT_TRUE(world.runPhase("XtreamMovieResume", world.newHome())); }
TEST_F(Journey, SeriesUpNext) { EXPECT_TRUE(world.runPhase("SeriesUpNext", world.newHome())); }
TEST_F(Journey, PlaylistLiveWithGuide) { EXPECT_TRUE(world.runPhase("PlaylistLiveWithGuide", world.newHome())); }
TEST_F(Journey, PortalCatalogueAndChannel) { EXPECT_TRUE(world.runPhase("PortalCatalogueAndChannel", world.newHome())); }

TEST_F(Journey, CloudAccountOnTwoDevices) {
    world.backend();
    ASSERT_TRUE(world.runPhase("SignUpAddSourceFavourite", world.newHome()));
    EXPECT_TRUE(world.runPhase("SignInOnSecondDevice", world.newHome()));
}

TEST_F(Journey, PasswordResetAndDeletion) {
    world.backend().addUser({kEmail, kPassword});
    EXPECT_TRUE(world.runPhase("PasswordResetAndDeletion", world.newHome()));
    EXPECT_FALSE(world.backend().userIdByEmail(kEmail)) << "the account is still there";
}

TEST_F(Journey, RestartWithPanelDown) {
    const QString home = world.newHome();
    ASSERT_TRUE(world.runPhase("FirstRunWithPanel", home));
    world.panel().server().stop();
    EXPECT_TRUE(world.runPhase("RestartWithPanelDown", home));
}

TEST_F(Journey, SeriesInContinueWatching) {
    world.backend();
    const QString home = world.newHome();
    ASSERT_TRUE(world.runPhase("SeriesWatchedIntoTheNextSeason", home, std::chrono::seconds(240)));
    EXPECT_TRUE(world.runPhase("SeriesStillInContinueWatchingAfterARestart", home));
    EXPECT_TRUE(world.runPhase("SeriesInContinueWatchingOnASecondDevice", world.newHome()));
}

TEST_F(Journey, GuestSourceMovedAtSignUp) {
    world.backend();
    const QString home = world.newHome();
    ASSERT_TRUE(world.runPhase("GuestSourceMovedAtSignUp", home));
    EXPECT_TRUE(world.runPhase("MovedSourceOpensAtTheNextStart", home));
}

TEST_F(Journey, FullScreenAndBack) { EXPECT_TRUE(world.runPhase("FullScreenAndBack", world.newHome())); }
TEST_F(Journey, GridPlaceKept) { EXPECT_TRUE(world.runPhase("GridPlaceKept", world.newHome())); }

}  // namespace
}  // namespace brevlin::journey
