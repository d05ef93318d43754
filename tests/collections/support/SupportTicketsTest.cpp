// Support tickets on the fake backend: the use cases' checks, the repository's reads and rules,
// and the inbox, thread, list and form controllers.
#include "app/collections/support/SupportControllers.h"
#include "app/frame/lifecycle/AppLifecycle.h"
#include "platform/backend/SupabaseClient.h"
#include "tests/support/Coro.h"
#include "tests/support/backend/BackendTestClient.h"
#include "tests/support/backend/FakeBackend.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::spinUntil;

// The parse result is dereferenced without a check, so pass well-formed ISO times only.
DateTime at(const char *iso) { return *DateTime::parseIso(QString::fromLatin1(iso), true); }

// Two users share one fake backend, and the default repository acts as Ann. A test that needs
// another identity builds a second repository with repositoryOf(signedIn(...)); both then work on
// the same tables, which is how the access rules are tried out.
class Support : public ::testing::Test {
protected:
    void SetUp() override {
        ann = fake.addUser({QStringLiteral("ann@example.com"), QStringLiteral("ann-Secret-771")});
        bob = fake.addUser({QStringLiteral("bob@example.com"), QStringLiteral("bob-Secret-993")});
        annClient = signedIn("ann@example.com", "ann-Secret-771");
        repository = repositoryOf(annClient);
    }

    // A null email gives a client without a session, for the signed-out case. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<SupabaseClient> signedIn(const char *email, const char *password) {
        auto c = clientOf(fake);
        if (email) {
            EXPECT_TRUE(runTask(c->signInWithPassword(QString::fromLatin1(email), QString::fromLatin1(password))).isSuccess());
        }
        return c;
    }
    // The data source gets a callable and not the client itself; the callable's captured pointer
    // keeps the client alive as long as the repository.
    std::shared_ptr<SupportRepository> repositoryOf(std::shared_ptr<SupabaseClient> client) {
        return std::make_shared<SupportRepository>(std::make_shared<SupportDataSource>([client] { return client; }), logger);
    }
    // Goes through the use case and not straight into the table, so the ticket also has its
    // opening message, the first one in its thread.
    SupportTicket open(const char *subject = "Buffering", const char *message = "It stalls") {
        auto r = runTask(CreateSupportTicket(repository, logger).call(CreateTicketParams{subject, SupportTicketType::bug, message}));
        EXPECT_TRUE(r.isSuccess() && r.value().ticket);
        return *r.value().ticket;
    }
    // The team answers now: after the user's question, before any later read mark.
    void adminReplies(const SupportTicket &t) {
        // Without the pause the answer could carry the same time as the question.
        test::spin(20ms);
        const std::string when = toStd(DateTime::nowUtc().toIso());
        fake.writeRow(QStringLiteral("support_messages"),
                      Json{{"ticket_id", toStd(t.id)}, {"sender_type", "admin"}, {"body", "We are on it"}, {"created_at", when}});
        for (Json row : fake.rows("support_tickets"))
            if (jsonString(row, "id") == t.id) {
                // hasUnreadReply looks at this column, so a new message row alone would not make
                // the ticket unread. The id check leaves other tickets as they are.
                row["last_admin_message_at"] = when;
                fake.writeRow(QStringLiteral("support_tickets"), row);
            }
    }
    // The null stands where an auth stream could go, so this inbox hears of no sign-out; the
    // sign-out test builds its own. The session is asked for at each call, not remembered from
    // construction.
    std::shared_ptr<SupportInboxController> inbox() {
        auto client = annClient;
        return std::make_shared<SupportInboxController>(SupportInboxController::Deps{
            std::make_shared<ListSupportTickets>(repository, logger), nullptr, [client] { return bool(client->currentSession()); }, logger});
    }

    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    test::FakeBackend fake;
    QString ann, bob;
    std::shared_ptr<SupabaseClient> annClient;
    std::shared_ptr<SupportRepository> repository;
};

