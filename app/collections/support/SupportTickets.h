/*
 * Moves support data through two forms and two kinds of failure. SupportDataSource returns rows,
 * which hold the backend's texts, and fails with SupportError; SupportRepository returns tickets,
 * messages and threads with typed values, and fails with a plain Failure. Each use case class
 * wraps a shared repository and checks its input, if it has any, before calling it. The methods of
 * both layers are virtual and their default constructors protected, so a subclass can stand in for
 * either one.
 */
#pragma once
// Support tickets of the signed-in user: the tables "support_tickets" and "support_messages",
// the procedures "create_support_ticket" (the backend keeps one ticket open at a time) and
// "mark_support_ticket_read", the records the screens use, and the use cases with their input
// checks. There is no guest variant: every request needs a signed-in user.

#include "app/collections/support/SupportEnums.h"
#include "app/core/AppLogger.h"
#include "app/core/Clock.h"
#include "app/core/DateTime.h"
#include "app/core/UseCase.h"
#include "platform/backend/BackendClient.h"

#include <functional>
#include <memory>
#include <vector>

namespace brevlin {

// Type and status stay as plain text here: parsing only requires them to be strings, and
// SupportTicket::fromRow interprets them. The parser fills the members by position, so reordering
// them means changing it too.
struct SupportTicketRow {
    QString id, subject, type, status;
    DateTime createdAt, updatedAt;
    // Empty when the column is null or absent.
    std::optional<DateTime> closedAt, lastAdminMessageAt, lastReadAt;
};

// Filled by position like the ticket row; senderType is still the uninterpreted text.
struct SupportMessageRow {
    QString id, ticketId, senderType, body;
    DateTime createdAt;
};

// Failures name the first field that does not read.
Result<SupportTicketRow> parseSupportTicketRow(const Json &row);
Result<SupportMessageRow> parseSupportMessageRow(const Json &row);

QString supportTypeLabelKey(SupportTicketType type);
// Exact, case-sensitive reads with the fallbacks request, open and user.
SupportTicketType supportTicketTypeOf(const QString &text);
SupportTicketStatus supportTicketStatusOf(const QString &text);
SupportSenderType supportSenderTypeOf(const QString &text);

// The defaults of type and status match the fallbacks used for unknown texts. fromRow fills the
// members by position.
struct SupportTicket {
    QString id, subject;
    SupportTicketType type = SupportTicketType::request;
    SupportTicketStatus status = SupportTicketStatus::open;
    DateTime createdAt, updatedAt;
    std::optional<DateTime> closedAt, lastAdminMessageAt, lastReadAt;
    // Compares all members, the read time included, so a ticket differs from its withLastReadAt
    // copy once the times differ.
    bool operator==(const SupportTicket &) const = default;

    static SupportTicket fromRow(const SupportTicketRow &row);
    SupportTicket withLastReadAt(DateTime at) const;
};

struct SupportMessage {
    QString id, ticketId;
    SupportSenderType senderType = SupportSenderType::user;
    QString body;
    DateTime createdAt;
    bool operator==(const SupportMessage &) const = default;
    static SupportMessage fromRow(const SupportMessageRow &row);
};

// Exists only when both the ticket and its messages could be loaded; a ticket without messages has
// an empty list.
struct SupportThread {
    SupportTicket ticket;
    std::vector<SupportMessage> messages;  // oldest first
};

// A ticket that is already open is reported through status, not as a failed Result, so check
// status before using ticket.
struct CreateTicketResult {
    CreateTicketStatus status = CreateTicketStatus::ok;
    std::optional<SupportTicket> ticket;  // with ok only
};

// Holds the input as entered; CreateSupportTicket trims subject and message before it checks their
// lengths.
struct CreateTicketParams {
    QString subject;
    SupportTicketType type = SupportTicketType::request;
    QString message;
};
struct TicketIdParams {
    QString ticketId;
};
struct SupportMessageParams {
    QString ticketId, body;
};
// The default closes the ticket, so reopening has to be asked for.
struct TicketOpenParams {
    QString ticketId;
    bool open = false;
};

// What went wrong below the repository: no signed-in user, a refusal of the backend (its code,
// "42501" for a broken rule), or an answer that does not read.
struct SupportError : Failure {
    // Set when there is no client or no current user. mapFailure tests it before the code.
    bool signInRequired = false;
    // Empty unless the backend itself reported the failure.
    QString code;
};
// The separate error type keeps the sign-in mark and the code available up to the repository,
// where mapFailure turns them into a plain Failure.
template <typename T>
using SupportResult = Result<T, SupportError>;

// Takes a getter instead of a client and calls it for each request, so a client that appears or
// changes later is picked up. Text lengths are not checked here; that is left to the use cases.
class SupportDataSource {
public:
    using ClientGetter = std::function<std::shared_ptr<BackendClient>()>;
    // The clock is used for the deletion time alone.
    SupportDataSource(ClientGetter client, std::shared_ptr<Clock> clock = systemClock())
        : m_client(std::move(client)), m_clock(std::move(clock)) {}
    virtual ~SupportDataSource() = default;

