// The three support pages drawn offscreen in both looks, driven through the program's router and
// navigator against the fake backend: the list with an unread ticket, a thread with both senders,
// and the new-ticket form refusing empty fields.
#include "app/collections/support/SupportPages.h"
#include "app/collections/support/SupportRegistrations.h"
#include "app/core/Localization.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "platform/backend/SupabaseClient.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/Coro.h"
#include "tests/support/backend/FakeBackend.h"

#include <QDir>
#include <QQmlContext>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// Q_IMPORT_QML_PLUGIN references the plugin class of a statically linked QML module; without such
// a reference the linker may drop it and the engine would not find the module's types.
Q_IMPORT_QML_PLUGIN(Brevlin_SupportPlugin)

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::child;
using test::runTask;
using test::spinUntil;

// The parameter is the look's name: SetUp hands it to setTheme and shoot puts it into the
// picture's file name. Each test gets its own backend, client, router and QML engine, so tickets
// written by one test are not seen by the next.
class SupportScreens : public ::testing::TestWithParam<const char *> {
protected:
    // The order matters: the user must exist before the sign-in, the services need the client, the
    // router needs the logger, and the QML comes last because it binds to the finished router. A
    // failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override {
        const QString ann = fake.addUser({QStringLiteral("ann@example.com"), QStringLiteral("ann-Secret-771")});
        BackendClientOptions o;
        o.settings = BackendSettings{fake.url(), fake.anonKey()};
        // A new storage object per test, so a sign-in from an earlier test cannot be restored by
        // this client.
        o.storage = std::make_shared<MemoryProtectedStorage>();
        client = std::make_shared<SupabaseClient>(o);
        runTask(client->restoreSession());
        ASSERT_TRUE(runTask(client->signInWithPassword("ann@example.com", "ann-Secret-771")).isSuccess());
        registry.registerLazy<AppLogger>([] { return std::make_shared<AppLogger>(); });
        // A member cannot be captured by copy directly, hence the local. The registered callable
        // then shares ownership of the client and does not depend on the fixture's own pointer.
        auto c = client;
        registerSupportServices(registry, [c] { return c; });
        router = std::make_shared<AppRouter>(registry.resolve<AppLogger>());
        router->buildRouteTable();
        bindSupportScreens(*router, registry);

        qml = std::make_unique<test::QmlHarness>();
        qml->setTheme(GetParam());
        // The harness owns the translations, so the shared pointer gets a deleter that does
        // nothing; the default one would delete an object it does not own. The pointer is usable
        // while the harness lives, that is until TearDown resets it.
        registry.registerInstance<Translations>(std::shared_ptr<Translations>(&qml->translations(), [](Translations *) {}));
        // Must be set before load, whose QML text reads testRouter while the navigator is being
        // created. The context keeps a plain pointer and does not own the router.
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testRouter"), router.get());
        root = qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nAppNavigator { router: testRouter }"), 900, 640);
        ASSERT_TRUE(root);
    }
    // The QML goes first: its bindings still point at the router through testRouter, so the router
    // has to outlive the engine.
    void TearDown() override {
        qml.reset();
        router.reset();
    }
    // The page on show, looked up anew at each call because navigation replaces it. It is null
    // when currentItem holds no item, which is why the polling conditions test top() before they
    // look for a child.
    QQuickItem *top() { return qobject_cast<QQuickItem *>(root->property("currentItem").value<QObject *>()); }
    // Saves a picture when BREVLIN_LOOK_SHOTS names a folder, for example support_list_dark.png
    // for the list in the dark look. Without the variable it returns before the settling wait, so
    // a check placed after it must do its own waiting.
    void shoot(const char *name) {
        const QString dir = qEnvironmentVariable("BREVLIN_LOOK_SHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        qml->settle(400);
        qml->grab().save(QStringLiteral("%1/support_%2_%3.png").arg(dir, QLatin1String(name), QLatin1String(GetParam())));
    }
    // The question goes through the use case as the signed-in user; the answer is written straight
    // into the fake's tables, since the app's own path sends as the user. Returns the ticket's id,
    // with the reply still unread.
    QString ticketWithTeamReply() {
        auto created = runTask(CreateSupportTicket(registry.resolve<SupportRepository>(), registry.resolve<AppLogger>())
                                   .call(CreateTicketParams{"Buffering on live channels", SupportTicketType::bug, "The news channel stalls every minute."}));
        const QString id = created.value().ticket->id;
        // The pause puts the reply's time later than the question's, so their order in the thread
        // is settled.
        test::spin(20ms);
        const std::string replied = toStd(DateTime::nowUtc().toIso());  // after the question, before any read mark
        fake.writeRow(QStringLiteral("support_messages"), Json{{"ticket_id", toStd(id)}, {"sender_type", "admin"},
                                                               {"body", "<b>Thanks</b>, we are looking into it."}, {"created_at", replied}});
        // Unread is worked out from the ticket's last_admin_message_at, not from the message rows,
        // so the ticket needs the same time as the reply or the dot would stay off.
        for (Json row : fake.rows("support_tickets")) {
            row["last_admin_message_at"] = replied;
            fake.writeRow(QStringLiteral("support_tickets"), row);
        }
        return id;
    }

    // Members are destroyed in reverse order, so the backend, declared first, is still there while
    // the client and the services shut down.
    test::FakeBackend fake;
    std::shared_ptr<SupabaseClient> client;
    ServiceLocator registry;
    std::shared_ptr<AppRouter> router;
    std::unique_ptr<test::QmlHarness> qml;
    QQuickItem *root = nullptr;
};

