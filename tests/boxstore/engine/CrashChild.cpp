// The child process of the crash and lock tests.
//   crash-child write <folder> <box> <seed>  writes the crash workload, printing "ack <i>" after
//                                             each write completes, until it is killed
//   crash-child hold <folder> <box>           opens the box, prints "open", waits to be killed
//   crash-child probe <folder> <box>          tries to open the box; prints "opened",
//                                             "locked" or "error <message>" and exits

#include "app/boxstore/engine/Tarn.h"
#include "tests/support/boxstore/CrashWorkload.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace brevlin::tarn;

namespace {

int g_replies = 1;

void say(const QByteArray &line) {
    const QByteArray out = line + '\n';
    (void)::write(g_replies, out.constData(), size_t(out.size()));  // unbuffered: the parent counts acks
}

QCoro::Task<void> run(QStringList args) {
    const QString mode = args.value(1);
    BoxRegistry registry;
    registry.init(args.value(2));
    try {
        auto box = co_await registry.openBox(args.value(3));
        if (mode == u"probe") {
            say("opened");
            QCoreApplication::exit(0);
            co_return;
        }
        if (mode == u"hold") {
            say("open");
            co_await QCoro::sleepFor(std::chrono::hours(1));  // holds the box until killed
        }
        const uint64_t seed = args.value(4).toULongLong();
        for (int i = 0; i < 1'000'000; ++i) {
            co_await test::runCrashOp(*box, test::crashOp(seed, i));
            say("ack " + QByteArray::number(i));
        }
        QCoreApplication::exit(0);
    } catch (const TarnError &e) {
        say(e.kind() == TarnErrorKind::locked ? QByteArray("locked") : "error " + e.message().toUtf8());
        QCoreApplication::exit(mode == u"probe" ? 0 : 1);
    }
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The engine's notices on standard output would mix with the replies: keep the replies on a
    // copy of the descriptor and send the notices nowhere.
    g_replies = ::dup(1);
    if (!std::freopen("/dev/null", "w", stdout)) return 2;
    QTimer::singleShot(0, [&] { run(app.arguments()); });
    return app.exec();
}