TEST_F(Support, InputChecksRunBeforeAnyRequest) {
    // The longest accepted texts and the same plus one character. Length is counted after
    // trimming: the last case sends 123 characters as subject and 1002 as message, yet passes,
    // because 120 and 1000 remain.
    const QString s120(120, 'a'), s121(121, 'a'), m1000(1000, 'b'), m1001(1001, 'b');
    struct Case {
        std::optional<CreateTicketParams> params;
        const char *failure;  // nullptr: passes the checks
    } cases[] = {
        {std::nullopt, "Ticket details are required"},
        {CreateTicketParams{"   ", SupportTicketType::bug, "x"}, "An invalid subject was given"},
        {CreateTicketParams{s121, SupportTicketType::bug, "x"}, "An invalid subject was given"},
        {CreateTicketParams{s121, SupportTicketType::bug, ""}, "An invalid subject was given"},  // the subject's failure first
        {CreateTicketParams{"ok", SupportTicketType::bug, m1001}, "An invalid message was given"},
        {CreateTicketParams{"  " + s120 + " ", SupportTicketType::bug, " " + m1000 + "\n"}, nullptr},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so the count below belongs to this case and not to the sign-ins
        // or an earlier one.
        fake.clearRequests();
        auto r = runTask(CreateSupportTicket(repository, logger).call(c.params));
        if (c.failure) {
            ASSERT_FALSE(r.isSuccess());
            EXPECT_EQ(r.failure().message, c.failure);
            // A refusal by the backend would also be a failure; the zero shows that the use case
            // stopped before sending.
            EXPECT_EQ(fake.requestCount("/rest/v1"), 0);
        } else {
            ASSERT_TRUE(r.isSuccess()) << r.failure().message.toStdString();
            EXPECT_EQ(r.value().ticket->subject, s120);  // trimmed before it was sent
        }
    }
    EXPECT_EQ(runTask(DeleteSupportTicket(repository, logger).call(TicketIdParams{""})).failure().message, "A ticket id is required");
}

TEST_F(Support, OneOpenTicketAThreadAndASoftDelete) {
    const SupportTicket first = open();
    auto again = runTask(repository->createTicket("more", "Another", SupportTicketType::request));
    // A second ticket is not a failure: the call succeeds, and its status says that one was
    // already open. Callers must look at the status before they treat the ticket as new.
    ASSERT_TRUE(again.isSuccess());
    EXPECT_EQ(again.value().status, CreateTicketStatus::alreadyOpen);

    adminReplies(first);
    auto thread = runTask(repository->loadThread(first.id));
    ASSERT_TRUE(thread.isSuccess());
    // The opening message counts too, so one question and one answer make two, oldest first.
    ASSERT_EQ(thread.value().messages.size(), 2u);
    EXPECT_EQ(thread.value().messages[0].senderType, SupportSenderType::user);
    EXPECT_EQ(thread.value().messages[1].senderType, SupportSenderType::admin);

    // Bob sees none of it, and cannot write into it.
    auto bobRepository = repositoryOf(signedIn("bob@example.com", "bob-Secret-993"));
    // For a user without rights the list succeeds and is empty, while loading the ticket by its id
    // fails, as it does for a deleted one.
    EXPECT_TRUE(runTask(bobRepository->listTickets()).value().empty());
    EXPECT_FALSE(runTask(bobRepository->loadThread(first.id)).isSuccess());
    auto intruder = runTask(bobRepository->sendMessage("hi", first.id));
    ASSERT_FALSE(intruder.isSuccess());
    // The backend's rule name is passed on as the message, unlike the delete below, which has its
    // own text.
    EXPECT_EQ(intruder.failure().message, "support_rule_violation");
    auto notHis = runTask(bobRepository->deleteTicket(first.id));
    ASSERT_FALSE(notHis.isSuccess());
    EXPECT_EQ(notHis.failure().message, "Failed to delete ticket");  // matched no row of his: not a success

    // After the delete the ticket is gone for its owner too, both from the list and by its id.
    ASSERT_TRUE(runTask(repository->deleteTicket(first.id)).isSuccess());
    EXPECT_TRUE(runTask(repository->listTickets()).value().empty());
    EXPECT_FALSE(runTask(repository->loadThread(first.id)).isSuccess());

    auto signedOut = repositoryOf(signedIn(nullptr, nullptr));
    // Having no session is an error and not an empty list, so a caller can tell it from a user
    // without tickets.
    EXPECT_EQ(runTask(signedOut->listTickets()).failure().message, "You need to sign in to contact support");
}

