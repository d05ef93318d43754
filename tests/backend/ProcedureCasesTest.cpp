// One table of cases for the remote procedures that the fake backend (tests/support/backend)
// answers in place of the real project: each case runs against the fake and against the
// backend's migrations on PostgreSQL 15 (run.sh starts the cluster), and each answer must be the
// case's on both. The client tests trust the fake's limits, refusals and row rules; these cases
// hold it to the migrations'. What the fake leaves out on purpose (backend/README.md) has no case.
#include "app/core/DateTime.h"
#include "app/core/Json.h"
#include "tests/support/Requirement.h"
#include "tests/support/backend/FakeBackend.h"

#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace brevlin::test {
namespace {

// What a step's answer is compared by: the parts of it that both sides must agree on (ids and
// times are each side's own).
using Projection = std::function<Json(const Json &answer)>;

// Steps run in the order listed, and one leaves its rows behind for the next. The runners read
// just the fields of the step's own kind; the helpers below fill those and leave the others empty.
struct Step {
    enum Kind { call, seed, age } kind = call;
    QString who;    // call: "alice", "bob" or "anon"
    QString name;   // call: the procedure; seed, age: the table
    Json body;      // call: the arguments; seed: the row ("$alice" and "$bob" name the users)
    // Must be set on a call that can succeed, as expectCase invokes it on the answer and an empty
    // std::function would throw.
    Projection project;
    // Compared as written: user names are not replaced here, so an expected value cannot hold
    // "$alice" for her id.
    Json expected;  // call: the projected answer, or {"error": SQLSTATE}
    QString column;  // age: the time column, moved `seconds` back on the rows whose `match` is `value`
    int seconds = 0;
    // An empty match means that the rows of the whole table are aged. value may be "$alice" or
    // "$bob", replaced by that side's id for the user before the comparison.
    QString match, value;
};

Step call(const char *who, const char *procedure, Json args, Json expected, Projection project) {
    return Step{Step::call, QString::fromLatin1(who), QString::fromLatin1(procedure), std::move(args), std::move(project),
                std::move(expected)};
}
Step seed(const char *table, Json row) { return Step{Step::seed, {}, QString::fromLatin1(table), std::move(row)}; }
// Leaving out match and value gives null strings, which the runners take as no filter. Shifts of a
// stored time add up: ages of 110 and then 15 seconds put it 125 seconds back.
Step age(const char *table, const char *column, int seconds, const char *match = nullptr, const char *value = nullptr) {
    Step s{Step::age, {}, QString::fromLatin1(table)};
    s.column = QString::fromLatin1(column);
    s.seconds = seconds;
    s.match = QString::fromLatin1(match);
    s.value = QString::fromLatin1(value);
    return s;
}

// The shape that expectCase gives a refused call, so it is compared without a projection. SQLSTATE
// 42501 is PostgreSQL's insufficient privilege and 22023 its invalid parameter value.
Json refused(const char *sqlstate) { return Json{{"error", sqlstate}}; }

Json whole(const Json &answer) { return answer; }

// A text answer itself, or an object's "status".
Json status(const Json &answer) { return answer.is_object() ? answer.value("status", Json()) : answer; }

// A device verdict (bare, or under "device" as the heartbeat answers it): its status and the
// devices in use by id, the caller's marked with "*".
Json verdict(const Json &answer) {
    const Json &v = answer.contains("device") ? answer["device"] : answer;
    std::vector<std::string> ids;
    for (const auto &d : v.value("active", Json::array()))
        ids.push_back(d.value("device_id", std::string()) + (d.value("is_current", false) ? "*" : ""));
    // Sorting frees the result from the order in which a side lists its devices: a-tv (the
    // caller's) before a-desk still gives "a-desk,a-tv*". A blocked caller is not among the
    // devices in use, so the cases expect no star there.
    std::sort(ids.begin(), ids.end());
    std::string joined;
    for (const auto &id : ids) joined += (joined.empty() ? "" : ",") + id;
    return Json{{"status", v.value("status", Json())}, {"devices", joined}};
}

Json updateStatus(const Json &config) { return config.value("update", Json::object()).value("status", Json()); }

// The named fields (dotted for nested ones) of an object, or of each row of a list.
Projection pick(std::vector<std::string> paths) {
    return [paths](const Json &answer) {
        const auto one = [&](const Json &object) {
            Json out = Json::object();
            for (const auto &path : paths) {
                const Json *at = &object;
                // Takes the path key by key. For "ticket.subject" the first dot is at 6, giving
                // "ticket" and a restart at 7; no dot follows, so the end, 14, stands in for it,
                // giving "subject" and 15, past the end. A missing key, or a step into something
                // that is not an object, makes at null and ends the loop.
                for (size_t from = 0; at && from <= path.size();) {
                    const size_t dot = std::min(path.find('.', from), path.size());
                    const std::string key = path.substr(from, dot - from);
                    at = at->is_object() && at->contains(key) ? &(*at)[key] : nullptr;
                    from = dot + 1;
                }
                // The whole dotted path is the key of the result. An absent field comes out as
                // null, the same as one that is present and null, so a claim that finds nothing
                // can be expected to have a null id however a side answers it.
                out[path] = at ? *at : Json();
            }
            return out;
        };
        if (!answer.is_array()) return one(answer);
        Json rows = Json::array();
        for (const auto &row : answer) rows.push_back(one(row));
        return rows;
    };
}

// The name serves twice: Google Test takes it as the test's name, so it may hold only letters,
// digits and underscores, and runOnPostgres makes a database name from its first 40 characters in
// lower case. Names must still differ after that cut.
struct Case {
    const char *name;
    std::vector<Step> steps;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const char *const kAccount = "acc00000-0000-4000-8000-00000000000a";
const char *const kCommand = "c0000000-0000-4000-8000-0000000000c1";
const char *const kOtherCommand = "c0000000-0000-4000-8000-0000000000c2";
const char *const kOlderCommand = "c0000000-0000-4000-8000-0000000000c3";
const char *const kNewerCommand = "c0000000-0000-4000-8000-0000000000c4";
const char *const kTicket = "70000000-0000-4000-8000-000000000071";

Step beat(const char *who, const char *device, Json expected, const char *platform = "desktop") {
    return call(who, "report_watch_heartbeat", Json{{"p_device_id", device}, {"p_platform", platform}, {"p_playing", false}, {"p_os", "linux"}},
                std::move(expected), verdict);
}
// devices must be written the way verdict joins them: sorted, with commas but no spaces, and a
// star after the caller's own device.
Json granted(const char *devices) { return Json{{"status", "granted"}, {"devices", devices}}; }
Json blocked(const char *devices) { return Json{{"status", "blocked"}, {"devices", devices}}; }
// Expected value and projection have to fit each other: a step that ends a session expects a
// verdict, while one that expects "too_soon" passes status and gives the bare text.
Step endSession(const char *who, const char *device, const char *target, Json expected, Projection project = verdict) {
    return call(who, "end_device_session", Json{{"p_device_id", device}, {"p_platform", "desktop"}, {"p_target_device_id", target}, {"p_os", "linux"}},
                std::move(expected), std::move(project));
}
Step decide(const char *who, const char *procedure, const char *code, const char *answer) {
    return call(who, procedure, Json{{"p_user_code", code}}, answer, status);
}
// A waiting command as stored, put in directly so that its id is known and its creation time can
// be moved. It goes through seed, where "$alice" becomes her id; the target needs no heartbeat
// first, as a-box and a-stick show.
Json command(const char *id, const char *target) {
    return Json{{"id", id}, {"user_id", "$alice"}, {"source_device_id", "a-desk"}, {"target_device_id", target},
                {"payload", {{"type", "movie"}, {"account_id", kAccount}, {"stream_id", "21"}}}, {"status", "pending"}};
}
Step claim(const char *who, const char *device, Json expected) {
    return call(who, "claim_remote_play", Json{{"p_device_id", device}}, std::move(expected), pick({"status", "id"}));
}
Step ack(const char *who, const char *device, const char *id, const char *outcome, const char *answer) {
    return call(who, "ack_remote_play", Json{{"p_device_id", device}, {"p_id", id}, {"p_status", outcome}, {"p_reason", "no codec"}}, answer,
                status);
}
// build is Json rather than a number so that a case can send null. The version sent stays the
// same, so on Windows the build decides the update's status: with 120 as the latest and 110 as the
// lowest supported, 100 gives "required", 115 "optional", and 120 or null "none".
Step runtimeConfig(Json build, Json expected, Projection project, const char *platform = "windows") {
    return call("anon", "get_app_runtime_config", Json{{"p_platform", platform}, {"p_build", std::move(build)}, {"p_version", "1.0.0"}},
                std::move(expected), std::move(project));
}

// Later steps of a case rest on what earlier ones left, so adding or moving one can change the
// answers after it. An expired code counts as a wrong guess too: LATE-0001 and NOPE-0001 to
// NOPE-0004 make alice's five, and her next try is rate limited even with a code that exists.
// Bob's guesses are counted apart from hers.
const std::vector<Case> &cases() {
    // Ages stop ten seconds short of a limit before going past it, so the test's own running time
    // does not tip the result. The heartbeat of a-tv is moved by 290 seconds, still within five
    // minutes, then by 20 more, 310 in all, and its place is free. The wait after ending a session
    // is tried at 110 seconds and again at 125, on either side of two minutes.
    static const std::vector<Case> all = {
        {"AnonymousCallersAreRefusedAllButTheRuntimeConfig",
         {call("anon", "get_my_accounts", Json::object(), refused("42501"), whole),
          call("anon", "create_account", {{"p_name", "x"}, {"p_username", "u"}, {"p_password", "p"}, {"p_url", "http://x.example"}},
               refused("42501"), whole),
          call("anon", "update_account", {{"p_id", kAccount}, {"p_name", "x"}}, refused("42501"), whole),
          call("anon", "report_watch_heartbeat", {{"p_device_id", "d"}}, refused("42501"), whole),
          call("anon", "end_device_session", {{"p_device_id", "d"}, {"p_target_device_id", "e"}}, refused("42501"), whole),
          call("anon", "tv_login_approve", {{"p_user_code", "ABCD-2345"}}, refused("42501"), whole),
          call("anon", "tv_login_deny", {{"p_user_code", "ABCD-2345"}}, refused("42501"), whole),
          call("anon", "list_playback_targets", Json::object(), refused("42501"), whole),
          call("anon", "send_remote_play", {{"p_source_device_id", "d"}, {"p_target_device_id", "t"}, {"p_payload", Json::object()}},
               refused("42501"), whole),
          call("anon", "claim_remote_play", {{"p_device_id", "t"}}, refused("42501"), whole),
          call("anon", "ack_remote_play", {{"p_device_id", "t"}, {"p_id", kCommand}, {"p_status", "started"}}, refused("42501"), whole),
          call("anon", "create_support_ticket", {{"p_subject", "s"}, {"p_type", "bug"}, {"p_body", "b"}}, refused("42501"), whole),
          call("anon", "mark_support_ticket_read", {{"p_ticket_id", kTicket}}, refused("42501"), whole),
          call("anon", "delete_own_account", {{"p_step_up_proof", "proof"}}, refused("42501"), whole),
          runtimeConfig(100, "none", updateStatus)}},

        {"AccountsAreTheCallersOwnAndAbsentTextsKeepTheirValues",
         {seed("accounts", {{"id", kAccount}, {"user_id", "$alice"}, {"name", "Seeded"}, {"username", "u"}, {"password", "p"},
                            {"url", "http://seed.example"}}),
          call("alice", "create_account",
               {{"p_name", "Home"}, {"p_username", "ann"}, {"p_password", "pw"}, {"p_url", "http://panel.example:8080"}, {"p_source_type", "m3u"}},
               Json::array({{{"name", "Home"}, {"username", "ann"}, {"source_type", "m3u"}}}), pick({"name", "username", "source_type"})),
          call("alice", "create_account",
               {{"p_name", "Work"}, {"p_username", nullptr}, {"p_password", nullptr}, {"p_url", "http://work.example"}, {"p_source_type", nullptr}},
               Json::array({{{"username", ""}, {"password", ""}, {"source_type", "xtream"}}}), pick({"username", "password", "source_type"})),
          call("bob", "get_my_accounts", Json::object(), Json::array(), whole),
          call("bob", "update_account", {{"p_id", kAccount}, {"p_name", "Taken"}}, Json::array(), whole),
          call("alice", "update_account", {{"p_id", kAccount}, {"p_name", nullptr}, {"p_password", "new"}},
               Json::array({{{"name", "Seeded"}, {"username", "u"}, {"password", "new"}, {"url", "http://seed.example"}}}),
               pick({"name", "username", "password", "url"})),
          call("alice", "get_my_accounts", Json::object(), Json::array({{{"name", "Seeded"}}, {{"name", "Home"}}, {{"name", "Work"}}}),
               pick({"name"}))}},

        {"TwoDevicesInUsePerUserUntilFiveMinutesWithoutAHeartbeat",
         {beat("alice", "a-desk", granted("a-desk*")),
          beat("alice", "a-tv", granted("a-desk,a-tv*")),
          beat("bob", "b-desk", granted("b-desk*")),
          beat("alice", "a-laptop", blocked("a-desk,a-tv")),
          beat("alice", "a-desk", granted("a-desk*,a-tv")),
          age("device_sessions", "last_seen_at", 290, "device_id", "a-tv"),
          beat("alice", "a-laptop", blocked("a-desk,a-tv")),
          age("device_sessions", "last_seen_at", 20, "device_id", "a-tv"),
          beat("alice", "a-laptop", granted("a-desk,a-laptop*")),
          beat("alice", "a-tv", blocked("a-desk,a-laptop")),
          call("alice", "report_watch_heartbeat", {{"p_device_id", ""}}, refused("22023"), whole),
          seed("app_config", {{"key", "device_limit_enabled"}, {"value", false}}),
          beat("alice", "a-tv", granted("a-desk,a-laptop,a-tv*"))}},

        {"EndingAnotherDevicesSessionWaitsTwoMinutesForTheNext",
         {beat("alice", "a-desk", granted("a-desk*")),
          beat("alice", "a-tv", granted("a-desk,a-tv*")),
          beat("alice", "a-laptop", blocked("a-desk,a-tv")),
          endSession("alice", "a-laptop", "a-tv", granted("a-desk,a-laptop*")),
          endSession("alice", "a-tv", "a-desk", "too_soon", status),
          age("device_session_ends", "ended_at", 110),
          endSession("alice", "a-tv", "a-desk", "too_soon", status),
          age("device_session_ends", "ended_at", 15),
          endSession("alice", "a-tv", "a-desk", granted("a-laptop,a-tv*")),
          // A device of another user is no device of the caller's: nothing ends.
          endSession("bob", "b-desk", "a-laptop", granted("b-desk*")),
          beat("alice", "a-laptop", granted("a-laptop*,a-tv"))}},

        {"TvCodesAreDecidedOnceAndWrongCodesAreLimited",
         {seed("tv_login_codes", {{"user_code", "ABCD-2345"}, {"status", "pending"}}),
          seed("tv_login_codes", {{"user_code", "DENY-0001"}, {"status", "pending"}}),
          seed("tv_login_codes", {{"user_code", "LATE-0001"}, {"status", "pending"}, {"expires_at", "2020-01-01T00:00:00Z"}}),
          decide("alice", "tv_login_approve", "ABCD-2345", "approved"),
          decide("alice", "tv_login_deny", "ABCD-2345", "approved"),
          decide("bob", "tv_login_approve", "ABCD-2345", "not_found"),  // another user's decision
          decide("alice", "tv_login_deny", "DENY-0001", "denied"),
          decide("alice", "tv_login_approve", "LATE-0001", "not_found"),  // expired undecided
          decide("alice", "tv_login_approve", "NOPE-0001", "not_found"),
          decide("alice", "tv_login_approve", "NOPE-0002", "not_found"),
          decide("alice", "tv_login_approve", "NOPE-0003", "not_found"),
          decide("alice", "tv_login_approve", "NOPE-0004", "not_found"),
          decide("alice", "tv_login_approve", "ABCD-2345", "rate_limited"),  // five wrong in the window
          decide("bob", "tv_login_approve", "NOPE-0005", "not_found"),
          age("tv_login_wrong_guesses", "guessed_at", 901, "user_id", "$alice"),
          decide("alice", "tv_login_approve", "ABCD-2345", "approved")}},

        {"RemotePlayGoesToTheCallersTvAndIsClaimedAndAcknowledgedOnce",
         {beat("alice", "a-tv", granted("a-tv*"), "tv"),
          call("alice", "list_playback_targets", Json::object(), Json::array({{{"device_id", "a-tv"}, {"os", "linux"}}}),
               pick({"device_id", "os"})),
          call("bob", "list_playback_targets", Json::object(), Json::array(), whole),
          beat("alice", "a-desk", granted("a-desk*,a-tv")),
          seed("accounts", {{"id", kAccount}, {"user_id", "$alice"}, {"name", "Home"}, {"url", "http://panel.example"}}),
          call("alice", "send_remote_play",
               {{"p_source_device_id", "a-desk"}, {"p_target_device_id", "a-tv"},
                {"p_payload", {{"type", "movie"}, {"account_id", kAccount}, {"stream_id", "21"}}}},
               "sent", status),
          call("alice", "claim_remote_play", {{"p_device_id", "a-tv"}},
               Json{{"status", "claimed"}, {"payload", {{"type", "movie"}, {"account_id", kAccount}, {"stream_id", "21"}}}},
               pick({"status", "payload"})),
          seed("remote_play_commands", command(kCommand, "a-tv")),
          claim("bob", "a-tv", Json{{"status", "empty"}, {"id", nullptr}}),
          claim("alice", "a-tv", Json{{"status", "claimed"}, {"id", kCommand}}),
          claim("alice", "a-tv", Json{{"status", "empty"}, {"id", nullptr}}),
          ack("alice", "a-tv", kCommand, "played", "invalid_status"),
          ack("alice", "a-phone", kCommand, "started", "not_found"),  // not the command's TV
          ack("bob", "a-tv", kCommand, "started", "not_found"),
          ack("alice", "a-tv", kCommand, "started", "ok"),
          ack("alice", "a-tv", kCommand, "failed", "stale"),
          // Nobody claims a command after a minute; of two waiting, the newer goes first.
          seed("remote_play_commands", command(kOtherCommand, "a-box")),
          age("remote_play_commands", "created_at", 61, "id", kOtherCommand),
          claim("alice", "a-box", Json{{"status", "empty"}, {"id", nullptr}}),
          seed("remote_play_commands", command(kOlderCommand, "a-stick")),
          seed("remote_play_commands", command(kNewerCommand, "a-stick")),
          age("remote_play_commands", "created_at", 10, "id", kOlderCommand),
          claim("alice", "a-stick", Json{{"status", "claimed"}, {"id", kNewerCommand}}),
          claim("alice", "a-stick", Json{{"status", "claimed"}, {"id", kOlderCommand}})}},

        {"OneOpenSupportTicketAtATime",
         {seed("support_tickets", {{"id", kTicket}, {"user_id", "$bob"}, {"subject", "Earlier"}, {"type", "request"}, {"status", "closed"}}),
          call("alice", "create_support_ticket", {{"p_subject", "  Playback stops  "}, {"p_type", "bug"}, {"p_body", " After a minute. "}},
               Json{{"status", "ok"}, {"ticket.subject", "Playback stops"}, {"ticket.type", "bug"}, {"ticket.status", "open"}},
               pick({"status", "ticket.subject", "ticket.type", "ticket.status"})),
          call("alice", "create_support_ticket", {{"p_subject", "Again"}, {"p_type", "bug"}, {"p_body", "b"}}, "already_open", status),
          call("bob", "create_support_ticket", {{"p_subject", "Mine"}, {"p_type", "thanks"}, {"p_body", "b"}}, "ok", status),
          call("alice", "mark_support_ticket_read", {{"p_ticket_id", kTicket}}, nullptr, whole),
          call("bob", "mark_support_ticket_read", {{"p_ticket_id", kTicket}}, nullptr, whole)}},

        {"TheRuntimeConfigFollowsTheStoredRows",
         {runtimeConfig(100, {{"config", Json::object()}, {"update", {{"status", "none"}, {"release_notes", Json::object()}}},
                              {"maintenance", nullptr}, {"announcement", nullptr}},
                        whole),
          seed("app_config", {{"key", "remote_play_enabled"}, {"value", false}}),
          seed("app_config", {{"key", "maintenance"}, {"value", {{"title", "Down"}, {"body", "b"}, {"ends_at", "2099-01-01T00:00:00Z"}}}}),
          seed("app_config", {{"key", "announcement"}, {"value", {{"id", ""}, {"title", "t"}}}}),
          seed("app_releases", {{"platform", "windows"}, {"latest_version", "1.2.0"}, {"latest_build", 120}, {"min_supported_build", 110},
                                {"store_url", "https://example.test/get"}, {"release_notes", {{"en", "New"}}}}),
          runtimeConfig(100, {{"config", {{"remote_play_enabled", false}}},
                              {"update", {{"status", "required"}, {"latest_version", "1.2.0"}, {"latest_build", 120},
                                          {"store_url", "https://example.test/get"}, {"release_notes", {{"en", "New"}}}}},
                              {"maintenance", {{"title", "Down"}, {"body", "b"}, {"ends_at", "2099-01-01T00:00:00Z"}}},
                              {"announcement", nullptr}},
                        whole),
          runtimeConfig(115, "optional", updateStatus),
          runtimeConfig(120, "none", updateStatus),
          runtimeConfig(nullptr, "none", updateStatus),
          runtimeConfig(100, {{"status", "none"}, {"release_notes", Json::object()}}, [](const Json &a) { return a["update"]; }, "linux")}},

        {"AnAccountIsDeletedOnlyWithAProof",
         {seed("accounts", {{"id", kAccount}, {"user_id", "$alice"}, {"name", "Home"}, {"url", "http://panel.example"}}),
          call("alice", "delete_own_account", {{"p_step_up_proof", "not-a-proof"}}, refused("42501"), whole),
          call("alice", "get_my_accounts", Json::object(), Json::array({{{"name", "Home"}}}), pick({"name"}))}},
    };
    return all;
}

// "$alice" and "$bob" wherever a text is exactly one of them.
Json withUsers(const Json &value, const std::map<std::string, std::string> &users) {
    if (value.is_string()) {
        const auto it = users.find(value.get<std::string>());
        return it == users.end() ? value : Json(it->second);
    }
    Json out = value;
    if (value.is_structured())
        for (auto it = out.begin(); it != out.end(); ++it) *it = withUsers(*it, users);
    return out;
}

// ---- the two sides: each answers {"answer": ...} or {"error": SQLSTATE} for each call ----------

std::vector<Json> runOnFake(const Case &c) {
    FakeBackend fake;
    const std::map<std::string, std::string> users = {
        {"$alice", toStd(fake.addUser({QStringLiteral("alice@example.test"), QStringLiteral("alice-Secret-1")}))},
        {"$bob", toStd(fake.addUser({QStringLiteral("bob@example.test"), QStringLiteral("bob-Secret-2")}))}};
    std::vector<Json> outcomes;
    for (const Step &s : c.steps) {
        if (s.kind == Step::seed) {
            fake.seedRow(s.name, withUsers(s.body, users));
        } else if (s.kind == Step::age) {
            const Json value = withUsers(Json(toStd(s.value)), users);
            for (Json row : fake.rows(s.name)) {
                // A row without the match column reads as null there, which equals no text, so it
                // is passed over.
                if (!s.match.isEmpty() && row.value(toStd(s.match), Json()) != value) continue;
                const auto at = DateTime::parseIso(jsonString(row, s.column.toLatin1().constData()));
                if (!at) continue;
                // Moving the stored time back stands in for waiting: a command aged by 61 seconds
                // looks as if it had been sent that much earlier.
                row[toStd(s.column)] = toStd(at->addSeconds(-s.seconds).toIso());
                fake.writeRow(s.name, row);
            }
        } else {
            const FakeHandler handler = fake.rpc(s.name);
            // PGRST202 is PostgREST's code for a function it cannot find. An outcome is recorded
            // even so, because a gap would pair the later answers with the wrong steps.
            if (!handler) {
                outcomes.push_back(Json{{"error", "PGRST202"}});
                continue;
            }
            std::optional<QString> user;
            // An anonymous caller stays without a user. Another name is looked up with the dollar
            // sign in front, "alice" as "$alice", and one that is not in the map makes at() throw.
            if (s.who != "anon") user = fromStd(users.at("$" + toStd(s.who)));
            const FakeReply reply = handler(FakeCall{s.name, withUsers(s.body, users), user, fake});
            // A refusal is known by its HTTP status. Its code is taken from the body when there is
            // one; otherwise the status itself, as text, stands in, so the outcome still counts as
            // an error.
            outcomes.push_back(reply.status >= 400 ? Json{{"error", reply.body.value("code", std::to_string(reply.status))}}
                                                   : Json{{"answer", reply.body}});
        }
    }
    return outcomes;
}

// A text as an SQL literal, with single quotes doubled: it's becomes 'it''s'. Backslashes need
// nothing more under PostgreSQL's default standard_conforming_strings, which matters for the
// escapes in dumped JSON.
QString sqlText(const QString &text) { return '\'' + QString(text).replace('\'', QLatin1String("''")) + '\''; }

// The case's steps as one psql script against a copy of the migrated database; every statement
// prints one line, the calls' lines are their outcomes.
std::vector<Json> runOnPostgres(const Case &c, std::string &error) {
    const QString host = qEnvironmentVariable("BREVLIN_PG_HOST"), bin = qEnvironmentVariable("BREVLIN_PG_BIN");
    // Lower case because create database folds an unquoted name and \connect does not, so a
    // mixed-case name would be created as one database and looked for as another. With the prefix
    // the name has at most 45 characters, within PostgreSQL's 63-byte limit.
    const QString database = QStringLiteral("case_%1").arg(QString::fromLatin1(c.name).toLower().left(40));
    // Constants here, since test.call is given just the name "alice" or "bob": the ids put into
    // seeded rows have to be those that the database's test functions use for the two.
    const std::map<std::string, std::string> users = {{"$alice", "a11ce000-0000-4000-8000-000000000001"},
                                                      {"$bob", "b0b00000-0000-4000-8000-000000000002"}};
    // Copying the template gives the case a database of its own, so cases need not clean up after
    // each other. The two opening commands print nothing under -q, which keeps the first output
    // line for the first step.
    QString script = QStringLiteral("create database %1 template %2;\n\\connect %1\n")
                         .arg(database, qEnvironmentVariable("BREVLIN_PG_TEMPLATE"));
    // Each step adds exactly one statement, whatever its kind, because the output is later matched
    // to the steps by line number. The values go in through one arg call, which replaces the
    // markers in a single pass, so a "%1" inside the data stays as it is.
    for (const Step &s : c.steps) {
        if (s.kind == Step::seed)
            script += QStringLiteral("select test.seed(%1, %2::jsonb);\n").arg(sqlText(s.name), sqlText(fromStd(withUsers(s.body, users).dump())));
        else if (s.kind == Step::age)
            script += QStringLiteral("select test.age(%1, %2, %3, %4, %5);\n")
                          .arg(sqlText(s.name), sqlText(s.column), QString::number(s.seconds),
                               s.match.isEmpty() ? QStringLiteral("null") : sqlText(s.match),
                               s.match.isEmpty() ? QStringLiteral("null") : sqlText(fromStd(withUsers(Json(toStd(s.value)), users).get<std::string>())));
        else
            script += QStringLiteral("select test.call(%1, %2, %3::jsonb);\n")
                          .arg(sqlText(s.who), sqlText(s.name), sqlText(fromStd(withUsers(s.body, users).dump())));
    }
    QProcess psql;
    // -X skips the user's psqlrc, and -At prints bare values without headers or alignment, so one
    // selected value makes one line. ON_ERROR_STOP makes psql quit with a nonzero exit code at the
    // first failing statement; without it the script would run on and the lines could no longer be
    // matched to the steps.
    psql.start(bin + QStringLiteral("/psql"), {"-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", host, "-U", "postgres", "-d", "postgres", "-f", "-"});
    psql.write(script.toUtf8());
    // psql reads its script from standard input up to the end of file; left open, it would wait
    // for more until the timeout.
    psql.closeWriteChannel();
    if (!psql.waitForFinished(120000) || psql.exitCode() != 0) {
        error = QString::fromUtf8(psql.readAllStandardError()).toStdString();
        return {};
    }
    const QList<QByteArray> lines = psql.readAllStandardOutput().split('\n');
    std::vector<Json> outcomes;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        if (c.steps[i].kind != Step::call) continue;
        if (qsizetype(i) >= lines.size()) break;
        outcomes.push_back(parseJson(lines[i]).value_or(Json(lines[i].toStdString())));
    }
    return outcomes;
}

// ---- the comparison -------------------------------------------------------------------------------

// Objects compared whatever their key order (the database orders them its own way).
nlohmann::json canonical(const Json &value) { return nlohmann::json::parse(value.dump()); }

void expectCase(const Case &c, const std::vector<Json> &outcomes, const char *side) {
    // Counts outcomes, which exist for calls alone, while i counts steps. In a case that starts
    // with a seed, the first outcome belongs to i = 1, shown in messages as step 2.
    size_t at = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step &s = c.steps[i];
        if (s.kind != Step::call) continue;
        ASSERT_LT(at, outcomes.size()) << side << ": no answer from step " << i + 1;
        const Json &outcome = outcomes[at++];
        // A refusal skips the projection, which is written for the shape of a real answer, and is
        // cut down to its code. A call refused against expectation then shows up as an error
        // object beside the expected value.
        const Json actual = outcome.contains("error") ? Json{{"error", outcome["error"]}} : s.project(outcome.value("answer", Json()));
        EXPECT_EQ(canonical(actual), canonical(s.expected))
            << side << ", step " << i + 1 << ": " << s.who.toStdString() << " calls " << s.name.toStdString() << " with "
            << s.body.dump() << "\n  whole answer: " << outcome.dump();
    }
}

class ProcedureCases : public ::testing::TestWithParam<Case> {};

// The fake goes first because it needs no database, so its result stands even where the cluster is
// missing. A fatal failure inside expectCase leaves that function alone, and the second side still
// gets its turn.
TEST_P(ProcedureCases, TheFakeAndTheMigrationsGiveTheCasesAnswers) {
    const Case &c = GetParam();
    {
        SCOPED_TRACE("fake backend");
        expectCase(c, runOnFake(c), "fake backend");
    }
    BREVLIN_REQUIRE(qEnvironmentVariableIsSet("BREVLIN_PG_HOST"),
                    "no PostgreSQL cluster (tests/backend/run.sh --with <this program> starts one)");
    std::string error;
    const std::vector<Json> outcomes = runOnPostgres(c, error);
    // Checked before the comparison, so a broken script is reported in psql's own words and not as
    // a missing answer.
    ASSERT_TRUE(error.empty()) << "psql: " << error;
    SCOPED_TRACE("migrations on PostgreSQL");
    expectCase(c, outcomes, "migrations");
}

INSTANTIATE_TEST_SUITE_P(Procedures, ProcedureCases, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brevlin::test
