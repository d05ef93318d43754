// The request's JSON both ways, and the readers and selectors of the protocol's answers and rows.
#include "app/collections/remoteplay/RemotePlayProtocol.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using std::chrono::microseconds;

// Carries just the three fields a request cannot do without: type, account and stream id. Tests
// add optional fields to it one by one.
RemotePlayRequest movie() {
    RemotePlayRequest r;
    r.kind = RemotePlayContentType::movie;
    r.accountId = QStringLiteral("acc-1");
    r.streamId = QStringLiteral("77");
    return r;
}

TEST(RemotePlayRequestJson, WritesOnlyWhatItCarries) {
    RemotePlayRequest bare = movie();
    EXPECT_EQ(bare.toJson(), Json::parse(R"({"type":"movie","account_id":"acc-1","stream_id":"77"})"));

    RemotePlayRequest full = movie();
    full.kind = RemotePlayContentType::series;
    full.seriesId = QString();  // present but empty: still written
    full.seasonNumber = 2;
    full.episodeNumber = 5;
    // Written in whole milliseconds with the rest cut off: 1999 microseconds become 1, not 2.
    full.startPosition = microseconds(1'999);
    // An explicit false is written, while the bare request above has no was_playing at all; the
    // reader can tell "paused" from "not said".
    full.wasPlaying = false;
    full.subtitlesOff = true;
    // Compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(full.toJson().dump(),
              R"({"type":"series","account_id":"acc-1","stream_id":"77","series_id":"","season_number":2,"episode_number":5,)"
              R"("start_position_ms":1,"was_playing":false,"subtitles_off":true})");
}