TEST_F(Support, LenientReadsNeverMakeTheTeamOutOfAnUnknownSender) {
    const SupportTicket t = open();
    // Neither value is known: the match is case-sensitive, so "Bug" is not "bug". An unknown type
    // is read as request and an unknown status as open, and the thread still loads.
    for (Json row : fake.rows("support_tickets")) {
        row["type"] = "Bug";
        row["status"] = "paused";
        fake.writeRow(QStringLiteral("support_tickets"), row);
    }
    fake.writeRow(QStringLiteral("support_messages"), Json{{"ticket_id", toStd(t.id)}, {"sender_type", "robot"}, {"body", "?"}});
    auto thread = runTask(repository->loadThread(t.id));
    ASSERT_TRUE(thread.isSuccess());
    EXPECT_EQ(thread.value().ticket.type, SupportTicketType::request);
    EXPECT_EQ(thread.value().ticket.status, SupportTicketStatus::open);
    // The message from "robot" was added after the opening question, so it is the last one.
    EXPECT_EQ(thread.value().messages.back().senderType, SupportSenderType::user);
}

// The comparison is strict. A reply at 10:00 with a read mark at 10:00 is read, and with a mark at
// 09:59 it is unread. Without a read mark a reply is unread; without a reply nothing is, whatever
// the mark says.
TEST(SupportUnread, AReplyIsUnreadOnlyWhenLaterThanTheLastRead) {
    struct Case {
        const char *admin;
        const char *read;
        bool unread;
    } cases[] = {{"2026-12-16T10:00:00Z", "2026-12-16T10:00:00Z", false},
                 {"2026-12-16T10:00:00Z", "2026-12-16T09:59:00Z", true},
                 {"2026-12-16T10:00:00Z", nullptr, true},
                 {nullptr, "2026-12-16T09:59:00Z", false},
                 {nullptr, nullptr, false}};
    for (const auto &c : cases) {
        SupportTicket t;
        if (c.admin) t.lastAdminMessageAt = at(c.admin);
        if (c.read) t.lastReadAt = at(c.read);
        EXPECT_EQ(hasUnreadReply(t), c.unread) << (c.admin ? c.admin : "-") << " / " << (c.read ? c.read : "-");
    }
}

TEST_F(Support, OpeningAnUnreadThreadMarksItReadAndTheComposerWaitsForTheTeam) {
    const SupportTicket t = open();
    adminReplies(t);
    auto box = inbox();
    runTask(box->start());
    EXPECT_TRUE(box->TEST_isUnread(t.id));
    int inboxChanges = 0;
    // Connected after start, so the change made by the first load is not counted.
    QObject::connect(box.get(), &SupportInboxController::stateChanged, [&] { ++inboxChanges; });
    box->recomputeUnread(runTask(repository->listTickets()).value());  // same ids: nothing emitted
    EXPECT_EQ(inboxChanges, 0);

    // The thread gets the same inbox object, so reading the ticket here clears it there without
    // another list request.
    SupportThreadController thread(t.id, {std::make_shared<LoadSupportThread>(repository, logger),
                                          std::make_shared<SendSupportMessage>(repository, logger),
                                          std::make_shared<SetSupportTicketOpen>(repository, logger),
                                          std::make_shared<MarkSupportTicketRead>(repository, logger), logger, box});
    // Loading does more than fetch: it stores the read mark, puts it on the ticket in the state
    // and tells the inbox. That alone makes changed() true, before anything was sent.
    runTask(thread.load());
    EXPECT_FALSE(box->TEST_isUnread(t.id));
    EXPECT_TRUE(thread.state().ticket->lastReadAt);
    EXPECT_TRUE(thread.changed());
    EXPECT_TRUE(thread.state().canSendReply());

    EXPECT_TRUE(runTask(thread.send("  Still stalling  ")));
    EXPECT_EQ(thread.state().messages.back().body, "Still stalling");
    // The user's message is now the last one, so the composer stays shut until the team answers.
    EXPECT_TRUE(thread.state().isAwaitingReply());
    EXPECT_FALSE(thread.state().canSendReply());

    runTask(thread.setOpen(false));
    EXPECT_EQ(thread.state().ticket->status, SupportTicketStatus::closed);
    fake.clearRequests();
    // The send gives false and makes no request, so a closed ticket is refused on this side,
    // before the backend's own rules come into play.
    EXPECT_FALSE(runTask(thread.send("closed")));
    EXPECT_EQ(fake.requestCount("/rest/v1"), 0);
}

