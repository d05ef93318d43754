// Simple server sides of the program's remote procedures and edge functions, over the fake's
// tables. Tests replace any of them with setRpc / setFunction. tests/backend/ProcedureCasesTest.cpp
// holds the procedures to the answers of the backend's migrations.

#include "tests/support/backend/FakeBackend.h"
#include "tests/support/backend/Migrations.h"

#include "app/core/DateTime.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace brevlin::test {

namespace {

// Refusal shared by the procedures that act for a user. Handlers return it before they read
// c.userId, because the anonymous key carries no user and dereferencing the empty optional would
// be undefined. "42501" is PostgreSQL's code for insufficient privilege.
FakeReply needsUser() { return FakeReply::error(401, QStringLiteral("permission denied"), QStringLiteral("42501")); }

// Handlers treat an empty result as "not given", so optional arguments are tested with isEmpty().
// Where null, absent and empty text must differ, they read c.body directly instead.
QString arg(const FakeCall &c, const char *key) { return jsonString(c.body, key); }

// Rows of the caller in a table, through the same visibility rule as the REST interface.
std::vector<Json> rowsOf(const FakeCall &c, const QString &table) {
    // The result holds copies. Callers can therefore write or delete rows of the same table while
    // looping over it, and an edit to a row takes effect only once it is passed to writeRow.
    std::vector<Json> out;
    for (const auto &r : c.backend.rows(table))
        if (c.backend.isVisibleTo(table, r, c.userId)) out.push_back(r);
    return out;
}

// The server's tunables as the migrations set them in private.settings, so that the fake's limits
// are the deployment's own; a name the migrations do not set ends the test run.
std::map<QString, int> readSettings() {
    // SQL line comments go first: a semicolon inside one would end the insert pattern's [^;]*
    // early, and a commented-out pair would be read as a setting.
    QString sql = backendMigrationsSql();
    sql.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    // Matches only this exact lower-case spelling with single spaces, and captures everything up
    // to the statement's semicolon. An insert written differently is not seen, and its settings
    // then count as not set.
    static const QRegularExpression insert(QStringLiteral(R"(insert into private\.settings \(key, value\) values([^;]*);)"));
    // Takes pairs whose value is a quoted whole number, such as ('some_key', '90'); a pair with
    // any other kind of value is passed over.
    static const QRegularExpression pair(QStringLiteral(R"(\('(\w+)',\s*'(-?\d+)'\))"));
    std::map<QString, int> out;
    for (auto it = insert.globalMatch(sql); it.hasNext();)
        for (auto p = pair.globalMatch(it.next().captured(1)); p.hasNext();) {
            const auto m = p.next();
            // Assignment rather than insertion, so when several inserts set the same key the one
            // latest in the SQL text wins.
            out[m.captured(1)] = m.captured(2).toInt();
        }
    return out;
}

// The migrations are read and parsed on the first call only, and the map is kept for the rest of
// the process. Use it just for whole-number settings, as readSettings drops the others.
int setting(const char *key) {
    static const std::map<QString, int> settings = readSettings();
    const auto it = settings.find(QString::fromLatin1(key));
    if (it == settings.end()) qFatal("the backend's migrations set no %s in private.settings", key);
    return it->second;
}

// A time column of the row; a missing or unreadable time counts as now.
DateTime timeOf(const Json &row, const char *column) {
    // Used to order commands by age: a command without a readable time ranks as if created at the
    // moment of the comparison.
    return DateTime::parseIso(jsonString(row, column)).value_or(DateTime::nowUtc());
}

// Whether the row's time column lies at least `seconds` back; never for a row without one.
bool olderThan(const Json &row, const char *column, int64_t seconds) {
    // The limit is inclusive: a time of 12:00:00 with 90 seconds becomes "older" at exactly
    // 12:01:30. With 0 seconds it asks whether the time itself has been reached.
    const auto at = DateTime::parseIso(jsonString(row, column));
    return at && !at->addSeconds(seconds).isAfter(DateTime::nowUtc());
}

// Because olderThan is false for a row without a readable time, a session lacking "last_seen_at"
// counts as in use and does not expire.
bool seenWithinTtl(const Json &row) { return !olderThan(row, "last_seen_at", setting("device_session_ttl_seconds")); }

// Checks the age itself, since expired session rows stay in the table until deviceVerdict next
// removes them.
bool deviceInUse(const FakeCall &c, const QString &deviceId) {
    for (const auto &r : rowsOf(c, QStringLiteral("device_sessions")))
        if (jsonString(r, "device_id") == deviceId && seenWithinTtl(r)) return true;
    return false;
}

// The first row of this key with a boolean value decides. With no such row, or with a value of
// another type, the limit stays on.
bool deviceLimitEnabled(const FakeCall &c) {
    for (const auto &r : c.backend.rows(QStringLiteral("app_config")))
        if (jsonString(r, "key") == "device_limit_enabled" && r.value("value", Json()).is_boolean()) return r["value"].get<bool>();
    return true;
}

// The verdict object for the calling device: its session refreshed, opened while the limit
// leaves room, refused otherwise; the active devices newest first.
Json deviceVerdict(const FakeCall &c, std::optional<bool> playing) {
    // Requires a signed-in caller; both procedures that use this return needsUser() first.
    const QString user = *c.userId, device = arg(c, "p_device_id");
    // Expired sessions must go before the count below, or they would take up room and appear among
    // the active devices. The predicate sees the rows of all users, hence the owner test. The
    // calling device's own expired row goes too, so that device has to find room again like a new
    // one.
    c.backend.deleteRows(QStringLiteral("device_sessions"),
                         [&](const Json &r) { return jsonString(r, "user_id") == user && !seenWithinTtl(r); });
    std::string status = "granted";
    bool known = false;
    int count = 0;
    for (auto r : rowsOf(c, QStringLiteral("device_sessions"))) {
        // Counts the caller's remaining sessions; the total matters only when the calling device
        // turns out not to be among them.
        ++count;
        if (jsonString(r, "device_id") != device) continue;
        known = true;
        r["last_seen_at"] = toStd(FakeBackend::nowIso());
        // A heartbeat that leaves out the platform or system keeps the stored value instead of
        // clearing it.
        if (!arg(c, "p_platform").isEmpty()) r["platform"] = c.body["p_platform"];
        if (!arg(c, "p_os").isEmpty()) r["os"] = c.body["p_os"];
        // No value means "unchanged": end_device_session passes none, so asking for a verdict
        // there does not alter the playing flag.
        if (playing) r["is_playing"] = *playing;
        c.backend.writeRow(QStringLiteral("device_sessions"), r);
    }
    if (!known) {
        // Only a device without a session can be blocked; a known one is refreshed even when the
        // user is over the limit. With a limit of 3, a new device is let in beside 2 others and
        // blocked beside 3.
        if (deviceLimitEnabled(c) && count >= setting("device_limit_max_devices")) {
            status = "blocked";
        } else {
            const QString platform = arg(c, "p_platform");
            c.backend.writeRow(QStringLiteral("device_sessions"),
                               Json{{"user_id", toStd(user)}, {"device_id", toStd(device)},
                                    {"platform", platform.isEmpty() ? "mobile" : toStd(platform)}, {"os", c.body.value("p_os", Json())},
                                    {"is_playing", playing.value_or(false)}, {"last_seen_at", toStd(FakeBackend::nowIso())}});
            // Written only when a session opens, not on each heartbeat, so one row stands for one
            // device coming online.
            c.backend.writeRow(QStringLiteral("device_online_events"), Json{{"user_id", toStd(user)}, {"device_id", toStd(device)}});
        }
    }
    // Read again, because the rows fetched above predate the refresh or the new session just
    // written.
    std::vector<Json> active = rowsOf(c, QStringLiteral("device_sessions"));
    // Compares the times as text, which gives the order in time as long as the rows share one ISO
    // format and offset, as those written with nowIso() do. Rows seeded in another format may sort
    // differently.
    std::sort(active.begin(), active.end(), [](const Json &a, const Json &b) {
        return jsonString(a, "last_seen_at") > jsonString(b, "last_seen_at");
    });
    // A blocked device has no row, so in its answer no entry has "is_current" set; the list then
    // shows which other devices hold the places.
    Json list = Json::array();
    for (const auto &r : active)
        list.push_back(Json{{"device_id", r.value("device_id", Json())}, {"platform", r.value("platform", Json())},
                            {"os", r.value("os", Json())}, {"last_seen_at", r.value("last_seen_at", Json())},
                            {"is_current", jsonString(r, "device_id") == device}});
    return Json{{"status", status}, {"active", list}};
}

}  // namespace

