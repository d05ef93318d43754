/*
 * Holds the state behind the support screens: the unread set, the ticket list, one thread and the
 * new-ticket form. Each controller copies its state, changes the copy and passes it to
 * replaceState, which decides whether listeners are told. Actions publish a busy state, await a
 * call, then build the result from the state as it is by then, so changes made during the wait are
 * kept. The list and the thread share loadInto and report to the inbox when one is given, which
 * keeps its unread set in step without another request.
 */
#include "app/collections/support/SupportControllers.h"

#include "app/frame/lifecycle/AppLifecycle.h"

#include <QPointer>
#include <algorithm>
#include <functional>

namespace brevlin {

namespace {

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// The state holders' one rule for a new state: none after close, none that equals the current.
template <typename State>
bool replaceState(State &current, State next, bool closed) {
    // The comparison is by value, so setting the same state again emits nothing, and a call that
    // ends after close cannot change what was last shown.
    if (closed || next == current) return false;
    current = std::move(next);
    return true;
}

// The lists' one load: a loading state unless one is loaded already, then the call. A failure is
// logged and shown as the error state, with `fallback` where it has no text of its own. The value
// comes back on success while the controller lives.
template <typename State, typename Value>
QCoro::Task<std::optional<Value>> loadInto(QObject *controller, typename State::Kind shown, std::function<void(State)> show,
                                           std::function<QCoro::Task<Result<Value>>()> call,
                                           std::shared_ptr<const AppLogger> logger, QString failed, QString fallback,
                                           QString tag) {
    // The controller can be deleted while the call runs. show captures it unguarded, so show must
    // not run after the wait until this pointer has been checked.
    QPointer self(controller);
    // A reload over loaded content keeps that content visible until the answer arrives; only a
    // first load, or one after an error, shows the loading state.
    if (shown != State::Kind::loaded) show(State{State::Kind::loading});
    const Result<Value> r = co_await call();
    if (!self) co_return std::nullopt;
    if (!r.isSuccess()) {
        // The log line carries the caller's prefix and the raw message, while the state gets text
        // for the user: the failure's own message, or fallback if that is empty. An error also
        // replaces content that was already loaded.
        logger->logError(failed + QStringLiteral(": ") + r.failure().message, tag);
        State error{State::Kind::error};
        error.message = r.failure().message.isEmpty() ? fallback : r.failure().message;
        show(std::move(error));
        // None stands both for a failure already shown and for a controller that is gone, so
        // callers must return at once without touching their members.
        co_return std::nullopt;
    }
    co_return r.value();
}

}  // namespace

bool hasUnreadReply(const SupportTicket &ticket) {
    if (!ticket.lastAdminMessageAt) return false;
    // A ticket never read is unread once an admin has written. The comparison is strict: with an
    // admin message at 2000000 microseconds, a read at 1500000 leaves it unread, while a read at
    // exactly 2000000 counts as read.
    return !ticket.lastReadAt || ticket.lastReadAt->microsSinceEpoch() < ticket.lastAdminMessageAt->microsSinceEpoch();
}

// ---- inbox -------------------------------------------------------------------------------------

SupportInboxController::SupportInboxController(Deps deps) : m_deps(std::move(deps)) {
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
        if (s == AppLifecycleState::resumed) onResumed();
    });
    // Auth changes are optional; without them the inbox refreshes only on start, on resume and on
    // direct calls.
    if (m_deps.authChanges) {
        m_auth = m_deps.authChanges->listen([this](const AuthStateChange &change) {
            switch (change.event) {
            case AuthEvent::initialSession:
            case AuthEvent::signedIn: refresh(); break;
            case AuthEvent::signedOut:
                // Signing out lets start run again for the next session and raises the generation,
                // so a refresh still in flight cannot put the previous user's unread tickets back
                // after the set is cleared.
                m_started = false;
                ++m_generation;
                setUnread({});
                break;
            default: break;
            }
        });
    }
}

SupportInboxController::~SupportInboxController() { close(); }

