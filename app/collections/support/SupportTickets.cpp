/*
 * Carries a support request down three layers and its answer back up. A use case checks and trims
 * the input, the repository passes it on, and the data source builds a table query or procedure
 * call for the backend client. The JSON that returns is parsed into rows, which the repository
 * turns into tickets, messages or a thread. A failure travels up as a SupportError until
 * mapFailure logs it and reduces it to a short text. The data source asks for the client anew on
 * each request and keeps no state between calls.
 */
#include "app/collections/support/SupportTickets.h"

namespace brevlin {

namespace {

const QString kTickets = QStringLiteral("support_tickets");
const QString kMessages = QStringLiteral("support_messages");
const QString kSignInRequired = QStringLiteral("You need to sign in to contact support");
// Returned by mapFailure in place of the operation's own failure text, so a refused write can be
// told apart from other failures.
const QString kRuleViolation = QStringLiteral("support_rule_violation");
const QString kInsufficientPrivilege = QStringLiteral("42501");

// Thrown by the field readers below and caught in parseRow, so a reader must only run inside
// parseRow's callback. It carries the key of the field that did not read.
struct RowError {
    QString field;
};

// A missing key, a null and a value of another type all end the same way, with RowError. An empty
// string is accepted.
QString requiredText(const Json &row, const char *key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string()) throw RowError{QString::fromLatin1(key)};
    return fromStd(it->get<std::string>());
}

// Text that is present but does not parse as a time is reported under the same key as a missing
// one. The result is converted to UTC, so all times in the rows share one zone.
DateTime requiredTime(const Json &row, const char *key) {
    const auto t = DateTime::parseIso(requiredText(row, key), true);
    if (!t) throw RowError{QString::fromLatin1(key)};
    return t->toUtc();
}

// Only an absent key or a null counts as "no time". A value that is there but malformed still
// fails the row: "closed_at": null gives nullopt, while "closed_at": 5 throws RowError for
// closed_at.
std::optional<DateTime> optionalTime(const Json &row, const char *key) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) return std::nullopt;
    return requiredTime(row, key);
}

// Runs the field readers of one row and turns their RowError into a failed Result; other
// exceptions pass through. A ticket without a subject, for example, fails with: the ticket row has
// no readable "subject".
template <typename T, typename F>
Result<T> parseRow(const Json &row, const char *what, F read) {
    // Tested before any field is read, so that a null or a list is reported as the wrong shape and
    // not as a missing first field.
    if (!row.is_object()) return resultFailure(QStringLiteral("the %1 row is not an object").arg(QLatin1String(what)));
    try {
        return Result<T>::success(read());
    } catch (const RowError &e) {
        return resultFailure(QStringLiteral("the %1 row has no readable \"%2\"").arg(QLatin1String(what), e.field));
    }
}

// Wraps a parse failure as a SupportError without a code and without the sign-in mark, so
// mapFailure answers it with the operation's general text.
template <typename T>
SupportResult<T> unreadable(const Failure &f) {
    return SupportResult<T>::failure(SupportError{{f.message}});
}

// All or nothing: the first row that does not parse fails the whole list, and the rows read before
// it are dropped. An empty list is a success with no rows.
template <typename Row, typename Parse>
SupportResult<std::vector<Row>> parseRows(const Json &rows, Parse parse) {
    if (!rows.is_array()) return SupportResult<std::vector<Row>>::failure(SupportError{{QStringLiteral("the answer is not a list")}});
    std::vector<Row> out;
    out.reserve(rows.size());
    for (const Json &r : rows) {
        auto row = parse(r);
        if (!row.isSuccess()) return unreadable<std::vector<Row>>(row.failure());
        out.push_back(std::move(row).value());
    }
    return SupportResult<std::vector<Row>>::success(std::move(out));
}

// Counterpart of parseRows for an answer holding a single row. The check that it is an object is
// left to the parse function, through parseRow.
template <typename Row, typename Parse>
SupportResult<Row> parseOne(const Json &row, Parse parse) {
    auto parsed = parse(row);
    if (!parsed.isSuccess()) return unreadable<Row>(parsed.failure());
    return SupportResult<Row>::success(std::move(parsed).value());
}

}  // namespace