    virtual QCoro::Task<SupportResult<std::vector<SupportTicketRow>>> listTickets();
    virtual QCoro::Task<SupportResult<SupportTicketRow>> loadTicket(QString ticketId);
    virtual QCoro::Task<SupportResult<std::vector<SupportMessageRow>>> loadMessages(QString ticketId);
    // None when the backend answered any status but "ok" (a ticket is already open).
    virtual QCoro::Task<SupportResult<std::optional<SupportTicketRow>>> createTicket(QString subject, SupportTicketType type, QString body);
    virtual QCoro::Task<SupportResult<SupportMessageRow>> sendMessage(QString ticketId, QString body);
    virtual QCoro::Task<SupportResult<SupportTicketRow>> setTicketOpen(QString ticketId, bool open);
    // Fails when no ticket of the user had that id.
    virtual QCoro::Task<SupportResult<Unit>> deleteTicket(QString ticketId);
    virtual QCoro::Task<SupportResult<Unit>> markRead(QString ticketId);

protected:
    // For subclasses that need no backend. The getter then stays empty, so a method they do not
    // override fails as "sign-in required"; deleteTicket does so before it would touch the missing
    // clock.
    SupportDataSource() = default;

private:
    // The test matters because calling an empty std::function throws.
    std::shared_ptr<BackendClient> client() const { return m_client ? m_client() : nullptr; }
    SupportResult<QString> userId() const;
    QCoro::Task<SupportResult<Json>> send(std::shared_ptr<BackendClient> client, TableQuery query);

    ClientGetter m_client;
    std::shared_ptr<Clock> m_clock;
};

class SupportRepository {
public:
    static inline const QString kTag = QStringLiteral("SupportRepository");
    SupportRepository(std::shared_ptr<SupportDataSource> source, std::shared_ptr<const AppLogger> logger)
        : m_source(std::move(source)), m_logger(std::move(logger)) {}
    virtual ~SupportRepository() = default;

    virtual QCoro::Task<Result<std::vector<SupportTicket>>> listTickets();
    virtual QCoro::Task<Result<SupportThread>> loadThread(QString ticketId);
    // Message before subject, unlike the data source; both are QString, so the compiler does not
    // catch a swap.
    virtual QCoro::Task<Result<CreateTicketResult>> createTicket(QString message, QString subject, SupportTicketType type);
    virtual QCoro::Task<Result<SupportMessage>> sendMessage(QString body, QString ticketId);
    virtual QCoro::Task<Result<SupportTicket>> setTicketOpen(bool open, QString ticketId);
    virtual QCoro::Task<Result<Unit>> deleteTicket(QString ticketId);
    virtual QCoro::Task<Result<Unit>> markRead(QString ticketId);

protected:
    // Leaves source and logger null. The base methods use both without a test, so a subclass built
    // this way must override each method that will be called.
    SupportRepository() = default;

private:
    // Also writes the log entry, so it should run once per failure.
    Failure mapFailure(const SupportError &error, const QString &context) const;

    std::shared_ptr<SupportDataSource> m_source;
    std::shared_ptr<const AppLogger> m_logger;
};

// ---- use cases -----------------------------------------------------------------------------------

namespace supportLimits {
constexpr int subject = 120;  // UTF-16 units after trimming
// Applies to a ticket's first message and to later ones, counted in the same units.
constexpr int message = 1000;
}  // namespace supportLimits

// Declares one use case class and hands its own name to UseCase as text. execute is only declared,
// so each use needs its definition in the source file or linking fails. An argument type with a
// bare comma, such as a two-parameter template, would be split by the preprocessor.
#define BREVLIN_SUPPORT_USE_CASE(Name, In, Out)                                                                 \
    class Name final : public UseCase<In, Out> {                                                                \
    public:                                                                                                     \
        Name(std::shared_ptr<SupportRepository> repository, std::shared_ptr<const AppLogger> logger)            \
            : UseCase(std::move(logger), QStringLiteral(#Name)), m_repository(std::move(repository)) {}         \
                                                                                                                \
    protected:                                                                                                  \
        QCoro::Task<Result<Out>> execute(In params) override;                                                   \
                                                                                                                \
    private:                                                                                                    \
        std::shared_ptr<SupportRepository> m_repository;                                                        \
    };

// The inputs are optional so that missing ones reach execute, which answers with a failure text;
// the list alone takes no input.
BREVLIN_SUPPORT_USE_CASE(CreateSupportTicket, std::optional<CreateTicketParams>, CreateTicketResult)
BREVLIN_SUPPORT_USE_CASE(SendSupportMessage, std::optional<SupportMessageParams>, SupportMessage)
BREVLIN_SUPPORT_USE_CASE(LoadSupportThread, std::optional<TicketIdParams>, SupportThread)
BREVLIN_SUPPORT_USE_CASE(MarkSupportTicketRead, std::optional<TicketIdParams>, Unit)
BREVLIN_SUPPORT_USE_CASE(DeleteSupportTicket, std::optional<TicketIdParams>, Unit)
BREVLIN_SUPPORT_USE_CASE(SetSupportTicketOpen, std::optional<TicketOpenParams>, SupportTicket)
BREVLIN_SUPPORT_USE_CASE(ListSupportTickets, NoParams, std::vector<SupportTicket>)

#undef BREVLIN_SUPPORT_USE_CASE

}  // namespace brevlin