void SupportInboxController::onResumed() {
    // The monotonic clock keeps the window right when the system time is changed.
    const int64_t now = m_deps.clock->monotonicMicros();
    const int64_t window = std::chrono::duration_cast<std::chrono::microseconds>(kResumeWindow).count();
    // The first resume always passes, as no time is stored yet. After that only an earlier resume
    // counts, not a refresh from start or sign-in, and one exactly at the end of the window
    // passes.
    if (m_lastResumeRefresh && now - *m_lastResumeRefresh < window) return;
    // Stored before the request, so a failed refresh also uses up the window.
    m_lastResumeRefresh = now;
    refresh();
}

QCoro::Task<void> SupportInboxController::start() {
    if (m_started) co_return;
    // Set before the wait, so a second start during the first refresh does nothing. It stays set
    // even if nobody is signed in yet; the later sign-in event then does the refresh.
    m_started = true;
    co_await refresh();
}

QCoro::Task<void> SupportInboxController::refresh() {
    // A missing signedIn callback counts as signed out, so no request is made.
    if (m_closed || !m_deps.signedIn || !m_deps.signedIn()) co_return;
    QPointer self(this);
    const int generation = m_generation;
    auto list = m_deps.listSupportTickets;
    auto logger = m_deps.logger;
    const auto tickets = co_await list->call();
    // If the generation was 3 when the call began and a sign-out made it 4, the answer belongs to
    // the old session and is dropped, be it a list or a failure.
    if (!self || m_closed || generation != m_generation) co_return;
    // A failure is only logged and leaves the previous unread set in place.
    if (tickets.isSuccess()) recomputeUnread(tickets.value());
    else logger->logError(QStringLiteral("Failed to refresh support inbox: ") + tickets.failure().message, QStringLiteral("SupportInboxController"));
}

void SupportInboxController::recomputeUnread(const std::vector<SupportTicket> &tickets) {
    // The set is built anew rather than merged, so a ticket that is missing from the list or has
    // been read since drops out. Callers must therefore pass the full list, not a filtered one.
    QSet<QString> next;
    for (const auto &t : tickets)
        if (hasUnreadReply(t)) next.insert(t.id);
    setUnread(std::move(next));
}

void SupportInboxController::markRead(const QString &ticketId) {
    if (!m_unread.contains(ticketId)) return;
    // The change is made on a copy because setUnread compares old and new; editing m_unread in
    // place would make them equal and suppress the signal.
    QSet<QString> next = m_unread;
    next.remove(ticketId);
    setUnread(std::move(next));
}

void SupportInboxController::setUnread(QSet<QString> next) {
    if (replaceState(m_unread, std::move(next), m_closed)) emit stateChanged();
}

void SupportInboxController::close() {
    if (m_closed) return;
    // Both sources are cut before the flag is set, so neither can start new work. The destructor
    // calls this too, hence the early return on a second call.
    disconnect(m_lifecycle);
    m_auth.cancel();
    m_closed = true;
}

// ---- ticket list ---------------------------------------------------------------------------------

std::vector<SupportTicket> SupportTicketsState::visibleTickets() const {
    std::vector<SupportTicket> out;
    for (const auto &t : tickets) {
        const bool open = t.status == SupportTicketStatus::open;
        // Comparing two booleans covers both remaining filters: active keeps tickets where open is
        // true, and the other keeps those where it is false. For an open, a closed and an open
        // ticket, active gives the first and third, the other filter the second. Any status but
        // open falls on the closed side.
        if (filter == SupportTicketsFilter::all || (filter == SupportTicketsFilter::active) == open) out.push_back(t);
    }
    return out;
}

void SupportTicketsController::safeEmit(SupportTicketsState next) {
    if (replaceState(m_state, std::move(next), m_closed)) emit stateChanged();
}

