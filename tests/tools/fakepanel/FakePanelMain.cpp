// Starts the fake Xtream panel by hand, for trying the program against it:
//   fake_panel [username] [password]
// prints the panel's address and serves the fixture answers until interrupted (login "user" /
// "pass" unless given).

#include "tests/support/xtream/FakePanel.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("BREVLIN_SOURCE_DIR")) qputenv("BREVLIN_SOURCE_DIR", BREVLIN_SOURCE_DIR);
    const QStringList args = app.arguments();
    brevlin::test::FakePanel panel(args.value(1, QStringLiteral("user")), args.value(2, QStringLiteral("pass")));
    std::printf("%s\n", panel.serverUrl().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