Result<SupportTicketRow> parseSupportTicketRow(const Json &row) {
    return parseRow<SupportTicketRow>(row, "ticket", [&] {
        // The initialisers are positional and must follow the member order of SupportTicketRow;
        // two swapped texts would still compile. They are evaluated left to right, so when several
        // fields are unreadable the first in this order is the one named.
        return SupportTicketRow{requiredText(row, "id"),          requiredText(row, "subject"),      requiredText(row, "type"),
                                requiredText(row, "status"),      requiredTime(row, "created_at"),   requiredTime(row, "updated_at"),
                                optionalTime(row, "closed_at"),   optionalTime(row, "last_admin_message_at"),
                                optionalTime(row, "last_read_at")};
    });
}

Result<SupportMessageRow> parseSupportMessageRow(const Json &row) {
    return parseRow<SupportMessageRow>(row, "message", [&] {
        // Positional as well: the order must match SupportMessageRow, whose four texts the
        // compiler cannot tell apart.
        return SupportMessageRow{requiredText(row, "id"), requiredText(row, "ticket_id"), requiredText(row, "sender_type"),
                                 requiredText(row, "body"), requiredTime(row, "created_at")};
    });
}

// The key is built from the enum's name, so renaming a value there also changes the label key that
// must exist.
QString supportTypeLabelKey(SupportTicketType type) { return QStringLiteral("support_type_") + toName(type); }

// The fallbacks apply when a record is built, not when the row is parsed. A type, status or sender
// the program does not know therefore leaves the row readable instead of failing the whole list.
SupportTicketType supportTicketTypeOf(const QString &text) { return fromNameOr(text, SupportTicketType::request); }
SupportTicketStatus supportTicketStatusOf(const QString &text) { return fromNameOr(text, SupportTicketStatus::open); }
SupportSenderType supportSenderTypeOf(const QString &text) { return fromNameOr(text, SupportSenderType::user); }

// Cannot fail: the row has passed its parser, and unknown type or status texts take their
// fallbacks here. The values are positional, in the member order of SupportTicket.
SupportTicket SupportTicket::fromRow(const SupportTicketRow &row) {
    return SupportTicket{row.id, row.subject, supportTicketTypeOf(row.type), supportTicketStatusOf(row.status), row.createdAt,
                         row.updatedAt, row.closedAt, row.lastAdminMessageAt, row.lastReadAt};
}

// Changes a copy in memory only; the backend learns of a read through markRead. The time is
// converted to UTC like the parsed ones.
SupportTicket SupportTicket::withLastReadAt(DateTime at) const {
    SupportTicket copy = *this;
    copy.lastReadAt = at.toUtc();
    return copy;
}

SupportMessage SupportMessage::fromRow(const SupportMessageRow &row) {
    return SupportMessage{row.id, row.ticketId, supportSenderTypeOf(row.senderType), row.body, row.createdAt};
}

// ---- data source -------------------------------------------------------------------------------

SupportResult<QString> SupportDataSource::userId() const {
    auto c = client();
    // No client and a client without a user are treated alike: both end in the sign-in failure
    // below.
    const auto user = c ? c->currentUser() : std::nullopt;
    if (!user) return SupportResult<QString>::failure(SupportError{{kSignInRequired}, true});
    return SupportResult<QString>::success(user->id);
}

// Common path of the table requests. The client is taken by value, so the coroutine's own
// shared_ptr keeps it alive while the query is suspended, even if the getter hands out another one
// meanwhile.
QCoro::Task<SupportResult<Json>> SupportDataSource::send(std::shared_ptr<BackendClient> client, TableQuery query) {
    if (!client) co_return SupportResult<Json>::failure(SupportError{{kSignInRequired}, true});
    auto answer = co_await client->query(std::move(query));
    // The backend's code is kept beside the text because mapFailure decides by the code whether a
    // rule was broken.
    if (!answer) co_return SupportResult<Json>::failure(SupportError{{answer.failure().describe()}, false, answer.failure().code});
    co_return SupportResult<Json>::success(answer.value());
}