TEST_F(Support, ListFiltersDeletesAndASignOutDuringARefresh) {
    const SupportTicket t = open();
    adminReplies(t);
    auto box = inbox();
    SupportTicketsController list({std::make_shared<ListSupportTickets>(repository, logger),
                                   std::make_shared<SetSupportTicketOpen>(repository, logger),
                                   std::make_shared<DeleteSupportTicket>(repository, logger), logger, box});
    list.setFilter(SupportTicketsFilter::closed);  // not loaded yet: ignored
    runTask(list.load());
    EXPECT_EQ(list.state().filter, SupportTicketsFilter::active);
    EXPECT_EQ(list.state().visibleTickets().size(), 1u);
    // This inbox was never started; it learns of the unread ticket from the list's load, which
    // passes its tickets on.
    EXPECT_TRUE(box->TEST_isUnread(t.id));
    list.setFilter(SupportTicketsFilter::closed);
    EXPECT_TRUE(list.state().visibleTickets().empty());

    EXPECT_TRUE(runTask(list.remove(t.id)));
    EXPECT_TRUE(list.state().tickets.empty());
    // Removing the ticket also takes it out of the inbox; otherwise the unread sign would stay for
    // a ticket that can no longer be opened.
    EXPECT_FALSE(box->hasUnread());

    // A refresh whose answer comes after a sign-out is dropped.
    Broadcast<AuthStateChange> auth;
    auto client = annClient;
    // Possible only because the first ticket was deleted, as a user may have one open ticket at a
    // time.
    const SupportTicket second = open("Audio", "No sound");
    adminReplies(second);
    SupportInboxController watched({std::make_shared<ListSupportTickets>(repository, logger), &auth,
                                    [client] { return bool(client->currentSession()); }, logger});
    // Holds the answer back for 300 ms, so the refresh is still under way when the sign-out is
    // published.
    fake.delayNext(300, QStringLiteral("/rest/v1/support_tickets"));
    auto refreshing = watched.refresh();
    // Only the event is published; the client keeps its session. So dropping the answer must come
    // from the event, as the session check would still say signed in.
    auth.publish(AuthStateChange{AuthEvent::signedOut, std::nullopt});
    runTask(std::move(refreshing));
    // The late answer holds an unread ticket, so this would be true if the answer were used.
    EXPECT_FALSE(watched.hasUnread());
}

TEST_F(Support, FocusComingBackRefreshesTheInboxOnceInAShortWhile) {
    // The lifecycle is one object for the whole process. It is reset before and after, so states
    // from other tests do not leak in and this test's do not leak out.
    AppLifecycle::instance().TEST_reset();
    auto box = inbox();
    fake.clearRequests();
    // The three rounds run without a return to the event loop, so they fall well inside the short
    // while in which repeated resumes count as one.
    for (int i = 0; i < 3; ++i) {
        AppLifecycle::instance().moveTo(AppLifecycleState::paused);
        AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    }
    test::spin(300ms);
    EXPECT_EQ(fake.requestCount("/rest/v1/support_tickets"), 1);
    AppLifecycle::instance().TEST_reset();
}

TEST_F(Support, SubmittingTwiceOpensOneTicket) {
    CreateSupportTicketController form(std::make_shared<CreateSupportTicket>(repository, logger), logger);
    form.selectType(SupportTicketType::thanks);
    auto first = form.submit("Thanks", "Works well");
    // Called while the first submit is still waiting for its answer, since the event loop has not
    // run in between. The controller must notice this itself: the backend's row does not exist
    // yet.
    auto second = form.submit("Thanks", "Works well");
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(form.state().status, CreateSupportTicketStatus::success);
    EXPECT_EQ(form.state().ticket->type, SupportTicketType::thanks);
    EXPECT_EQ(fake.rows("support_tickets").size(), 1u);

    // A new controller has no memory of the first send, so here it is the backend that reports the
    // open ticket.
    CreateSupportTicketController again(std::make_shared<CreateSupportTicket>(repository, logger), logger);
    runTask(again.submit("More", "Another"));
    EXPECT_EQ(again.state().status, CreateSupportTicketStatus::alreadyOpen);
    // The text is checked before sending, so the result is the subject's error and not alreadyOpen
    // again. The new outcome replaces the old one in the same controller.
    runTask(again.submit("", "Another"));
    EXPECT_EQ(again.state().status, CreateSupportTicketStatus::error);
    EXPECT_EQ(again.state().error, QStringLiteral("An invalid subject was given"));
}

}  // namespace
}  // namespace brevlin