QCoro::Task<void> SupportTicketsController::load() {
    using Kind = SupportTicketsState::Kind;
    // The copy lives in the coroutine frame and keeps the use cases and the logger alive if the
    // controller is destroyed during the wait.
    auto deps = m_deps;
    // Named, not temporaries of the awaited call: the compiler mishandles those across a suspension.
    std::function<void(SupportTicketsState)> show = [this](SupportTicketsState next) { safeEmit(std::move(next)); };
    std::function<QCoro::Task<Result<std::vector<SupportTicket>>>()> list = [deps] { return deps.listSupportTickets->call(); };
    const QString failed = QStringLiteral("Failed to load support tickets");
    const auto tickets = co_await loadInto<SupportTicketsState, std::vector<SupportTicket>>(
        this, m_state.kind, std::move(show), std::move(list), deps.logger, failed, failed,
        QStringLiteral("SupportTicketsController"));
    if (!tickets) co_return;
    SupportTicketsState loaded{Kind::loaded, *tickets};
    // The filter is read after the wait, so a choice made during a reload is kept. Coming from
    // loading or error there is none to keep, and the default applies.
    if (m_state.kind == Kind::loaded) loaded.filter = m_state.filter;
    // The inbox gets the unfiltered list, so tickets hidden by the filter still count as unread.
    if (deps.inbox) deps.inbox->recomputeUnread(loaded.tickets);
    safeEmit(std::move(loaded));
}

void SupportTicketsController::setFilter(SupportTicketsFilter filter) {
    // The full list stays in the state and visibleTickets filters it on demand, so a new filter
    // needs no request.
    if (m_state.kind != SupportTicketsState::Kind::loaded || m_state.filter == filter) return;
    SupportTicketsState next = m_state;
    next.filter = filter;
    safeEmit(std::move(next));
}

QCoro::Task<void> SupportTicketsController::setOpen(QString ticketId, bool open) {
    if (m_state.kind != SupportTicketsState::Kind::loaded) co_return;
    QPointer self(this);
    auto deps = m_deps;
    SupportTicketsState busy = m_state;
    // Marks the row that is being worked on; the answer clears it whether the call succeeds or
    // fails.
    busy.busyTicketId = ticketId;
    safeEmit(std::move(busy));
    std::optional<TicketOpenParams> params = TicketOpenParams{ticketId, open};
    const auto updated = co_await deps.setSupportTicketOpen->call(std::move(params));
    // A reload may have failed during the wait and put an error in place of the list; there is
    // then no ticket to update and the answer is dropped.
    if (!self || m_state.kind != SupportTicketsState::Kind::loaded) co_return;
    SupportTicketsState next = m_state;
    next.busyTicketId.reset();
    if (updated.isSuccess()) {
        // The ticket is replaced as a whole by the one the call returned, so other fields that
        // changed with its status come along. If the list no longer holds the id, nothing is
        // replaced.
        for (auto &t : next.tickets)
            if (t.id == ticketId) t = updated.value();
    } else {
        deps.logger->logError(QStringLiteral("Failed to set ticket %1 open=%2: %3").arg(ticketId, boolText(open), updated.failure().message),
                              QStringLiteral("SupportTicketsController"));
    }
    safeEmit(std::move(next));
}

QCoro::Task<bool> SupportTicketsController::remove(QString ticketId) {
    if (m_state.kind != SupportTicketsState::Kind::loaded) co_return false;
    QPointer self(this);
    auto deps = m_deps;
    SupportTicketsState busy = m_state;
    busy.busyTicketId = ticketId;
    safeEmit(std::move(busy));
    std::optional<TicketIdParams> params = TicketIdParams{ticketId};
    const auto done = co_await deps.deleteSupportTicket->call(std::move(params));
    // The deletion may have succeeded although there is no list left to update, so the caller
    // still gets the call's own result.
    if (!self || m_state.kind != SupportTicketsState::Kind::loaded) co_return done.isSuccess();
    SupportTicketsState next = m_state;
    next.busyTicketId.reset();
    if (!done.isSuccess()) {
        deps.logger->logError(QStringLiteral("Failed to delete ticket %1: %2").arg(ticketId, done.failure().message),
                              QStringLiteral("SupportTicketsController"));
        safeEmit(std::move(next));
        co_return false;
    }
    // The row goes only after the call has succeeded, so a failed deletion has nothing to put
    // back.
    std::erase_if(next.tickets, [&](const SupportTicket &t) { return t.id == ticketId; });
    // Recomputed from the remaining tickets, so a deleted ticket no longer counts as unread.
    if (deps.inbox) deps.inbox->recomputeUnread(next.tickets);
    safeEmit(std::move(next));
    co_return true;
}

