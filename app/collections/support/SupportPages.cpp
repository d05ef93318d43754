/*
 * Backs the three support pages: each page controller wraps a state holder, passes its
 * stateChanged on as changed, and flattens the state into strings and maps that the screens read
 * again after the signal. User actions go the other way, through the page's own checks into the
 * holder. The list and the thread load when their page starts, and the list loads again when a
 * page pushed from it returns. A page closes its holder on dispose and again in its destructor, so
 * close must bear a second call. After a co_await the tasks test a QPointer first, because the
 * page may be gone by then.
 */
#include "app/collections/support/SupportPages.h"

#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"

#include "app/frame/shell/DateSkeleton.h"

#include <QPointer>

namespace brevlin {

namespace {

// The date part varies by caller, with the year ("yMMMd") for a ticket and without it ("MMMd") for
// a message; the time part is the same for both.
QString shownTime(const DateTime &t, const QString &skeleton, const QString &locale) {
    return formatDateSkeleton(t, skeleton, locale) + QLatin1Char(' ') + formatDateSkeleton(t, QStringLiteral("Hm"), locale);
}

// Asked anew for each read instead of being kept, so the lists built after localeChanged already
// use the new language.
QString localeOf(const SupportPageServices &services) { return services.texts ? services.texts->locale() : kFallbackLocale; }

}  // namespace

// An empty text counts as none, so the result is never empty; submitTask relies on this, as it
// takes an empty text to mean that there is nothing to show.
QString createTicketErrorText(const std::optional<QString> &error) {
    if (!error || error->isEmpty()) return QStringLiteral("support_action_failed");
    if (*error == QStringLiteral("support_rule_violation")) return QStringLiteral("support_error_already_open");
    return *error;
}

// "updated" is finished text, not a time, so the map must be built again when the locale changes.
// "typeKey" is the key of a label to translate, "typeName" the enum's own name.
QVariantMap ticketEntry(const SupportTicket &t, bool unread, const QString &locale) {
    return QVariantMap{{QStringLiteral("id"), t.id},
                       {QStringLiteral("subject"), t.subject},
                       {QStringLiteral("typeKey"), supportTypeLabelKey(t.type)},
                       {QStringLiteral("typeName"), toName(t.type)},
                       {QStringLiteral("open"), t.status == SupportTicketStatus::open},
                       {QStringLiteral("unread"), unread},
                       {QStringLiteral("updated"), shownTime(t.updatedAt, QStringLiteral("yMMMd"), locale)}};
}

// ---- list ----------------------------------------------------------------------------------------

SupportTicketsPageController::SupportTicketsPageController(SupportPageServices services)
    : ScreenController(services.logger, services.router), m_services(services),
      m_controller({services.useCases.list, services.useCases.setOpen, services.useCases.remove, services.logger, services.inbox}) {
    // One signal stands for all properties except toastShown, so a change of any part of the state
    // makes the screen read the whole list again.
    connect(&m_controller, &SupportTicketsController::stateChanged, this, &SupportTicketsPageController::changed);
    if (m_services.inbox) connect(m_services.inbox.get(), &SupportInboxController::stateChanged, this, &SupportTicketsPageController::changed);
    // The dates follow the interface language.
    if (m_services.texts) connect(m_services.texts.get(), &Translations::localeChanged, this, &SupportTicketsPageController::changed);
    // Toasts have a signal of their own, so one that comes or goes does not make the screen
    // rebuild the ticket maps.
    if (m_services.toasts)
        connect(m_services.toasts.get(), &ToastHost::currentChanged, this, &SupportTicketsPageController::toastChanged);
}

SupportTicketsPageController::~SupportTicketsPageController() { m_controller.close(); }

void SupportTicketsPageController::onStart() {
    ScreenController::onStart();
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle,
    // and its outcome arrives through stateChanged.
    m_controller.load();
}

void SupportTicketsPageController::onDispose() {
    m_controller.close();
    ScreenController::onDispose();
}

QString SupportTicketsPageController::stateKind() const {
    switch (m_controller.state().kind) {
    // Before the first load the page already reads as loading, so the screen needs no fourth
    // state.
    case SupportTicketsState::Kind::initial:
    case SupportTicketsState::Kind::loading: return QStringLiteral("loading");
    case SupportTicketsState::Kind::loaded: return QStringLiteral("loaded");
    case SupportTicketsState::Kind::error: return QStringLiteral("error");
    }
    // Reached only by a value outside the enum. With no default above, the compiler can warn when
    // a new kind is not handled.
    return {};
}

// Only this list follows the filter; hasOpenTicket, ticket and primaryAction search all loaded
// tickets.
QVariantList SupportTicketsPageController::tickets() const {
    QVariantList out;
    const QString locale = localeOf(m_services);
    for (const auto &t : m_controller.state().visibleTickets()) out.push_back(ticketEntry(t, hasUnreadReply(t), locale));
    return out;
}

// With the filter on closed tickets, an open one that is hidden still counts, as the limit of one
// open ticket does not depend on what is shown.
bool SupportTicketsPageController::hasOpenTicket() const {
    const auto &tickets = m_controller.state().tickets;
    return std::any_of(tickets.begin(), tickets.end(), [](const SupportTicket &t) { return t.status == SupportTicketStatus::open; });
}

// Hands out a copy, so callers can keep using it while a reload replaces the holder's list.
std::optional<SupportTicket> SupportTicketsPageController::ticket(const QString &id) const {
    for (const auto &t : m_controller.state().tickets)
        if (t.id == id) return t;
    return std::nullopt;
}

// A name that matches no filter leaves the current one in place.
void SupportTicketsPageController::setFilter(const QString &name) {
    if (const auto filter = fromName<SupportTicketsFilter>(name)) m_controller.setFilter(*filter);
}

void SupportTicketsPageController::toggleOpen(const QString &ticketId) {
    const auto t = ticket(ticketId);
    if (!t) return;
    if (t->status == SupportTicketStatus::open) {
        m_controller.setOpen(ticketId, false);
        return;
    }
    // The ticket itself is closed here, so a hit is always another one. With A open and B closed,
    // toggling B only shows the toast; once the list has A as closed, toggling B reopens it.
    if (hasOpenTicket()) {
        toast(QStringLiteral("support_error_already_open"));
        return;
    }
    m_controller.setOpen(ticketId, true);
}

void SupportTicketsPageController::back() { router().requestBack(); }

void SupportTicketsPageController::primaryAction() {
    for (const auto &t : m_controller.state().tickets)
        if (t.status == SupportTicketStatus::open) {
            // The task runs at once up to its first suspension, and the loop walks the holder's
            // own list, so the function must return right after the call. The id is copied into
            // the task.
            openThreadTask(t.id);
            return;
        }
    openNewTicketTask();
}

// The id is taken by value because the coroutine goes on after the caller's string may be gone.
QCoro::Task<void> SupportTicketsPageController::confirmDeleteTask(QString ticketId) {
    QPointer self(this);
    if (m_services.dialogs) {
        // Held by the coroutine itself, so the presenter outlives the page while the dialog is
        // open.
        auto dialogs = m_services.dialogs;
        std::vector<DialogAction> actions{DialogAction{keyText(QStringLiteral("button_cancel")), false},
                                          DialogAction{keyText(QStringLiteral("button_delete")), true, true}};
        ModalRequest request = ModalRequest::alert(keyText(QStringLiteral("support_delete_title")),
                                                   keyText(QStringLiteral("support_delete_message")), std::move(actions));
        auto answer = co_await dialogs->showModal(std::move(request));
        // Only the delete button's true goes on; cancel's false and a missing answer both end here
        // with nothing deleted.
        if (!self || !answer || !answer->toBool()) co_return;
    }
    const bool deleted = co_await m_controller.remove(ticketId);
    if (!self) co_return;
    toast(deleted ? QStringLiteral("support_delete_done") : QStringLiteral("support_action_failed"));
}

QCoro::Task<void> SupportTicketsPageController::openThreadTask(QString ticketId) {
    const auto t = ticket(ticketId);
    if (!t) co_return;
    QPointer self(this);
    // A copy of its own keeps the router alive during the push, even if this page is destroyed
    // meanwhile.
    auto router = m_services.router;
    // The subject travels along so that the thread page has a title before its ticket is loaded.
    std::any params = SupportThreadParams{t->id, t->subject};
    co_await router->pushNamed(routes::supportThread, std::move(params));
    // Runs after the thread page has returned, whatever its result, since the ticket may have been
    // read, answered, closed or reopened there.
    if (self) m_controller.load();
}

QCoro::Task<void> SupportTicketsPageController::openNewTicketTask() {
    QPointer self(this);
    auto router = m_services.router;
    co_await router->pushNamed(routes::supportTicketCreate);
    if (self) m_controller.load();
}

void SupportTicketsPageController::toast(const QString &key) {
    // A task can end when the page still exists but is no longer mounted; its toast is then
    // dropped.
    if (!m_services.toasts || !isMounted()) return;
    Toast t;
    t.message = keyText(key);
    m_services.toasts->showToast(std::move(t));
}

// ---- thread --------------------------------------------------------------------------------------

SupportThreadPageController::SupportThreadPageController(SupportThreadParams params, SupportPageServices services)
    : ScreenController(services.logger, services.router), m_route(std::move(params)), m_services(services) {
    // Needed already here, because state() and the destructor use the holder without a null check.
    makeController();
    if (m_services.texts) connect(m_services.texts.get(), &Translations::localeChanged, this, &SupportThreadPageController::changed);
}

// A holder is tied to one ticket id for life, so another ticket needs a new holder. The old one is
// closed first, then destroyed by the assignment, which also ends its connection.
void SupportThreadPageController::makeController() {
    if (m_controller) m_controller->close();
    const auto &u = m_services.useCases;
    m_controller = std::make_unique<SupportThreadController>(
        m_route.ticketId, SupportThreadController::Deps{u.loadThread, u.sendMessage, u.setOpen, u.markRead, m_services.logger, m_services.inbox});
    connect(m_controller.get(), &SupportThreadController::stateChanged, this, &SupportThreadPageController::changed);
}

SupportThreadPageController::~SupportThreadPageController() { m_controller->close(); }

void SupportThreadPageController::onStart() {
    ScreenController::onStart();
    // The pointer form of any_cast gives null when the route carries other parameters, and the
    // constructor's ticket then stays. A page built with an empty id and routed to "t1" gets a new
    // holder for "t1"; this must come before load, which would otherwise ask for the wrong ticket.
    if (const auto *routed = std::any_cast<SupportThreadParams>(&params()); routed && routed->ticketId != m_route.ticketId) {
        m_route = *routed;
        makeController();
        // Shows the routed subject as the title at once, before the load ends.
        emit changed();
    }
    m_controller->load();
}

void SupportThreadPageController::onDispose() {
    m_controller->close();
    ScreenController::onDispose();
}

QString SupportThreadPageController::stateKind() const {
    switch (state().kind) {
    case SupportThreadState::Kind::loading: return QStringLiteral("loading");
    case SupportThreadState::Kind::loaded: return QStringLiteral("loaded");
    case SupportThreadState::Kind::error: return QStringLiteral("error");
    }
    return {};
}

QString SupportThreadPageController::title() const {
    const auto &t = state().ticket;
    return t ? t->subject : m_route.subject;
}

// An empty map until the ticket is loaded.
QVariantMap SupportThreadPageController::ticket() const {
    const auto &t = state().ticket;
    return t ? ticketEntry(*t, hasUnreadReply(*t), localeOf(m_services)) : QVariantMap{};
}

QVariantList SupportThreadPageController::messages() const {
    QVariantList out;
    const QString locale = localeOf(m_services);
    for (const auto &m : state().messages)
        out.push_back(QVariantMap{{QStringLiteral("id"), m.id},
                                  {QStringLiteral("mine"), m.senderType == SupportSenderType::user},
                                  {QStringLiteral("body"), m.body},
                                  {QStringLiteral("time"), shownTime(m.createdAt, QStringLiteral("MMMd"), locale)}});
    return out;
}

void SupportThreadPageController::toggleOpen() {
    const auto &t = state().ticket;
    // Asks for the opposite of the current status: an open ticket gives setOpen(false), a closed
    // one setOpen(true). Before the ticket is loaded nothing happens.
    if (t) m_controller->setOpen(t->status != SupportTicketStatus::open);
}

QCoro::Task<void> SupportThreadPageController::submitReplyTask(QString text) {
    const QString body = text.trimmed();
    if (body.isEmpty()) co_return;
    QPointer self(this);
    auto *controller = m_controller.get();
    const bool sent = co_await controller->send(body);
    if (!self) co_return;
    // replySent comes only after success, so a failed send leaves the text in the composer for
    // another try.
    if (sent) {
        emit replySent();
    } else if (m_services.toasts && isMounted()) {
        Toast t;
        t.message = keyText(QStringLiteral("support_action_failed"));
        m_services.toasts->showToast(std::move(t));
    }
}

void SupportThreadPageController::leave() { router().popIfPossible(m_controller->changed()); }

// ---- new ticket ------------------------------------------------------------------------------------

SupportTicketCreatePageController::SupportTicketCreatePageController(SupportPageServices services)
    : ScreenController(services.logger, services.router), m_services(services), m_controller(services.useCases.create, services.logger) {
    // Nothing is loaded for the form: it starts from the holder's defaults, type request and
    // status editing.
    connect(&m_controller, &CreateSupportTicketController::stateChanged, this, &SupportTicketCreatePageController::changed);
}

SupportTicketCreatePageController::~SupportTicketCreatePageController() { m_controller.close(); }

void SupportTicketCreatePageController::onDispose() {
    m_controller.close();
    ScreenController::onDispose();
}

QStringList SupportTicketCreatePageController::types() const {
    QStringList out;
    // Written out by hand, so a type added to the enum must be added here too. This is also the
    // order the screen receives.
    for (auto t : {SupportTicketType::bug, SupportTicketType::complaint, SupportTicketType::request, SupportTicketType::review,
                   SupportTicketType::thanks})
        out << toName(t);
    return out;
}

QString SupportTicketCreatePageController::errorText() const {
    const auto &s = m_controller.state();
    // alreadyOpen is a status of its own and gives no text here; submitTask reports it by toast.
    return s.status == CreateSupportTicketStatus::error ? createTicketErrorText(s.error) : QString();
}

void SupportTicketCreatePageController::back() { router().requestBack(); }

void SupportTicketCreatePageController::selectType(const QString &name) {
    if (const auto type = fromName<SupportTicketType>(name)) m_controller.selectType(*type);
}

QCoro::Task<void> SupportTicketCreatePageController::submitTask(QString subject, QString message) {
    QPointer self(this);
    co_await m_controller.submit(subject, message);
    if (!self) co_return;
    const auto &state = m_controller.state();
    QString shown;
    if (state.status == CreateSupportTicketStatus::success) shown = QStringLiteral("support_create_done");
    else if (state.status == CreateSupportTicketStatus::alreadyOpen) shown = QStringLiteral("support_error_already_open");
    else if (state.status == CreateSupportTicketStatus::error) shown = createTicketErrorText(state.error);
    // The prefix tells keys from plain text: "support_rule_violation" became
    // "support_error_already_open" and is translated, while "No connection" is shown as it stands.
    // A status still at editing or submitting leaves the text empty and shows no toast.
    if (!shown.isEmpty() && m_services.toasts) {
        Toast t;
        // A failure's own text (not a key) is shown as it is.
        t.message = shown.startsWith(QStringLiteral("support_")) ? keyText(shown) : plainText(shown);
        m_services.toasts->showToast(std::move(t));
    }
    // Only success closes the form, with true as its result; after a failure or a ticket already
    // open it stays, with its input.
    if (state.status == CreateSupportTicketStatus::success) router().popIfPossible(true);
}

}  // namespace brevlin
