// Starts the fake backend by hand, for trying the program against it:
//   fake_backend [--auto-confirm] [--tv-code XXXX-XXXX] [--busy-devices N]
// prints the two settings to export and serves until interrupted. Sign-ups wait for a
// confirmation unless --auto-confirm is given. --tv-code puts a TV's pending sign-in code in
// place, for the approval screen. --busy-devices gives every user N other devices in use (kept
// in use while the fake runs, until one is stopped), so the first device-access check of the
// program meets the device limit. Every e-mail the backend would send is printed as
// "mail <address> <kind> <code>"; a sign-up is confirmed by posting its code to
// "/auth/v1/verify" with {"type": "signup", "email": ..., "token": <code>}.

#include "tests/support/backend/FakeBackend.h"

#include <QCoreApplication>
#include <QSet>
#include <cstdio>

namespace {

QString option(const QStringList &args, const char *name) {
    const int at = args.indexOf(QString::fromLatin1(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

// Other devices of each caller, in use since a moment ago; a stopped one stays stopped.
void keepOtherDevicesBusy(brevlin::test::FakeBackend &fake, int count) {
    using namespace brevlin;
    auto seeded = std::make_shared<QSet<QString>>();
    auto heartbeat = fake.rpc(QStringLiteral("report_watch_heartbeat"));
    fake.setRpc(QStringLiteral("report_watch_heartbeat"), [seeded, heartbeat, count](const test::FakeCall &c) {
        if (c.userId && !seeded->contains(*c.userId)) {
            seeded->insert(*c.userId);
            static const char *kinds[][2] = {{"tv", "android"}, {"mobile", "ios"}, {"desktop", "macos"}};
            for (int i = 0; i < count; ++i)
                c.backend.writeRow(QStringLiteral("device_sessions"),
                                   Json{{"user_id", toStd(*c.userId)}, {"device_id", "busy-" + std::to_string(i + 1)},
                                        {"platform", kinds[i % 3][0]}, {"os", kinds[i % 3][1]},
                                        {"last_seen_at", toStd(test::FakeBackend::nowIso())}});
        }
        for (auto r : c.backend.rows(QStringLiteral("device_sessions")))
            if (c.userId && jsonString(r, "user_id") == *c.userId && jsonString(r, "device_id").startsWith(QLatin1String("busy-"))) {
                r["last_seen_at"] = toStd(test::FakeBackend::nowIso());
                c.backend.writeRow(QStringLiteral("device_sessions"), r);
            }
        return heartbeat(c);
    });
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    brevlin::test::FakeBackend fake;
    const QStringList args = app.arguments();
    fake.setAutoConfirmSignUps(args.contains(QStringLiteral("--auto-confirm")));
    if (const QString code = option(args, "--tv-code"); !code.isEmpty())
        fake.seedRow(QStringLiteral("tv_login_codes"), brevlin::Json{{"user_code", brevlin::toStd(code.toUpper())}, {"status", "pending"}});
    if (const int busy = option(args, "--busy-devices").toInt(); busy > 0) keepOtherDevicesBusy(fake, busy);
    fake.setMailObserver([](QString email, QString kind, QString code) {
        std::printf("mail %s %s %s\n", email.toUtf8().constData(), kind.toUtf8().constData(), code.toUtf8().constData());
        std::fflush(stdout);
    });
    std::printf("export BREVLIN_BACKEND_URL=%s\nexport BREVLIN_BACKEND_ANON_KEY=%s\n",
                fake.url().toString().toUtf8().constData(), fake.anonKey().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
