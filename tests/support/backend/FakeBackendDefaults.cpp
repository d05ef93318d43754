// Simple server sides of the program's remote procedures and edge functions, over the fake's
// tables. Tests replace any of them with setRpc / setFunction.

#include "tests/support/backend/FakeBackend.h"

#include "app/core/DateTime.h"

#include <QDateTime>
#include <algorithm>

namespace brevlin::test {

namespace {

FakeReply needsUser() { return FakeReply::error(401, QStringLiteral("permission denied"), QStringLiteral("42501")); }

QString arg(const FakeCall &c, const char *key) { return jsonString(c.body, key); }

// Rows of the caller in a table, through the same visibility rule as the REST interface.
std::vector<Json> rowsOf(const FakeCall &c, const QString &table) {
    std::vector<Json> out;
    for (const auto &r : c.backend.rows(table))
        if (c.backend.isVisibleTo(table, r, c.userId)) out.push_back(r);
    return out;
}

constexpr int kMaxDevices = 2;
constexpr int64_t kDeviceTtlSeconds = 300;
constexpr int64_t kEndCooldownSeconds = 120;

bool seenWithinTtl(const Json &row) {
    const auto seen = DateTime::parseIso(jsonString(row, "last_seen_at"));
    return seen && seen->addSeconds(kDeviceTtlSeconds).isAfter(DateTime::nowUtc());
}

bool deviceInUse(const FakeCall &c, const QString &deviceId) {
    for (const auto &r : rowsOf(c, QStringLiteral("device_sessions")))
        if (jsonString(r, "device_id") == deviceId && seenWithinTtl(r)) return true;
    return false;
}

bool deviceLimitEnabled(const FakeCall &c) {
    for (const auto &r : c.backend.rows(QStringLiteral("app_config")))
        if (jsonString(r, "key") == "device_limit_enabled" && r.value("value", Json()).is_boolean()) return r["value"].get<bool>();
    return true;
}

// The verdict object for the calling device: its session refreshed, opened while the limit
// leaves room, refused otherwise; the active devices newest first.
Json deviceVerdict(const FakeCall &c, std::optional<bool> playing) {
    const QString user = *c.userId, device = arg(c, "p_device_id");
    c.backend.deleteRows(QStringLiteral("device_sessions"),
                         [&](const Json &r) { return jsonString(r, "user_id") == user && !seenWithinTtl(r); });
    std::string status = "granted";
    bool known = false;
    int count = 0;
    for (auto r : rowsOf(c, QStringLiteral("device_sessions"))) {
        ++count;
        if (jsonString(r, "device_id") != device) continue;
        known = true;
        r["last_seen_at"] = toStd(FakeBackend::nowIso());
        if (!arg(c, "p_platform").isEmpty()) r["platform"] = c.body["p_platform"];
        if (!arg(c, "p_os").isEmpty()) r["os"] = c.body["p_os"];
        if (playing) r["is_playing"] = *playing;
        c.backend.writeRow(QStringLiteral("device_sessions"), r);
    }
    if (!known) {
        if (deviceLimitEnabled(c) && count >= kMaxDevices) {
            status = "blocked";
        } else {
            const QString platform = arg(c, "p_platform");
            c.backend.writeRow(QStringLiteral("device_sessions"),
                               Json{{"user_id", toStd(user)}, {"device_id", toStd(device)},
                                    {"platform", platform.isEmpty() ? "mobile" : toStd(platform)}, {"os", c.body.value("p_os", Json())},
                                    {"is_playing", playing.value_or(false)}, {"last_seen_at", toStd(FakeBackend::nowIso())}});
            c.backend.writeRow(QStringLiteral("device_online_events"), Json{{"user_id", toStd(user)}, {"device_id", toStd(device)}});
        }
    }
    std::vector<Json> active = rowsOf(c, QStringLiteral("device_sessions"));
    std::sort(active.begin(), active.end(), [](const Json &a, const Json &b) {
        return jsonString(a, "last_seen_at") > jsonString(b, "last_seen_at");
    });
    Json list = Json::array();
    for (const auto &r : active)
        list.push_back(Json{{"device_id", r.value("device_id", Json())}, {"platform", r.value("platform", Json())},
                            {"os", r.value("os", Json())}, {"last_seen_at", r.value("last_seen_at", Json())},
                            {"is_current", jsonString(r, "device_id") == device}});
    return Json{{"status", status}, {"active", list}};
}

}  // namespace

void FakeBackend::installDefaults() {
    setPublicTable(QStringLiteral("app_config"));
    setPublicTable(QStringLiteral("app_releases"));
    m_policies[QStringLiteral("support_messages")] = Policy{QStringLiteral("ticket_id"), QStringLiteral("support_tickets")};

    // {"config": {key: value of app_config}, "update": from app_releases of the platform}.
    setRpc(QStringLiteral("get_app_runtime_config"), [](const FakeCall &c) {
        Json config = Json::object();
        for (const auto &r : c.backend.rows(QStringLiteral("app_config"))) config[toStd(jsonString(r, "key"))] = r.value("value", Json());
        Json update{{"status", "none"}, {"release_notes", Json::object()}};
        for (const auto &r : c.backend.rows(QStringLiteral("app_releases")))
            if (jsonString(r, "platform") == arg(c, "p_platform")) update = r.value("update", update);
        return FakeReply::ok(Json{{"config", config}, {"update", update}, {"maintenance", nullptr}, {"announcement", nullptr}});
    });

    setRpc(QStringLiteral("get_my_accounts"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        Json out = Json::array();
        for (const auto &r : rowsOf(c, QStringLiteral("accounts"))) out.push_back(r);
        return FakeReply::ok(out);
    });
    setRpc(QStringLiteral("create_account"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        Json row{{"user_id", toStd(*c.userId)},  {"name", c.body.value("p_name", Json())},
                 {"username", c.body.value("p_username", Json())}, {"password", c.body.value("p_password", Json())},
                 {"url", c.body.value("p_url", Json())}, {"source_type", c.body.value("p_source_type", Json())},
                 {"last_used_at", nullptr}};
        c.backend.writeRow(QStringLiteral("accounts"), row);
        return FakeReply::ok(Json::array());
    });
    setRpc(QStringLiteral("update_account"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        for (auto r : rowsOf(c, QStringLiteral("accounts"))) {
            if (jsonString(r, "id") != arg(c, "p_id")) continue;
            for (const char *k : {"name", "username", "password", "url"})
                if (c.body.contains(std::string("p_") + k)) r[k] = c.body[std::string("p_") + k];
            c.backend.writeRow(QStringLiteral("accounts"), r);
            return FakeReply::ok(Json::array({r}));
        }
        return FakeReply::ok(Json::array());
    });

    // As backend/migrations/0005_devices.sql: at most kMaxDevices devices in use per user (while the
    // flag "device_limit_enabled" of app_config is not false), a device without a heartbeat for
    // kDeviceTtlSeconds is no longer in use, and kEndCooldownSeconds between two ended sessions.
    setRpc(QStringLiteral("report_watch_heartbeat"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        if (arg(c, "p_device_id").isEmpty()) return FakeReply::error(400, QStringLiteral("a device id is required"), QStringLiteral("22023"));
        const std::optional<bool> playing = c.body.contains("p_playing") && c.body["p_playing"].is_boolean()
                                                ? std::optional<bool>(c.body["p_playing"].get<bool>()) : std::nullopt;
        return FakeReply::ok(Json{{"device", deviceVerdict(c, playing)}});
    });
    setRpc(QStringLiteral("end_device_session"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        const QString target = arg(c, "p_target_device_id"), user = *c.userId;
        if (target != arg(c, "p_device_id") && deviceInUse(c, target)) {
            for (const auto &r : rowsOf(c, QStringLiteral("device_session_ends"))) {
                const auto ended = DateTime::parseIso(jsonString(r, "ended_at"));
                const DateTime retryAt = ended ? ended->addSeconds(kEndCooldownSeconds) : DateTime::nowUtc();
                if (retryAt.isAfter(DateTime::nowUtc()))
                    return FakeReply::ok(Json{{"status", "too_soon"}, {"retry_at", toStd(retryAt.toIso())}});
            }
            c.backend.deleteRows(QStringLiteral("device_sessions"), [&](const Json &r) {
                return jsonString(r, "user_id") == user && jsonString(r, "device_id") == target;
            });
            c.backend.deleteRows(QStringLiteral("device_session_ends"), [&](const Json &r) { return jsonString(r, "user_id") == user; });
            c.backend.writeRow(QStringLiteral("device_session_ends"), Json{{"user_id", toStd(user)}, {"ended_at", toStd(nowIso())}});
        }
        return FakeReply::ok(deviceVerdict(c, std::nullopt));
    });

    // TV codes live in "tv_login_codes" rows {user_code, status}; answers are bare texts.
    const auto tvDecision = [](const QString &to) {
        return [to](const FakeCall &c) {
            if (!c.userId) return needsUser();
            for (auto r : c.backend.rows(QStringLiteral("tv_login_codes"))) {
                if (jsonString(r, "user_code") != arg(c, "p_user_code")) continue;
                if (jsonString(r, "status") != "pending") return FakeReply::ok(r["status"]);
                r["status"] = toStd(to);
                r["user_id"] = toStd(*c.userId);
                c.backend.writeRow(QStringLiteral("tv_login_codes"), r);
                return FakeReply::ok(Json(toStd(to)));
            }
            return FakeReply::ok(Json("not_found"));
        };
    };
    setRpc(QStringLiteral("tv_login_approve"), tvDecision(QStringLiteral("approved")));
    setRpc(QStringLiteral("tv_login_deny"), tvDecision(QStringLiteral("denied")));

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
    setRpc(QStringLiteral("claim_remote_play"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        for (auto r : rowsOf(c, QStringLiteral("remote_play_commands"))) {
            if (jsonString(r, "target_device_id") != arg(c, "p_device_id") || jsonString(r, "status") != "pending") continue;
            if (c.body.contains("p_id") && jsonString(r, "id") != arg(c, "p_id")) continue;
            r["status"] = "received";
            c.backend.writeRow(QStringLiteral("remote_play_commands"), r);
            return FakeReply::ok(Json{{"status", "claimed"}, {"id", r["id"]}, {"payload", r["payload"]}, {"age_ms", 0}});
        }
        return FakeReply::ok(Json{{"status", "empty"}});
    });
    setRpc(QStringLiteral("ack_remote_play"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        for (auto r : rowsOf(c, QStringLiteral("remote_play_commands"))) {
            if (jsonString(r, "id") != arg(c, "p_id")) continue;
            r["status"] = c.body.value("p_status", Json("failed"));
            r["failure_reason"] = c.body.value("p_reason", Json());
            c.backend.writeRow(QStringLiteral("remote_play_commands"), r);
            return FakeReply::ok(Json{{"status", "ok"}});
        }
        return FakeReply::ok(Json{{"status", "not_found"}});
    });

    setRpc(QStringLiteral("create_support_ticket"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        for (const auto &r : rowsOf(c, QStringLiteral("support_tickets")))
            if (jsonString(r, "status") == "open" && r.value("deleted_at", Json()).is_null()) return FakeReply::ok(Json{{"status", "already_open"}});
        const QString id = newId();
        Json ticket{{"id", toStd(id)}, {"user_id", toStd(*c.userId)}, {"subject", c.body.value("p_subject", Json())},
                    {"type", c.body.value("p_type", Json())}, {"status", "open"}, {"closed_at", nullptr},
                    {"last_admin_message_at", nullptr}, {"last_read_at", nullptr}, {"deleted_at", nullptr}};
        c.backend.writeRow(QStringLiteral("support_tickets"), ticket);
        c.backend.writeRow(QStringLiteral("support_messages"),
                           Json{{"ticket_id", toStd(id)}, {"sender_type", "user"}, {"body", c.body.value("p_body", Json())}});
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
        return FakeReply::ok(Json(nullptr));
    });

    // Deletion step-up: "request" e-mails a code (kept in the "deletion_codes" rows), "verify"
    // answers a proof that delete_own_account accepts once.
    setFunction(QStringLiteral("account-deletion-step-up"), [](const FakeCall &c) {
        if (!c.userId) return FakeReply::error(401, QStringLiteral("Unauthorized"));
        const QString user = *c.userId;
        if (arg(c, "operation") == "request") {
            const auto account = c.backend.user(user);
            const QString email = account ? jsonString(*account, "email").toLower() : QString();
            c.backend.writeRow(QStringLiteral("deletion_codes"),
                               Json{{"user_id", toStd(user)}, {"code", toStd(c.backend.mail(email, QStringLiteral("deletion")))},
                                    {"proof", toStd(newId())}});
            return FakeReply::ok(Json{{"status", "sent"}});
        }
        for (const auto &r : rowsOf(c, QStringLiteral("deletion_codes")))
            if (jsonString(r, "code") == arg(c, "code")) return FakeReply::ok(Json{{"proof", r["proof"]}});
        return FakeReply::error(403, QStringLiteral("invalid code"));
    });
    setRpc(QStringLiteral("delete_own_account"), [](const FakeCall &c) {
        if (!c.userId) return needsUser();
        const QString user = *c.userId;
        bool proven = false;
        for (const auto &r : rowsOf(c, QStringLiteral("deletion_codes"))) proven = proven || jsonString(r, "proof") == arg(c, "p_step_up_proof");
        if (!proven) return FakeReply::error(403, QStringLiteral("step-up proof required"), QStringLiteral("42501"));
        for (const char *t : {"accounts", "favorites", "watch_later", "continue_watching", "category_visibility", "support_tickets",
                              "deletion_codes", "device_sessions", "device_session_ends", "remote_play_commands"})
            c.backend.deleteRows(QString::fromLatin1(t), [&](const Json &r) { return jsonString(r, "user_id") == user; });
        // The caller's auth user goes too: its sessions end and its address is free again.
        c.backend.revokeRefreshTokensOf(user);
        c.backend.m_users.erase(user);
        return FakeReply::ok(Json(nullptr));
    });
    setFunction(QStringLiteral("apple-revoke"), [](const FakeCall &c) {
        if (arg(c, "authorizationCode").isEmpty()) return FakeReply::error(400, QStringLiteral("authorizationCode required"));
        return FakeReply::ok(Json{{"status", "revoked"}});
    });
    setFunction(QStringLiteral("subtitles"), [](const FakeCall &) { return FakeReply::ok(Json{{"subtitles", Json::array()}}); });
}

}  // namespace brevlin::test