// Handlers keep no state of their own: what they remember lives in the tables, where tests can
// seed and inspect it. Each name holds one handler, so a later setRpc or setFunction replaces the
// default. Being written inside a member, the lambdas may also use private members such as mail
// and m_users.
void FakeBackend::installDefaults() {
    setPublicTable(QStringLiteral("app_config"));
    setPublicTable(QStringLiteral("app_releases"));
    // A message row has no owner column of its own; its owner is found through the ticket that
    // "ticket_id" names. That ticket must therefore exist before its messages are written.
    m_policies[QStringLiteral("support_messages")] = Policy{QStringLiteral("ticket_id"), QStringLiteral("support_tickets")};

    // {"config": {key: value of app_config}, "update": the caller's build against the platform's
    // row of app_releases, "maintenance" until its end, "announcement" when it has an id}.
    setRpc(QStringLiteral("get_app_runtime_config"), [](const FakeCall &c) {
        // There is no user check, so the configuration can be fetched before sign-in. Maintenance
        // and announcement stay JSON null unless a row below qualifies.
        Json config = Json::object(), maintenance = nullptr, announcement = nullptr;
        for (const auto &r : c.backend.rows(QStringLiteral("app_config"))) {
            const QString key = jsonString(r, "key");
            const Json value = r.value("value", Json());
            if (key == "maintenance") {
                const auto ends = value.is_object() ? DateTime::parseIso(jsonString(value, "ends_at")) : std::nullopt;
                // A missing or unreadable "ends_at" means maintenance without a known end, so it
                // is still reported; only an end that has been reached hides it.
                if (value.is_object() && (!ends || ends->isAfter(DateTime::nowUtc()))) maintenance = value;
            } else if (key == "announcement") {
                if (value.is_object() && value.value("id", Json()).is_string() && !jsonString(value, "id").isEmpty()) announcement = value;
            } else {
                config[toStd(key)] = value;
            }
        }
        // Stands when app_releases has no row for the caller's platform; the answer then carries
        // no version or store fields.
        Json update{{"status", "none"}, {"release_notes", Json::object()}};
        for (const auto &r : c.backend.rows(QStringLiteral("app_releases"))) {
            if (jsonString(r, "platform") != arg(c, "p_platform")) continue;
            const Json build = c.body.value("p_build", Json());
            // False when the build or the column is absent or not a whole number, so incomplete
            // data leads to "none" rather than to a demanded update.
            const auto below = [&](const char *column) {
                return build.is_number_integer() && r.value(column, Json()).is_number_integer() && build.get<int64_t>() < r[column].get<int64_t>();
            };
            // The stricter test comes first, since a build under the minimum is normally under the
            // latest as well. With a minimum of 100 and a latest of 120, build 90 gives
            // "required", 110 "optional" and 120 "none".
            update = Json{{"status", below("min_supported_build") ? "required" : below("latest_build") ? "optional" : "none"},
                          {"latest_version", r.value("latest_version", Json())}, {"latest_build", r.value("latest_build", Json())},
                          {"store_url", r.value("store_url", Json())}, {"release_notes", r.value("release_notes", Json::object())}};
        }
        return FakeReply::ok(Json{{"config", config}, {"update", update}, {"maintenance", maintenance}, {"announcement", announcement}});
    });

    setRpc(QStringLiteral("get_my_accounts"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        Json out = Json::array();
        for (const auto &r : rowsOf(c, QStringLiteral("accounts"))) out.push_back(r);
        return FakeReply::ok(out);
    });
    // Absent or null texts take the column's default.
    setRpc(QStringLiteral("create_account"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        // An empty text that was sent explicitly is kept; only null or absence brings in the
        // fallback.
        const auto text = [&](const char *key, const char *fallback) {
            const Json v = c.body.value(key, Json());
            return v.is_null() ? Json(fallback) : v;
        };
        // The id is chosen here rather than left to the table, so that the stored row can be found
        // again below.
        const QString id = newId();
        Json row{{"id", toStd(id)}, {"user_id", toStd(*c.userId)}, {"name", c.body.value("p_name", Json())},
                 {"username", text("p_username", "")}, {"password", text("p_password", "")},
                 {"url", c.body.value("p_url", Json())}, {"source_type", text("p_source_type", "xtream")},
                 {"last_used_at", nullptr}};
        c.backend.writeRow(QStringLiteral("accounts"), row);
        // Answers the row as stored, not as built above, in an array like the one get_my_accounts
        // returns.
        for (const auto &r : rowsOf(c, QStringLiteral("accounts")))
            if (jsonString(r, "id") == id) return FakeReply::ok(Json::array({r}));
        return FakeReply::ok(Json::array());
    });
    setRpc(QStringLiteral("update_account"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        // Searches the caller's rows only, so the id of another user's account gets the same empty
        // array as an unknown id.
        for (auto r : rowsOf(c, QStringLiteral("accounts"))) {
            if (jsonString(r, "id") != arg(c, "p_id")) continue;
            // Absent or null arguments leave the field alone, while an empty text overwrites it.
            // Other columns, "source_type" among them, cannot be changed here.
            for (const char *k : {"name", "username", "password", "url"})
                if (const Json v = c.body.value(std::string("p_") + k, Json()); !v.is_null()) r[k] = v;
            c.backend.writeRow(QStringLiteral("accounts"), r);
            return FakeReply::ok(Json::array({r}));
        }
        return FakeReply::ok(Json::array());
    });

    // As the migrations: at most "device_limit_max_devices" devices in use per user (while the flag
    // "device_limit_enabled" of app_config is not false), a device without a heartbeat for
    // "device_session_ttl_seconds" is no longer in use, and "device_end_cooldown_seconds" between
    // two ended sessions.
    setRpc(QStringLiteral("report_watch_heartbeat"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        if (arg(c, "p_device_id").isEmpty()) return FakeReply::error(400, QStringLiteral("a device id is required"), QStringLiteral("22023"));
        // A "p_playing" that is not a boolean is taken as not given: a known session keeps its
        // flag and a new one starts with false.
        const std::optional<bool> playing = c.body.contains("p_playing") && c.body["p_playing"].is_boolean()
                                                ? std::optional<bool>(c.body["p_playing"].get<bool>()) : std::nullopt;
        // A blocked device still gets a successful reply; the refusal is in the "status" of the
        // verdict.
        return FakeReply::ok(Json{{"device", deviceVerdict(c, playing)}});
    });
    setRpc(QStringLiteral("end_device_session"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        const QString target = arg(c, "p_target_device_id"), user = *c.userId;
        // Only ending another device that is in use is subject to the cooldown and starts a new
        // one. Naming the calling device itself, or one no longer in use, ends nothing and just
        // returns the verdict.
        if (target != arg(c, "p_device_id") && deviceInUse(c, target)) {
            for (const auto &r : rowsOf(c, QStringLiteral("device_session_ends"))) {
                const auto ended = DateTime::parseIso(jsonString(r, "ended_at"));
                // With a cooldown of 60 seconds and a session ended at 10:00:00, a try at 10:00:20
                // is told to come back at 10:01:00, and one at 10:01:00 goes through. An
                // unreadable time gives the present moment, which does not hold the caller back.
                const DateTime retryAt = ended ? ended->addSeconds(setting("device_end_cooldown_seconds")) : DateTime::nowUtc();
                if (retryAt.isAfter(DateTime::nowUtc()))
                    return FakeReply::ok(Json{{"status", "too_soon"}, {"retry_at", toStd(retryAt.toIso())}});
            }
            c.backend.deleteRows(QStringLiteral("device_sessions"), [&](const Json &r) {
                return jsonString(r, "user_id") == user && jsonString(r, "device_id") == target;
            });
            // The previous record is dropped before the new one is written, so one row per user
            // holds the latest end.
            c.backend.deleteRows(QStringLiteral("device_session_ends"), [&](const Json &r) { return jsonString(r, "user_id") == user; });
            c.backend.writeRow(QStringLiteral("device_session_ends"), Json{{"user_id", toStd(user)}, {"ended_at", toStd(nowIso())}});
        }
        // Computed after the deletion, so a device that was blocked can be granted the freed place
        // in this same call.
        return FakeReply::ok(deviceVerdict(c, std::nullopt));
    });

    // TV codes live in "tv_login_codes" rows {user_code, status, user_id, expires_at}; answers are
    // bare texts. A code another user decided, or one that expired undecided, reads as not found,
    // and too many of those in the window answer "rate_limited" (kept in "tv_login_wrong_guesses").
    const auto tvDecision = [](const QString &to) {
        // The handler outlives this function, so it holds its own copy of the decision text.
        // Approve and deny differ in nothing else.
        return [to](const FakeCall &c) {
            if (!c.userId) return needsUser();
            const QString user = *c.userId;
            const auto guesses = QStringLiteral("tv_login_wrong_guesses");
            // Each guess ages out on its own, so room for new tries returns one by one rather than
            // all at once.
            c.backend.deleteRows(guesses, [&](const Json &g) {
                return jsonString(g, "user_id") == user && olderThan(g, "guessed_at", setting("tv_login_guess_window_seconds"));
            });
            // Tested before the code is looked up, so even a correct code is refused while the
            // caller is limited. With a maximum of 5, the sixth try is refused; a refused try is
            // not recorded and does not prolong the wait.
            if (rowsOf(c, guesses).size() >= size_t(setting("tv_login_max_wrong_guesses"))) return FakeReply::ok(Json("rate_limited"));
            // Reads all rows instead of the caller's, because a pending code gets its user only
            // when someone decides it.
            for (auto r : c.backend.rows(QStringLiteral("tv_login_codes"))) {
                if (jsonString(r, "user_code") != arg(c, "p_user_code")) continue;
                // The expiry is recorded on the first attempt after it. The changed status then
                // makes the row skip the pending branch below, so an expired code can no longer be
                // decided.
                if (jsonString(r, "status") == "pending" && olderThan(r, "expires_at", 0)) {
                    r["status"] = "expired";
                    c.backend.writeRow(QStringLiteral("tv_login_codes"), r);
                }
                if (jsonString(r, "status") == "pending") {
                    r["status"] = toStd(to);
                    r["user_id"] = toStd(user);
                    c.backend.writeRow(QStringLiteral("tv_login_codes"), r);
                    return FakeReply::ok(Json(toStd(to)));
                }
                // Repeating a decision is harmless and costs no guess: the user who decided gets
                // the stored status back. It is not overturned either, so approving after a denial
                // answers "denied".
                if (jsonString(r, "user_id") == user) return FakeReply::ok(r["status"]);
                break;
            }
            // Reached for an unknown code and for one the caller may not learn about; both count
            // as wrong guesses and get the same answer.
            c.backend.writeRow(guesses, Json{{"user_id", toStd(user)}, {"guessed_at", toStd(nowIso())}});
            return FakeReply::ok(Json("not_found"));
        };
    };
    setRpc(QStringLiteral("tv_login_approve"), tvDecision(QStringLiteral("approved")));
    setRpc(QStringLiteral("tv_login_deny"), tvDecision(QStringLiteral("denied")));

    // A command starts as "pending", becomes "received" through claim_remote_play, or "expired" if
    // left too long, and ends as "started" or "failed" through ack_remote_play. "sent" means it
    // was stored, not that the target has seen it.
    setRpc(QStringLiteral("send_remote_play"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        const QString id = newId();
        c.backend.writeRow(QStringLiteral("remote_play_commands"),
                           Json{{"id", toStd(id)}, {"user_id", toStd(*c.userId)}, {"source_device_id", c.body.value("p_source_device_id", Json())},
                                {"target_device_id", c.body.value("p_target_device_id", Json())}, {"payload", c.body.value("p_payload", Json())},
                                {"status", "pending"}, {"failure_reason", nullptr}});
        return FakeReply::ok(Json{{"status", "sent"}, {"id", toStd(id)}});
    });
    setRpc(QStringLiteral("list_playback_targets"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        Json out = Json::array();
        for (const auto &r : rowsOf(c, QStringLiteral("device_sessions")))
            out.push_back(Json{{"device_id", r.value("device_id", Json())}, {"last_seen_at", r.value("last_seen_at", Json())}, {"os", r.value("os", Json())}});
        return FakeReply::ok(out);
    });
    // The newest pending command for the device (or the one named), after those nobody claimed
    // within "remote_play_command_ttl_seconds" expire.
    setRpc(QStringLiteral("claim_remote_play"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        std::vector<Json> pending;
        for (auto r : rowsOf(c, QStringLiteral("remote_play_commands"))) {
            if (jsonString(r, "status") != "pending") continue;
            // Applies to all the caller's pending commands, whichever device they are for, which
            // is why it comes before the device test. A command without a readable creation time
            // does not expire.
            if (olderThan(r, "created_at", setting("remote_play_command_ttl_seconds"))) {
                r["status"] = "expired";
                c.backend.writeRow(QStringLiteral("remote_play_commands"), r);
            } else if (jsonString(r, "target_device_id") == arg(c, "p_device_id") &&
                       (c.body.value("p_id", Json()).is_null() || jsonString(r, "id") == arg(c, "p_id"))) {
                pending.push_back(r);
            }
        }
        if (pending.empty()) return FakeReply::ok(Json{{"status", "empty"}});
        // Dereferencing is valid only because the empty case has returned above. Of commands
        // created at 10:00:05 and 10:00:09 the second is taken; the first stays pending for a
        // later claim until it expires.
        Json r = *std::max_element(pending.begin(), pending.end(), [](const Json &a, const Json &b) {
            return timeOf(a, "created_at").isBefore(timeOf(b, "created_at"));
        });
        // Leaving "pending" keeps a second claim from getting the same command, and "received" is
        // the one status ack_remote_play accepts.
        r["status"] = "received";
        c.backend.writeRow(QStringLiteral("remote_play_commands"), r);
        return FakeReply::ok(Json{{"status", "claimed"}, {"id", r["id"]}, {"payload", r["payload"]}, {"age_ms", 0}});
    });
    setRpc(QStringLiteral("ack_remote_play"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        const QString status = arg(c, "p_status");
        if (status != "started" && status != "failed") return FakeReply::ok(Json{{"status", "invalid_status"}});
        for (auto r : rowsOf(c, QStringLiteral("remote_play_commands"))) {
            // Both the id and the target device must match, so an acknowledgement from another of
            // the user's devices gets "not_found".
            if (jsonString(r, "id") != arg(c, "p_id") || jsonString(r, "target_device_id") != arg(c, "p_device_id")) continue;
            // Covers a command not yet claimed, one that expired, and one already acknowledged, so
            // the first outcome reported stands.
            if (jsonString(r, "status") != "received") return FakeReply::ok(Json{{"status", "stale"}});
            r["status"] = toStd(status);
            // A reason is stored only with a failure; one sent along with "started" is discarded.
            r["failure_reason"] = status == "failed" ? c.body.value("p_reason", Json()) : Json();
            c.backend.writeRow(QStringLiteral("remote_play_commands"), r);
            return FakeReply::ok(Json{{"status", "ok"}});
        }
        return FakeReply::ok(Json{{"status", "not_found"}});
    });

    setRpc(QStringLiteral("create_support_ticket"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        // A user may have one open ticket at a time. Closed tickets do not count, nor do those
        // marked with "deleted_at".
        for (const auto &r : rowsOf(c, QStringLiteral("support_tickets")))
            if (jsonString(r, "status") == "open" && r.value("deleted_at", Json()).is_null()) return FakeReply::ok(Json{{"status", "already_open"}});
        const QString id = newId();
        Json ticket{{"id", toStd(id)}, {"user_id", toStd(*c.userId)}, {"subject", toStd(arg(c, "p_subject").trimmed())},
                    {"type", c.body.value("p_type", Json())}, {"status", "open"}, {"closed_at", nullptr},
                    {"last_admin_message_at", nullptr}, {"last_read_at", nullptr}, {"deleted_at", nullptr}};
        // The ticket goes in before its first message, whose owner is looked up through it.
        c.backend.writeRow(QStringLiteral("support_tickets"), ticket);
        c.backend.writeRow(QStringLiteral("support_messages"),
                           Json{{"ticket_id", toStd(id)}, {"sender_type", "user"}, {"body", toStd(arg(c, "p_body").trimmed())}});
        // Prefers the stored row for the answer and falls back to the one built here if it cannot
        // be read back.
        for (const auto &r : rowsOf(c, QStringLiteral("support_tickets")))
            if (jsonString(r, "id") == id) return FakeReply::ok(Json{{"status", "ok"}, {"ticket", r}});
        return FakeReply::ok(Json{{"status", "ok"}, {"ticket", ticket}});
    });
    setRpc(QStringLiteral("mark_support_ticket_read"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        for (auto r : rowsOf(c, QStringLiteral("support_tickets")))
            if (jsonString(r, "id") == arg(c, "p_ticket_id")) {
                r["last_read_at"] = toStd(nowIso());
                c.backend.writeRow(QStringLiteral("support_tickets"), r);
            }
        // The answer is null whether or not a ticket matched, so the caller cannot tell an unknown
        // id from success.
        return FakeReply::ok(Json(nullptr));
    });

    // Deletion step-up: "request" e-mails a code (kept in the "deletion_codes" rows), "verify"
    // answers a proof that delete_own_account accepts once.
    setFunction(QStringLiteral("account-deletion-step-up"), [](const FakeCall &c) {
        if (!c.userId) return FakeReply::error(401, QStringLiteral("Unauthorized"));
        const QString user = *c.userId;
        if (arg(c, "operation") == "request") {
            const auto account = c.backend.user(user);
            // Lower-cased to match lastEmailedCode, which looks addresses up in lower case.
            const QString email = account ? jsonString(*account, "email").toLower() : QString();
            // The code goes out by mail and is stored together with its proof. The proof is made
            // now but handed over only when the code comes back, so the reply to "request" reveals
            // neither.
            c.backend.writeRow(QStringLiteral("deletion_codes"),
                               Json{{"user_id", toStd(user)}, {"code", toStd(c.backend.mail(email, QStringLiteral("deletion")))},
                                    {"proof", toStd(newId())}});
            return FakeReply::ok(Json{{"status", "sent"}});
        }
        // Any operation other than "request" ends up here. Only the caller's rows are searched, so
        // a code mailed to another user is refused.
        for (const auto &r : rowsOf(c, QStringLiteral("deletion_codes")))
            if (jsonString(r, "code") == arg(c, "code")) return FakeReply::ok(Json{{"proof", r["proof"]}});
        return FakeReply::error(403, QStringLiteral("invalid code"));
    });
    setRpc(QStringLiteral("delete_own_account"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        const QString user = *c.userId;
        bool proven = false;
        // Any of the caller's stored proofs will do, so a user who asked for several codes can
        // finish with whichever was verified.
        for (const auto &r : rowsOf(c, QStringLiteral("deletion_codes"))) proven = proven || jsonString(r, "proof") == arg(c, "p_step_up_proof");
        if (!proven) return FakeReply::error(403, QStringLiteral("step-up proof required"), QStringLiteral("42501"));
        // Having "deletion_codes" in the list is what makes a proof good for one use only. The
        // owner test is needed because deleteRows offers the rows of all users.
        for (const char *t : {"accounts", "favorites", "watch_later", "continue_watching", "category_visibility", "support_tickets",
                              "deletion_codes", "device_sessions", "device_session_ends", "remote_play_commands"})
            c.backend.deleteRows(QString::fromLatin1(t), [&](const Json &r) { return jsonString(r, "user_id") == user; });
        // The caller's auth user goes too: its sessions end and its address is free again.
        c.backend.revokeRefreshTokensOf(user);
        c.backend.m_users.erase(user);
        return FakeReply::ok(Json(nullptr));
    });
    // Checks only that a code was sent and contacts no outside service, so any non-empty code
    // succeeds, with or without a signed-in user.
    setFunction(QStringLiteral("apple-revoke"), [](const FakeCall &c) {
        if (arg(c, "authorizationCode").isEmpty()) return FakeReply::error(400, QStringLiteral("authorizationCode required"));
        return FakeReply::ok(Json{{"status", "revoked"}});
    });
    // Answers an empty list, a valid reply without results; a test that needs subtitles sets its
    // own handler.
    setFunction(QStringLiteral("subtitles"), [](const FakeCall &) { return FakeReply::ok(Json{{"subtitles", Json::array()}}); });
}

}  // namespace brevlin::test