TEST_P(SupportScreens, TheListShowsTheUnreadTicketAndTheThreadBothSenders) {
    const QString id = ticketWithTeamReply();
    runTask(router->replaceAll(routes::support));
    // The route is in place before the ticket rows have loaded, so the wait is for a row's subject
    // and not just for a page.
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "ticketSubject"); }));
    qml->settle(100);
    EXPECT_EQ(child(top(), "ticketSubject")->property("text").toString(), "Buffering on live channels");
    EXPECT_TRUE(child(top(), "unreadDot")->isVisible());
    // With a ticket already open the main button leads to it instead of offering a new one. The
    // expected label is read from the translations, so the check does not depend on the English
    // wording.
    EXPECT_EQ(child(top(), "primaryButton")->property("label").toString(), qml->translations().text("support_go_to_open_ticket"));
    EXPECT_EQ(child(top(), "primaryButtonIcon")->property("name").toString(), "forum");
    shoot("list");

    auto *page = qobject_cast<SupportTicketsPageController *>(top()->property("controller").value<QObject *>());
    ASSERT_TRUE(page);
    page->openTicket(id);
    // The question and the reply are drawn by different bubbles; waiting for both means that both
    // messages have loaded.
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "teamBubble") && child(top(), "userBubble"); }));
    qml->settle(100);
    // The team's markup is shown as the characters it is made of.
    bool plain = false;
    // The item that holds the text has no name to look up, so the bubble's descendants are
    // searched and one exact match is enough.
    for (QObject *o : child(top(), "teamBubble")->findChildren<QObject *>())
        plain = plain || o->property("text").toString() == "<b>Thanks</b>, we are looking into it.";
    EXPECT_TRUE(plain);
    EXPECT_TRUE(child(top(), "composerField")->isVisible());
    shoot("thread");
    // Opening the thread read the reply: the list, shown again, has no dot.
    router->requestBack();
    // The dot's item stays in the row and is hidden when the ticket is read, so its visibility is
    // checked, not its absence. The wait covers both the page change and the update of the row.
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "ticketSubject") && !child(top(), "unreadDot")->isVisible(); }));
}

