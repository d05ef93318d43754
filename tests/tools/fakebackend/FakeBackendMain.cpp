// Starts the fake backend by hand, for trying the program against it:
//   fake_backend [--auto-confirm]
// prints the two settings to export and serves until interrupted. Sign-ups wait for a
// confirmation unless --auto-confirm is given. Every e-mail the backend would send is printed as
// "mail <address> <kind> <code>"; a sign-up is confirmed by posting its code to
// "/auth/v1/verify" with {"type": "signup", "email": ..., "token": <code>}.

#include "tests/support/backend/FakeBackend.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    brevlin::test::FakeBackend fake;
    fake.setAutoConfirmSignUps(app.arguments().contains(QStringLiteral("--auto-confirm")));
    fake.setMailObserver([](QString email, QString kind, QString code) {
        std::printf("mail %s %s %s\n", email.toUtf8().constData(), kind.toUtf8().constData(), code.toUtf8().constData());
        std::fflush(stdout);
    });
    std::printf("export BREVLIN_BACKEND_URL=%s\nexport BREVLIN_BACKEND_ANON_KEY=%s\n",
                fake.url().toString().toUtf8().constData(), fake.anonKey().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