QCoro::Task<SupportResult<std::vector<SupportTicketRow>>> SupportDataSource::listTickets() {
    const auto user = userId();
    if (!user.isSuccess()) co_return SupportResult<std::vector<SupportTicketRow>>::failure(user.failure());
    // Deleted tickets stay in the table with deleted_at set, so each read of tickets has to leave
    // them out itself. The most recently updated ticket comes first.
    const TableQuery query = TableQuery::from(kTickets).select().eq(QStringLiteral("user_id"), user.value())
        .isNull(QStringLiteral("deleted_at")).order(QStringLiteral("updated_at"), SortDirection::descending);
    auto rows = co_await send(client(), query);
    if (!rows.isSuccess()) co_return SupportResult<std::vector<SupportTicketRow>>::failure(rows.failure());
    co_return parseRows<SupportTicketRow>(rows.value(), parseSupportTicketRow);
}

QCoro::Task<SupportResult<SupportTicketRow>> SupportDataSource::loadTicket(QString ticketId) {
    const auto user = userId();
    if (!user.isSuccess()) co_return SupportResult<SupportTicketRow>::failure(user.failure());
    // The user's id is part of the filter, so another user's ticket id does not match. single()
    // asks for one row instead of a list, which is why parseOne reads the answer.
    const TableQuery query = TableQuery::from(kTickets).select().eq(QStringLiteral("id"), ticketId)
        .eq(QStringLiteral("user_id"), user.value()).isNull(QStringLiteral("deleted_at")).single();
    auto row = co_await send(client(), query);
    if (!row.isSuccess()) co_return SupportResult<SupportTicketRow>::failure(row.failure());
    co_return parseOne<SupportTicketRow>(row.value(), parseSupportTicketRow);
}

QCoro::Task<SupportResult<std::vector<SupportMessageRow>>> SupportDataSource::loadMessages(QString ticketId) {
    // Filters by ticket alone; loadThread calls this only after loadTicket has succeeded for the
    // signed-in user. The ascending order gives SupportThread its oldest-first messages, since
    // nothing sorts them later.
    const TableQuery query = TableQuery::from(kMessages).select().eq(QStringLiteral("ticket_id"), ticketId)
        .order(QStringLiteral("created_at"), SortDirection::ascending);
    auto rows = co_await send(client(), query);
    if (!rows.isSuccess()) co_return SupportResult<std::vector<SupportMessageRow>>::failure(rows.failure());
    co_return parseRows<SupportMessageRow>(rows.value(), parseSupportMessageRow);
}

// Has three outcomes: a failure when the call or the parsing fails, an empty optional when the
// backend declines, and the new row when it answers "ok".
QCoro::Task<SupportResult<std::optional<SupportTicketRow>>> SupportDataSource::createTicket(QString subject, SupportTicketType type, QString body) {
    using Out = SupportResult<std::optional<SupportTicketRow>>;
    // The local shared_ptr keeps the client alive across the co_await below.
    auto c = client();
    if (!c) co_return Out::failure(SupportError{{kSignInRequired}, true});
    Json params{{"p_subject", toStd(subject)}, {"p_type", toStd(toName(type))}, {"p_body", toStd(body)}};
    auto answer = co_await c->rpc(QStringLiteral("create_support_ticket"), std::move(params));
    if (!answer) co_return Out::failure(SupportError{{answer.failure().describe()}, false, answer.failure().code});
    const Json &reply = answer.value();
    // The null default stands in for a missing status, which then compares unequal to "ok". A
    // reply that is no object at all is likewise taken as "not ok" and gives the empty optional.
    if (!reply.is_object() || reply.value("status", Json()) != "ok") co_return Out::success(std::nullopt);
    // With status "ok" the ticket must be readable. A missing one becomes null, fails parseRow's
    // object check and is reported as a failure, not as a ticket already open.
    auto row = parseOne<SupportTicketRow>(reply.value("ticket", Json()), parseSupportTicketRow);
    if (!row.isSuccess()) co_return Out::failure(row.failure());
    co_return Out::success(std::move(row).value());
}