TEST(RemotePlayRequestJson, ReadsBackWhatItWrote) {
    RemotePlayRequest r = movie();
    r.kind = RemotePlayContentType::live;
    r.title = QStringLiteral("News");
    r.channelKey = QStringLiteral("k");
    r.containerExtension = QStringLiteral("ts");
    // A whole number of milliseconds, because a finer position would lose its remainder in the
    // JSON and the comparison below would fail.
    r.startPosition = std::chrono::milliseconds(90'000);
    r.audioLanguage = QStringLiteral("de");
    auto back = RemotePlayRequest::fromJson(r.toJson());
    ASSERT_TRUE(back.isSuccess());
    // Success alone is not enough: JSON that is no request also succeeds, with an empty value.
    ASSERT_TRUE(back.value());
    EXPECT_EQ(*back.value(), r);
}

TEST(RemotePlayRequestJson, ReadingTellsNoRequestFromABadOne) {
    // Three levels of strictness: JSON that is no object, or lacks a usable type, account or
    // stream id, is "none"; an optional field of the wrong type is an "error"; a start position
    // that cannot be used is dropped and the request stays "ok".
    struct Case {
        const char *json;
        const char *outcome;  // "none", "error" or "ok"
    } cases[] = {
        {R"([1])", "none"},
        {R"({"type":"podcast","account_id":"a","stream_id":"1"})", "none"},
        {R"({"type":"movie","account_id":7,"stream_id":"1"})", "none"},
        {R"({"type":"movie","account_id":"a","stream_id":"1","title":5})", "error"},
        {R"({"type":"movie","account_id":"a","stream_id":"1","was_playing":"yes"})", "error"},
        {R"({"type":"movie","account_id":"a","stream_id":"1","season_number":"2"})", "error"},
        // a number no integer can hold is refused, not converted
        {R"({"type":"movie","account_id":"a","stream_id":"1","episode_number":1e300})", "error"},
        {R"({"type":"movie","account_id":"a","stream_id":"1","season_number":2.9})", "ok"},
        {R"({"type":"movie","account_id":"a","stream_id":"1","start_position_ms":"5000"})", "ok"},
        {R"({"type":"movie","account_id":"a","stream_id":"1","start_position_ms":1e300})", "ok"},
    };
    for (const auto &c : cases) {
        auto r = RemotePlayRequest::fromJson(Json::parse(c.json));
        const std::string outcome = !r.isSuccess() ? "error" : r.value() ? "ok" : "none";
        EXPECT_EQ(outcome, c.outcome) << c.json;
    }
    // The values behind two of the "ok" cases: season 2.9 is cut to 2, and a position given as the
    // text "5000" is left unset instead of being parsed.
    auto truncated = RemotePlayRequest::fromJson(Json::parse(R"({"type":"movie","account_id":"a","stream_id":"1","season_number":2.9,"start_position_ms":"5000"})"));
    EXPECT_EQ(truncated.value()->seasonNumber, 2);
    EXPECT_FALSE(truncated.value()->startPosition);
}

TEST(RemotePlayAnswers, SendStatusAndTargets) {
    EXPECT_EQ(sendOutcomeOf(Json("no_target")), RemotePlaySendOutcome::noTarget);
    // An unknown status and a missing one both end as invalid, so a new word from the backend is
    // never taken for a sent command.
    EXPECT_EQ(sendOutcomeOf(Json("queued")), RemotePlaySendOutcome::invalid);
    EXPECT_EQ(sendOutcomeOf(Json()), RemotePlaySendOutcome::invalid);

    // Rows with an empty device id or an unreadable time are skipped one by one, which leaves tv-1
    // and tv-3. A null os is accepted like a missing one.
    auto targets = readPlaybackTargets(Json::parse(R"([
        {"device_id":"tv-1","last_seen_at":"2026-12-16T09:00:00Z","os":"android"},
        {"device_id":"","last_seen_at":"2026-12-16T09:00:00Z"},
        {"device_id":"tv-2","last_seen_at":"yesterday"},
        {"device_id":"tv-3","last_seen_at":"2026-12-16T08:00:00Z","os":null}])"));
    ASSERT_TRUE(targets.isSuccess());
    ASSERT_EQ(targets.value().size(), 2u);
    EXPECT_EQ(targets.value()[0].deviceId, "tv-1");
    EXPECT_EQ(targets.value()[1].deviceId, "tv-3");
    EXPECT_TRUE(readPlaybackTargets(Json()).isSuccess());
    // Unlike those skipped rows, an os that is not text or a row that is no object fails the whole
    // answer.
    EXPECT_FALSE(readPlaybackTargets(Json::parse(R"([{"device_id":"tv","last_seen_at":"2026-12-16T09:00:00Z","os":3}])")).isSuccess());
    EXPECT_FALSE(readPlaybackTargets(Json::parse(R"(["tv"])")).isSuccess());
}

TEST(RemotePlaySelectors, NewestRowByInstantNotByText) {
    // As texts the first row sorts last; as instants it is the oldest (08:00Z).
    const Json rows = Json::parse(R"([
        {"id":"a","status":"pending","created_at":"2026-12-16T10:00:00+02:00"},
        {"id":"b","status":"pending","created_at":"2026-12-16T09:00:00Z"},
        {"id":"c","status":"received","created_at":"2026-12-16T09:30:00Z"},
        {"id":7,"status":"pending","created_at":"2026-12-16T11:00:00Z"}])");
    // Row 7 has the latest time, 11:00Z, but its id is not text, and c is no longer pending. That
    // leaves a at 08:00Z and b at 09:00Z, so b is chosen.
    EXPECT_EQ(newestPendingCommandId(rows), QStringLiteral("b"));
    // The status plays no part here, so c at 09:30Z comes before b; row 7 is passed over again.
    EXPECT_EQ(latestRowId(rows), QStringLiteral("c"));
    EXPECT_EQ(latestRowId(Json::array()), std::nullopt);

    auto update = selectCommandUpdate(Json::parse(R"([{"id":"x","status":"failed","failure_reason":"limit_reached"}])"), "x");
    ASSERT_TRUE(update.isSuccess() && update.value());
    EXPECT_EQ(update.value()->status, RemotePlayStatus::failed);
    EXPECT_EQ(update.value()->failureReason, QStringLiteral("limit_reached"));
    EXPECT_EQ(remotePlayStatusOf(Json("teleported")), RemotePlayStatus::unknown);
    // A reason that is not text is an error, whereas a row for another command, in the next check,
    // is simply no update.
    EXPECT_FALSE(selectCommandUpdate(Json::parse(R"([{"id":"x","status":"failed","failure_reason":4}])"), "x").isSuccess());
    EXPECT_FALSE(selectCommandUpdate(Json::parse(R"([{"id":"y","status":"failed"}])"), "x").value());
}

}  // namespace
}  // namespace brevlin