// A reply of the team shows once the user asks for the list again; dates are written in the
// interface language and follow a switch while the page is open.
TEST_P(SupportScreens, TheListRefreshesOnRequestAndWritesDatesInTheInterfaceLanguage) {
    auto created = runTask(CreateSupportTicket(registry.resolve<SupportRepository>(), registry.resolve<AppLogger>())
                               .call(CreateTicketParams{"No sound on films", SupportTicketType::bug, "Films play without sound."}));
    ASSERT_TRUE(created.isSuccess());
    // Noon UTC falls on March 15 in zones from twelve hours behind up to just under twelve hours
    // ahead, so the expected day holds on nearly every machine. The clock time after it depends on
    // the zone, so the checks below compare just the start of the text.
    for (Json row : fake.rows("support_tickets")) {
        row["updated_at"] = "2026-03-15T12:00:00Z";
        fake.writeRow(QStringLiteral("support_tickets"), row);
    }
    runTask(router->replaceAll(routes::support));
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "ticketSubject"); }));
    qml->settle(100);
    // Finds the row again at each call, because a row may be rebuilt when the language changes or
    // the list reloads.
    const auto updated = [&] { return child(top(), "ticketUpdated")->property("text").toString(); };
    EXPECT_TRUE(updated().startsWith("Mar 15, 2026 ")) << updated().toStdString();
    EXPECT_FALSE(child(top(), "unreadDot")->isVisible());
    qml->setLocale("de_DE");
    qml->settle(100);
    EXPECT_TRUE(updated().startsWith(QString::fromUtf8("15. März 2026 "))) << updated().toStdString();
    shoot("list_de");
    qml->setLocale("en_US");

    // The team answers while the list is shown; the bar's refresh brings it in.
    const std::string replied = toStd(DateTime::nowUtc().toIso());
    fake.writeRow(QStringLiteral("support_messages"), Json{{"ticket_id", toStd(created.value().ticket->id)}, {"sender_type", "admin"},
                                                           {"body", "Please try another audio track."}, {"created_at", replied}});
    // The ticket gets the reply's time too, since the dot follows the ticket and not its messages.
    for (Json row : fake.rows("support_tickets")) {
        row["last_admin_message_at"] = replied;
        row["updated_at"] = replied;
        fake.writeRow(QStringLiteral("support_tickets"), row);
    }
    QQuickItem *refresh = child(top(), "refreshButton");
    ASSERT_TRUE(refresh);
    EXPECT_TRUE(refresh->isVisible());
    // Emits the button's signal by name, which runs its handler without needing pointer
    // coordinates.
    QMetaObject::invokeMethod(refresh, "activated");
    // The refresh is a request that ends later, and rows may be rebuilt meanwhile, so the dot is
    // checked for null on each pass.
    ASSERT_TRUE(spinUntil([&] { return child(top(), "unreadDot") && child(top(), "unreadDot")->isVisible(); }));
    shoot("list_refreshed");
}

TEST_P(SupportScreens, TheNewTicketFormRefusesEmptyFieldsAndThenOpensOne) {
    runTask(router->replaceAll(routes::support));
    // No ticket exists in this test, so there is no subject to wait for; the visible button shows
    // that the list is ready.
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "primaryButton") && child(top(), "primaryButton")->isVisible(); }));
    EXPECT_EQ(child(top(), "primaryButton")->property("label").toString(), qml->translations().text("support_new_ticket"));
    EXPECT_EQ(child(top(), "primaryButtonIcon")->property("name").toString(), "add");
    auto *page = qobject_cast<SupportTicketsPageController *>(top()->property("controller").value<QObject *>());
    page->primaryAction();
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "submitButton"); }));
    // submit is called by name on the page's root item and works on what the form's fields hold at
    // that moment, here nothing.
    QMetaObject::invokeMethod(top(), "submit");
    qml->settle(50);
    EXPECT_TRUE(child(top(), "subjectError")->isVisible());
    EXPECT_TRUE(child(top(), "messageError")->isVisible());
    // The errors alone would not prove that the send was held back; the empty table does.
    EXPECT_TRUE(fake.rows("support_tickets").empty());
    shoot("create_errors");

    // Of the 130 characters the field keeps 120, the longest subject the use case accepts, so the
    // submit below passes the length check.
    child(top(), "subjectField")->setProperty("text", QString(130, 'x'));
    EXPECT_EQ(child(top(), "subjectField")->property("text").toString().size(), 120);  // cannot be typed longer
    child(top(), "messageField")->setProperty("text", "Please add a sleep timer.");
    QMetaObject::invokeMethod(top(), "submit");
    // Waits for the stored row and for a page that shows a ticket, since the form leaves only
    // after the backend has answered.
    ASSERT_TRUE(spinUntil([&] { return fake.rows("support_tickets").size() == 1 && top() && child(top(), "ticketSubject"); }));
}

// Back on the list after a ticket was sent, the toast at the window's foot does not cover the
// floating button: it moves up while the toast shows and back down after it.
TEST_P(SupportScreens, TheFloatingButtonMakesWayForTheSentToast) {
    auto toasts = std::make_shared<ToastHost>();
    // Registered before the form is opened, so its success message reaches a host that the test
    // can read and close.
    registry.registerInstance<ToastHost>(toasts);
    runTask(router->replaceAll(routes::support));
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "primaryButton") && child(top(), "primaryButton")->isVisible(); }));
    auto *page = qobject_cast<SupportTicketsPageController *>(top()->property("controller").value<QObject *>());
    page->primaryAction();
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "submitButton"); }));
    child(top(), "subjectField")->setProperty("text", "Sleep timer");
    child(top(), "messageField")->setProperty("text", "Please add a sleep timer.");
    QMetaObject::invokeMethod(top(), "submit");
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "ticketSubject") && !toasts->current().isEmpty(); }));
    // The toast carries a translation key, not finished text, so the check is the same in any
    // language.
    EXPECT_EQ(toasts->current().value("message").toMap().value("key").toString(), "support_create_done");
    // Lets the button finish its move; measuring earlier could catch it halfway.
    qml->settle(400);
    QQuickItem *fab = child(top(), "primaryButton");
    ASSERT_TRUE(fab && fab->isVisible());
    // The distance from the button's lower edge to the foot of the window, in the root's
    // coordinates. In a root 640 high, a lower edge at y 616 gives 24, the resting gap; the 64
    // asked for below means an edge at y 576 or higher.
    const auto footGap = [&] { return root->height() - fab->mapToItem(root, QPointF(0, fab->height())).y(); };
    EXPECT_GE(footGap(), 48 + 16) << "the one-line toast, 48 high, covers the button";
    shoot("ticket_sent");
    // Closes the toast at once, so the test need not wait for it to run out.
    toasts->closeIconTapped();
    qml->settle(400);
    EXPECT_NEAR(footGap(), 24, 1) << "back in its place once the toast is gone";
}