QCoro::Task<SupportResult<SupportMessageRow>> SupportDataSource::sendMessage(QString ticketId, QString body) {
    // Neither an id nor a time is sent; both are read from the stored row, which select().single()
    // asks the backend to return.
    const TableQuery query = TableQuery::from(kMessages)
        .insert(Json{{"ticket_id", toStd(ticketId)}, {"sender_type", "user"}, {"body", toStd(body)}})
        .select().single();
    auto row = co_await send(client(), query);
    if (!row.isSuccess()) co_return SupportResult<SupportMessageRow>::failure(row.failure());
    co_return parseOne<SupportMessageRow>(row.value(), parseSupportMessageRow);
}

QCoro::Task<SupportResult<SupportTicketRow>> SupportDataSource::setTicketOpen(QString ticketId, bool open) {
    const auto user = userId();
    if (!user.isSuccess()) co_return SupportResult<SupportTicketRow>::failure(user.failure());
    // Only the status is written. The other fields of the returned ticket, closed_at among them,
    // are whatever the stored row holds after the update.
    const TableQuery query = TableQuery::from(kTickets).update(Json{{"status", open ? "open" : "closed"}})
        .eq(QStringLiteral("id"), ticketId).eq(QStringLiteral("user_id"), user.value()).select().single();
    auto row = co_await send(client(), query);
    if (!row.isSuccess()) co_return SupportResult<SupportTicketRow>::failure(row.failure());
    co_return parseOne<SupportTicketRow>(row.value(), parseSupportTicketRow);
}

// Marks the ticket as deleted instead of removing its row: deleted_at gets the current UTC time
// from the injected clock, and listTickets and loadTicket then skip it.
QCoro::Task<SupportResult<Unit>> SupportDataSource::deleteTicket(QString ticketId) {
    const auto user = userId();
    if (!user.isSuccess()) co_return SupportResult<Unit>::failure(user.failure());
    // The written rows come back so that a delete that matched nothing is not taken for a success.
    const TableQuery query = TableQuery::from(kTickets).update(Json{{"deleted_at", toStd(m_clock->now().toUtc().toIso())}})
        .eq(QStringLiteral("id"), ticketId).eq(QStringLiteral("user_id"), user.value())
        .select(QStringLiteral("id"));
    auto rows = co_await send(client(), query);
    if (!rows.isSuccess()) co_return SupportResult<Unit>::failure(rows.failure());
    // An update whose filter matches nothing is no error to the backend, so the empty list has to
    // be turned into a failure here.
    if (!rows.value().is_array() || rows.value().empty())
        co_return SupportResult<Unit>::failure(SupportError{{QStringLiteral("no ticket of the user has this id")}});
    co_return SupportResult<Unit>::success(Unit{});
}

// Sends just the ticket id, no time, and ignores the content of the reply: the call counts as done
// once the backend reports no failure.
QCoro::Task<SupportResult<Unit>> SupportDataSource::markRead(QString ticketId) {
    auto c = client();
    if (!c) co_return SupportResult<Unit>::failure(SupportError{{kSignInRequired}, true});
    Json params{{"p_ticket_id", toStd(ticketId)}};
    auto answer = co_await c->rpc(QStringLiteral("mark_support_ticket_read"), std::move(params));
    if (!answer) co_return SupportResult<Unit>::failure(SupportError{{answer.failure().describe()}, false, answer.failure().code});
    co_return SupportResult<Unit>::success(Unit{});
}

// ---- repository ----------------------------------------------------------------------------------

Failure SupportRepository::mapFailure(const SupportError &error, const QString &context) const {
    // The detail has to be logged here, because the Failure returned below no longer contains it.
    m_logger->logError(context + QStringLiteral(": ") + error.message, kTag);
    if (error.signInRequired) return Failure{kSignInRequired};
    // Code "42501" gives "support_rule_violation"; another code, or none, as with an unreadable
    // row, gives the context, for example "Failed to load ticket".
    if (error.code == kInsufficientPrivilege) return Failure{kRuleViolation};
    return Failure{context};
}