// ---- thread --------------------------------------------------------------------------------------

bool SupportThreadState::isAwaitingReply() const { return !messages.empty() && messages.back().senderType == SupportSenderType::user; }

bool SupportThreadState::canSendReply() const {
    // A successful send makes the user's message the last one, so this stays false until a load
    // brings a newer message from the other side.
    return kind == Kind::loaded && ticket && ticket->status == SupportTicketStatus::open && !sending && !isAwaitingReply();
}

void SupportThreadController::safeEmit(SupportThreadState next) {
    if (replaceState(m_state, std::move(next), m_closed)) emit stateChanged();
}

QCoro::Task<void> SupportThreadController::load() {
    auto deps = m_deps;
    std::function<void(SupportThreadState)> show = [this](SupportThreadState next) { safeEmit(std::move(next)); };
    // The id is captured by value, so the callback does not depend on the controller.
    std::function<QCoro::Task<Result<SupportThread>>()> read = [deps, id = m_ticketId] {
        return deps.loadSupportThread->call(std::optional<TicketIdParams>{TicketIdParams{id}});
    };
    // The ticket id goes into the log text only; the fallback the user may see is without it.
    const auto thread = co_await loadInto<SupportThreadState, SupportThread>(
        this, m_state.kind, std::move(show), std::move(read), deps.logger, QStringLiteral("Failed to load ticket %1").arg(m_ticketId),
        QStringLiteral("Failed to load ticket"), QStringLiteral("SupportThreadController"));
    if (!thread) co_return;
    safeEmit(SupportThreadState{SupportThreadState::Kind::loaded, thread->ticket, thread->messages});
    // The thread is shown before it is marked as read, so the user does not wait for the second
    // call, and a failure there leaves the loaded thread in place.
    if (hasUnreadReply(thread->ticket)) co_await markRead(thread->ticket);
}

// The ticket is taken by value because a reference might not outlive the suspension.
QCoro::Task<void> SupportThreadController::markRead(SupportTicket ticket) {
    QPointer self(this);
    auto deps = m_deps;
    std::optional<TicketIdParams> params = TicketIdParams{m_ticketId};
    const auto done = co_await deps.markSupportTicketRead->call(std::move(params));
    if (!self) co_return;
    if (!done.isSuccess()) {
        deps.logger->logError(QStringLiteral("Failed to mark ticket %1 read: %2").arg(m_ticketId, done.failure().message),
                              QStringLiteral("SupportThreadController"));
        co_return;
    }
    // Records that the ticket was changed from this thread. Here it is set after a successful
    // mark-read, reply or status change, and a failed call leaves it alone.
    m_changed = true;
    // The inbox is told even when the thread state can no longer be updated, since the ticket has
    // been marked read in either case.
    if (deps.inbox) deps.inbox->markRead(m_ticketId);
    if (m_state.kind == SupportThreadState::Kind::loaded && m_state.ticket && m_state.ticket->id == ticket.id) {
        SupportThreadState next = m_state;
        // The read time is set from the local clock rather than fetched again, so hasUnreadReply
        // turns false for this copy as long as the admin's message is not dated later.
        next.ticket = m_state.ticket->withLastReadAt(deps.clock->now());
        safeEmit(std::move(next));
    }
}

