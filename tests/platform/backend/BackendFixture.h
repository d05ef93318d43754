#pragma once
// A fake backend with two users and a client factory over one protected store and a hand-moved
// clock that starts at the real time (the fake's tokens expire in real time).

#include "app/core/seams/ProtectedStorage.h"
#include "platform/backend/SupabaseClient.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"
#include "tests/support/backend/FakeBackend.h"

#include <gtest/gtest.h>

namespace brevlin::test {

inline constexpr auto kAnnEmail = "ann@example.com";
inline constexpr auto kAnnPassword = "ann-Secret-771";
inline constexpr auto kBobEmail = "bob@example.com";
inline constexpr auto kBobPassword = "bob-Secret-993";

class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ann = fake.addUser({QString::fromLatin1(kAnnEmail), QString::fromLatin1(kAnnPassword)});
        bob = fake.addUser({QString::fromLatin1(kBobEmail), QString::fromLatin1(kBobPassword)});
    }

    BackendClientOptions options(std::shared_ptr<ProtectedStorage> store = {}) {
        BackendClientOptions o;
        o.settings = BackendSettings{address.value_or(fake.url()), fake.anonKey()};
        o.storage = store ? store : storage;
        o.clock = clock;
        o.requestTimeout = std::chrono::seconds(5);
        o.realtime.heartbeatInterval = std::chrono::milliseconds(300);
        o.realtime.reconnectDelays = {std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
        return o;
    }
    std::unique_ptr<SupabaseClient> makeClient(std::shared_ptr<ProtectedStorage> store = {}) {
        auto c = std::make_unique<SupabaseClient>(options(std::move(store)));
        runTask(c->restoreSession());
        return c;
    }
    BackendSession signIn(SupabaseClient &c, const char *email, const char *password) {
        auto r = runTask(c.signInWithPassword(QString::fromLatin1(email), QString::fromLatin1(password)));
        EXPECT_TRUE(r.isSuccess()) << (r ? "" : r.failure().describe().toStdString());
        return *r.value().session;
    }

    // A request as any client of the platform would send it, with the anonymous key and, when
    // given, a bearer token; the target is sent as written.
    HttpResponse raw(QByteArray method, const QString &target, const QString &bearer = {}, const Json &body = {}) {
        HttpRequest r;
        r.method = std::move(method);
        r.url = QUrl(fake.url().toString() + target);
        r.headers = {{"apikey", fake.anonKey().toUtf8()}, {"Content-Type", "application/json"}};
        if (!bearer.isEmpty()) r.headers.append({"Authorization", "Bearer " + bearer.toUtf8()});
        if (!body.is_null()) r.body = toJsonBytes(body);
        HttpClient http;
        auto answer = runTask(http.send(std::move(r)));
        EXPECT_TRUE(answer.isSuccess());
        return answer ? std::move(answer).value() : HttpResponse{};
    }

    FakeBackend fake;
    std::optional<QUrl> address;  // where clients send their requests: the fake, unless a proxy stands before it
    std::shared_ptr<MemoryProtectedStorage> storage = std::make_shared<MemoryProtectedStorage>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::nowUtc());
    QString ann, bob;
};

// Records every auth change a client publishes.
struct AuthLog {
    explicit AuthLog(BackendClient &c)
        : sub(c.authChanges().listen([this](const AuthStateChange &change) { events.push_back(change.event); })) {}
    std::vector<AuthEvent> events;
    Subscription sub;
};

}  // namespace brevlin::test