// Keeps the data source's order, and fails as a whole if one row was unreadable.
QCoro::Task<Result<std::vector<SupportTicket>>> SupportRepository::listTickets() {
    auto rows = co_await m_source->listTickets();
    if (!rows.isSuccess()) co_return resultFailure(mapFailure(rows.failure(), QStringLiteral("Failed to load support tickets")));
    std::vector<SupportTicket> tickets;
    tickets.reserve(rows.value().size());
    for (const auto &row : rows.value()) tickets.push_back(SupportTicket::fromRow(row));
    co_return resultSuccess(std::move(tickets));
}

// Loads the ticket first and asks for its messages only if that worked. If either request fails
// there is no partial thread, and both failures give the caller the same text; the log tells them
// apart.
QCoro::Task<Result<SupportThread>> SupportRepository::loadThread(QString ticketId) {
    const QString context = QStringLiteral("Failed to load ticket");
    auto ticket = co_await m_source->loadTicket(ticketId);
    if (!ticket.isSuccess()) co_return resultFailure(mapFailure(ticket.failure(), context));
    auto messages = co_await m_source->loadMessages(ticketId);
    if (!messages.isSuccess()) co_return resultFailure(mapFailure(messages.failure(), context));
    SupportThread thread{SupportTicket::fromRow(ticket.value()), {}};
    for (const auto &row : messages.value()) thread.messages.push_back(SupportMessage::fromRow(row));
    co_return resultSuccess(std::move(thread));
}

// Takes the message before the subject, while the data source takes the subject first. Both are
// QString, so a swapped call would compile and store the texts in the wrong fields.
QCoro::Task<Result<CreateTicketResult>> SupportRepository::createTicket(QString message, QString subject, SupportTicketType type) {
    auto row = co_await m_source->createTicket(subject, type, message);
    if (!row.isSuccess()) co_return resultFailure(mapFailure(row.failure(), QStringLiteral("Failed to open ticket")));
    // A declined creation is a successful Result with status alreadyOpen, so nothing is logged and
    // callers must look at the status.
    if (!row.value()) co_return resultSuccess(CreateTicketResult{CreateTicketStatus::alreadyOpen, std::nullopt});
    co_return resultSuccess(CreateTicketResult{CreateTicketStatus::ok, SupportTicket::fromRow(*row.value())});
}

// Body first, ticket id second: the reverse of the data source's order, and again both are
// QString.
QCoro::Task<Result<SupportMessage>> SupportRepository::sendMessage(QString body, QString ticketId) {
    auto row = co_await m_source->sendMessage(ticketId, body);
    if (!row.isSuccess()) co_return resultFailure(mapFailure(row.failure(), QStringLiteral("Failed to send message")));
    co_return resultSuccess(SupportMessage::fromRow(row.value()));
}

QCoro::Task<Result<SupportTicket>> SupportRepository::setTicketOpen(bool open, QString ticketId) {
    auto row = co_await m_source->setTicketOpen(ticketId, open);
    if (!row.isSuccess()) co_return resultFailure(mapFailure(row.failure(), QStringLiteral("Failed to update ticket")));
    co_return resultSuccess(SupportTicket::fromRow(row.value()));
}

QCoro::Task<Result<Unit>> SupportRepository::deleteTicket(QString ticketId) {
    auto done = co_await m_source->deleteTicket(ticketId);
    if (!done.isSuccess()) co_return resultFailure(mapFailure(done.failure(), QStringLiteral("Failed to delete ticket")));
    co_return resultSuccess();
}

QCoro::Task<Result<Unit>> SupportRepository::markRead(QString ticketId) {
    auto done = co_await m_source->markRead(ticketId);
    if (!done.isSuccess()) co_return resultFailure(mapFailure(done.failure(), QStringLiteral("Failed to mark ticket read")));
    co_return resultSuccess();
}