QCoro::Task<bool> SupportThreadController::send(QString body) {
    if (m_state.kind != SupportThreadState::Kind::loaded || m_state.sending || !m_state.ticket ||
        m_state.ticket->status != SupportTicketStatus::open)
        co_return false;
    QPointer self(this);
    auto deps = m_deps;
    SupportThreadState sending = m_state;
    // Published before the suspension, so a second send made meanwhile is refused by the check at
    // the top.
    sending.sending = true;
    safeEmit(std::move(sending));
    std::optional<SupportMessageParams> params = SupportMessageParams{m_ticketId, body};
    const auto sent = co_await deps.sendSupportMessage->call(std::move(params));
    if (!self) co_return false;
    if (m_state.kind != SupportThreadState::Kind::loaded) co_return sent.isSuccess();
    SupportThreadState next = m_state;
    next.sending = false;
    if (!sent.isSuccess()) {
        deps.logger->logError(QStringLiteral("Failed to send message on ticket %1: %2").arg(m_ticketId, sent.failure().message),
                              QStringLiteral("SupportThreadController"));
        safeEmit(std::move(next));
        co_return false;
    }
    m_changed = true;
    // The message is appended as the call returned it, not built from body, and only after
    // success, so a failed send leaves no trace in the thread.
    next.messages.push_back(sent.value());
    safeEmit(std::move(next));
    co_return true;
}

QCoro::Task<void> SupportThreadController::setOpen(bool open) {
    // updating is separate from sending: it blocks a second status change but not a reply.
    if (m_state.kind != SupportThreadState::Kind::loaded || m_state.updating) co_return;
    QPointer self(this);
    auto deps = m_deps;
    SupportThreadState updating = m_state;
    updating.updating = true;
    safeEmit(std::move(updating));
    std::optional<TicketOpenParams> params = TicketOpenParams{m_ticketId, open};
    const auto updated = co_await deps.setSupportTicketOpen->call(std::move(params));
    if (!self || m_state.kind != SupportThreadState::Kind::loaded) co_return;
    SupportThreadState next = m_state;
    next.updating = false;
    if (updated.isSuccess()) {
        m_changed = true;
        // Only the ticket is replaced; the messages stay as they are in the current state.
        next.ticket = updated.value();
    } else {
        deps.logger->logError(QStringLiteral("Failed to set ticket %1 open=%2: %3").arg(m_ticketId, boolText(open), updated.failure().message),
                              QStringLiteral("SupportThreadController"));
    }
    safeEmit(std::move(next));
}

// ---- new ticket ----------------------------------------------------------------------------------

void CreateSupportTicketController::safeEmit(CreateSupportTicketState next) {
    if (replaceState(m_state, std::move(next), m_closed)) emit stateChanged();
}

void CreateSupportTicketController::selectType(SupportTicketType type) {
    // The type is fixed while a request is running, so the form keeps showing the type that was
    // submitted.
    if (m_state.status == CreateSupportTicketStatus::submitting || m_state.type == type) return;
    CreateSupportTicketState next = m_state;
    next.type = type;
    next.error.reset();
    safeEmit(std::move(next));
}

QCoro::Task<void> CreateSupportTicketController::submit(QString subject, QString message) {
    if (m_state.status == CreateSupportTicketStatus::submitting) co_return;
    QPointer self(this);
    auto create = m_create;
    auto logger = m_logger;
    CreateSupportTicketState submitting = m_state;
    submitting.status = CreateSupportTicketStatus::submitting;
    // The previous error is cleared first, so a retry does not show old text while it runs.
    submitting.error.reset();
    safeEmit(std::move(submitting));
    std::optional<CreateTicketParams> params = CreateTicketParams{subject, m_state.type, message};
    const auto created = co_await create->call(std::move(params));
    if (!self) co_return;
    // Built from the current state, so the chosen type stays selected after an error and the user
    // can submit again.
    CreateSupportTicketState next = m_state;
    if (!created.isSuccess()) {
        logger->logError(QStringLiteral("Failed to open support ticket: ") + created.failure().message, QStringLiteral("CreateSupportTicketController"));
        next.status = CreateSupportTicketStatus::error;
        next.error = created.failure().message;
    } else if (created.value().status == CreateTicketStatus::ok) {
        next.status = CreateSupportTicketStatus::success;
        next.ticket = created.value().ticket;
    } else {
        // Every status other than ok ends here, so a new CreateTicketStatus value would be shown
        // as already open until it gets a branch of its own.
        next.status = CreateSupportTicketStatus::alreadyOpen;
    }
    safeEmit(std::move(next));
}

}  // namespace brevlin
