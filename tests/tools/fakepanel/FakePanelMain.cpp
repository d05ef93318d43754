// Starts the fake Xtream panel by hand, for trying the program against it:
//   fake_panel [username] [password]
// prints the panel's address and serves the fixture answers until interrupted (login "user" /
// "pass" unless given). With BREVLIN_FAKE_PANEL_MEDIA naming a media file (an ffmpeg-made
// MPEG-TS, say), the fixture movies and channels play that file. Each request is logged on
// stderr with its time, path and action, so a run can show which requests the program made.

#include "tests/support/xtream/FakePanel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("BREVLIN_SOURCE_DIR")) qputenv("BREVLIN_SOURCE_DIR", BREVLIN_SOURCE_DIR);
    const QStringList args = app.arguments();
    brevlin::test::FakePanel panel(args.value(1, QStringLiteral("user")), args.value(2, QStringLiteral("pass")));
    if (const QString media = qEnvironmentVariable("BREVLIN_FAKE_PANEL_MEDIA"); !media.isEmpty()) {
        QFile file(media);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", media.toUtf8().constData());
            return 1;
        }
        const brevlin::test::HttpReply reply = brevlin::test::HttpReply::text(file.readAll(), "video/mp2t");
        const QString creds = args.value(1, QStringLiteral("user")) + '/' + args.value(2, QStringLiteral("pass"));
        for (const char *movie : {"123.mkv", "124.mp4"}) panel.servePath("/movie/" + creds + '/' + movie, reply);
        for (const char *channel : {"101", "102"}) {
            panel.servePath('/' + creds + '/' + channel, reply);
            panel.servePath("/live/" + creds + '/' + channel + ".ts", reply);
        }
    }
    std::printf("%s\n", panel.serverUrl().toUtf8().constData());
    std::fflush(stdout);
    QTimer requestLog;
    int logged = 0;
    QObject::connect(&requestLog, &QTimer::timeout, [&] {
        const auto &seen = panel.server().requests();
        for (; logged < seen.size(); ++logged) {
            const auto &r = seen[logged];
            std::fprintf(stderr, "%s %s %s %s\n", qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
                         r.method.constData(), qPrintable(r.path()), qPrintable(r.query(QStringLiteral("action"))));
        }
    });
    requestLog.start(50);
    return app.exec();
}