// A long thread opens at its newest message; the user's reply is glided to, not jumped to.
TEST_P(SupportScreens, TheThreadOpensAtItsEndAndGlidesToAReply) {
    auto created = runTask(CreateSupportTicket(registry.resolve<SupportRepository>(), registry.resolve<AppLogger>())
                               .call(CreateTicketParams{"Guide is empty", SupportTicketType::bug, "The guide shows nothing."}));
    ASSERT_TRUE(created.isSuccess());
    const QString id = created.value().ticket->id;
    test::spin(20ms);
    std::string last;
    // The replies are stamped one second apart, step 0 at about now and step 13 some thirteen
    // seconds later, so no two share a time and their order is fixed. The last stamp is also the
    // one the ticket gets.
    for (int i = 0; i < 14; ++i) {
        last = toStd(DateTime::nowUtc().addSeconds(i).toIso());
        fake.writeRow(QStringLiteral("support_messages"),
                      Json{{"ticket_id", toStd(id)}, {"sender_type", "admin"}, {"created_at", last},
                           {"body", "Step " + std::to_string(i) + ": please reload the guide from the settings and wait a minute."}});
    }
    for (Json row : fake.rows("support_tickets")) {
        row["last_admin_message_at"] = last;
        fake.writeRow(QStringLiteral("support_tickets"), row);
    }
    runTask(router->replaceAll(routes::support));
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "ticketSubject"); }));
    qobject_cast<SupportTicketsPageController *>(top()->property("controller").value<QObject *>())->openTicket(id);
    // The composer is enabled once the thread has loaded and its last message is the team's; after
    // a user's message it would wait for an answer.
    ASSERT_TRUE(spinUntil([&] { return top() && child(top(), "teamBubble") && child(top(), "composerField")->isEnabled(); }));
    QQuickItem *list = child(top(), "messageList");
    ASSERT_TRUE(spinUntil([&] { return list->property("atYEnd").toBool(); })) << "the thread does not open at its newest message";
    // Makes sure there is a real distance to travel. In a thread that fits the view, the list
    // would be at its end from the start and the glide could not be seen.
    ASSERT_GT(list->property("contentHeight").toDouble(), list->height() * 2);

    // Uses originY and not 0, because a ListView may move its origin as it learns the real heights
    // of its rows.
    list->setProperty("contentY", list->property("originY"));
    qml->settle(50);
    ASSERT_FALSE(list->property("atYEnd").toBool());
    const double top0 = list->property("contentY").toDouble();
    child(top(), "composerField")->setProperty("text", "It works now, thanks.");
    QMetaObject::invokeMethod(child(top(), "sendButton"), "activated");
    // On the way down the list passes positions between the top and the end.
    int between = 0;
    // The condition is also the measuring device: it runs again and again while events are
    // handled, and counts the passes that find the list under way. A jump would go from top0
    // straight to the end and leave the count at 0.
    ASSERT_TRUE(spinUntil(
        [&] {
            const bool end = list->property("atYEnd").toBool();
            // The extra pixel keeps a tiny shift at the start from counting as movement.
            if (!end && list->property("contentY").toDouble() > top0 + 1) ++between;
            return end && child(top(), "userBubble");
        },
        5s))
        << "the list did not reach the reply";
    EXPECT_GT(between, 0) << "the list jumped to the reply";
    shoot("thread_reply");
}

// Runs each TEST_P once per look. The strings go unchanged to setTheme and into the picture names.
INSTANTIATE_TEST_SUITE_P(Looks, SupportScreens, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace brevlin