// ---- use cases -----------------------------------------------------------------------------------

namespace {

const QString kTicketIdRequired = QStringLiteral("A ticket id is required");
const QString kInvalidMessage = QStringLiteral("An invalid message was given");

// Expects text that is already trimmed, so input of blanks alone arrives empty and is refused. The
// limit is inclusive: with 120, a text of 120 units fits and one of 121 does not. A character
// outside the basic plane, such as most emoji, counts as two.
bool fits(const QString &trimmed, int limit) { return !trimmed.isEmpty() && trimmed.size() <= limit; }

// The one check of the operations on a ticket: without its id nothing reaches the repository.
template <typename Value, typename Params, typename Call>
QCoro::Task<Result<Value>> onTicket(std::optional<Params> params, Call call) {
    // Only an empty id is refused; the id is not trimmed or checked in any other way.
    if (!params || params->ticketId.isEmpty()) co_return resultFailure(kTicketIdRequired);
    // Both parameters were taken by value, so the ticket data and the repository held by the
    // callable live in this coroutine until the awaited call ends.
    co_return co_await call(*params);
}

}  // namespace

// Checks in a fixed order, details, subject, message, and reports the first that fails. The
// trimmed texts are the ones measured and also the ones sent on.
QCoro::Task<Result<CreateTicketResult>> CreateSupportTicket::execute(std::optional<CreateTicketParams> params) {
    if (!params) co_return resultFailure(QStringLiteral("Ticket details are required"));
    const QString subject = params->subject.trimmed();
    const QString message = params->message.trimmed();
    if (!fits(subject, supportLimits::subject)) co_return resultFailure(QStringLiteral("An invalid subject was given"));
    if (!fits(message, supportLimits::message)) co_return resultFailure(kInvalidMessage);
    auto created = co_await m_repository->createTicket(message, subject, params->type);
    co_return created;
}

// Makes the same id check as onTicket before looking at the body, so a missing id is reported
// ahead of an invalid message.
QCoro::Task<Result<SupportMessage>> SendSupportMessage::execute(std::optional<SupportMessageParams> params) {
    if (!params || params->ticketId.isEmpty()) co_return resultFailure(kTicketIdRequired);
    const QString body = params->body.trimmed();
    if (!fits(body, supportLimits::message)) co_return resultFailure(kInvalidMessage);
    auto sent = co_await m_repository->sendMessage(body, params->ticketId);
    co_return sent;
}

QCoro::Task<Result<SupportThread>> LoadSupportThread::execute(std::optional<TicketIdParams> params) {
    // The lambda captures its own shared_ptr to the repository instead of this, so the returned
    // task does not reach back into the use case object. The use cases below do the same.
    return onTicket<SupportThread>(std::move(params),
                                   [repository = m_repository](const TicketIdParams &p) { return repository->loadThread(p.ticketId); });
}

QCoro::Task<Result<Unit>> MarkSupportTicketRead::execute(std::optional<TicketIdParams> params) {
    return onTicket<Unit>(std::move(params),
                          [repository = m_repository](const TicketIdParams &p) { return repository->markRead(p.ticketId); });
}

QCoro::Task<Result<Unit>> DeleteSupportTicket::execute(std::optional<TicketIdParams> params) {
    return onTicket<Unit>(std::move(params),
                          [repository = m_repository](const TicketIdParams &p) { return repository->deleteTicket(p.ticketId); });
}

QCoro::Task<Result<SupportTicket>> SetSupportTicketOpen::execute(std::optional<TicketOpenParams> params) {
    // One operation serves both directions: open true reopens the ticket, false closes it.
    return onTicket<SupportTicket>(std::move(params), [repository = m_repository](const TicketOpenParams &p) {
        return repository->setTicketOpen(p.open, p.ticketId);
    });
}

QCoro::Task<Result<std::vector<SupportTicket>>> ListSupportTickets::execute(NoParams) {
    auto tickets = co_await m_repository->listTickets();
    co_return tickets;
}

}  // namespace brevlin
