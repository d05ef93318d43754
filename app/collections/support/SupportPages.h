#pragma once
// The page controllers of "support" (the ticket list), "support-thread" (one ticket's
// conversation) and "support-ticket-create" (the new-ticket form). Each makes its state holder
// when the page opens and closes it with the page; the screens read flat values and lists of
// maps (a user has a handful of tickets). Every text of a ticket or message is outside text,
// drawn as plain text by the screens.

#include "app/collections/support/SupportControllers.h"
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/RouteParams.h"
#include "app/core/Localization.h"
#include "app/frame/router/ScreenController.h"

namespace brevlin {

struct SupportUseCases {
    std::shared_ptr<ListSupportTickets> list;
    std::shared_ptr<SetSupportTicketOpen> setOpen;
    std::shared_ptr<DeleteSupportTicket> remove;
    std::shared_ptr<LoadSupportThread> loadThread;
    std::shared_ptr<SendSupportMessage> sendMessage;
    std::shared_ptr<MarkSupportTicketRead> markRead;
    std::shared_ptr<CreateSupportTicket> create;
};

struct SupportPageServices {
    SupportUseCases useCases;
    std::shared_ptr<SupportInboxController> inbox;
    std::shared_ptr<ToastHost> toasts;        // none: nothing is shown
    std::shared_ptr<DialogPresenter> dialogs;  // none: deletes need no confirmation
    std::shared_ptr<const AppLogger> logger;
    std::shared_ptr<AppRouter> router;
    // The interface language of the dates; none: the fallback language. The pages show their
    // dates anew when it changes.
    std::shared_ptr<Translations> texts;
};

// "support_rule_violation" → "support_error_already_open"; none → "support_action_failed";
// any other text unchanged (a key the screen translates, or the failure's own text).
QString createTicketErrorText(const std::optional<QString> &error);
// The ticket's values for the screens: id, subject, typeKey, typeName, open, unread, updated
// (local time, the locale's "yMMMd" and "Hm").
QVariantMap ticketEntry(const SupportTicket &ticket, bool unread, const QString &locale);

class SupportTicketsPageController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString stateKind READ stateKind NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString filter READ filter NOTIFY changed)
    Q_PROPERTY(QVariantList tickets READ tickets NOTIFY changed)
    Q_PROPERTY(QString busyTicketId READ busyTicketId NOTIFY changed)
    Q_PROPERTY(bool hasOpenTicket READ hasOpenTicket NOTIFY changed)
    // A toast stands at the window's foot: the floating button moves up out of its way.
    Q_PROPERTY(bool toastShown READ toastShown NOTIFY toastChanged)
public:
    explicit SupportTicketsPageController(SupportPageServices services);
    ~SupportTicketsPageController() override;

    void onStart() override;
    void onDispose() override;

    SupportTicketsController &controller() { return m_controller; }
    QString stateKind() const;
    QString message() const { return m_controller.state().message; }
    QString filter() const { return toName(m_controller.state().filter); }
    QVariantList tickets() const;
    QString busyTicketId() const { return m_controller.state().busyTicketId.value_or(QString()); }
    bool hasOpenTicket() const;
    bool toastShown() const { return m_services.toasts && !m_services.toasts->current().isEmpty(); }

    Q_INVOKABLE void load() { m_controller.load(); }
    Q_INVOKABLE void setFilter(const QString &name);
    // One open ticket at a time: a closed ticket is reopened only when no ticket is open.
    Q_INVOKABLE void toggleOpen(const QString &ticketId);
    Q_INVOKABLE void confirmDelete(const QString &ticketId) { confirmDeleteTask(ticketId); }
    Q_INVOKABLE void openTicket(const QString &ticketId) { openThreadTask(ticketId); }
    // The floating button: the first open ticket, or a new one when none is open.
    Q_INVOKABLE void primaryAction();
    Q_INVOKABLE void back();

    QCoro::Task<void> confirmDeleteTask(QString ticketId);
    QCoro::Task<void> openThreadTask(QString ticketId);
    QCoro::Task<void> openNewTicketTask();

signals:
    void changed();
    void toastChanged();

private:
    void toast(const QString &key);
    std::optional<SupportTicket> ticket(const QString &id) const;

    SupportPageServices m_services;
    SupportTicketsController m_controller;
};

class SupportThreadPageController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString stateKind READ stateKind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QVariantMap ticket READ ticket NOTIFY changed)
    Q_PROPERTY(QVariantList messages READ messages NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool updating READ updating NOTIFY changed)
    Q_PROPERTY(bool awaitingReply READ awaitingReply NOTIFY changed)
    Q_PROPERTY(bool canSendReply READ canSendReply NOTIFY changed)
public:
    // The ticket comes with the route's SupportThreadParams (or `params`, when made directly).
    SupportThreadPageController(SupportThreadParams params, SupportPageServices services);
    ~SupportThreadPageController() override;

    void onStart() override;
    void onDispose() override;

    SupportThreadController &controller() { return *m_controller; }
    const SupportThreadState &state() const { return m_controller->state(); }
    QString stateKind() const;
    QString title() const;
    QString message() const { return state().message; }
    QVariantMap ticket() const;
    QVariantList messages() const;
    bool sending() const { return state().sending; }
    bool updating() const { return state().updating; }
    bool awaitingReply() const { return state().isAwaitingReply(); }
    bool canSendReply() const { return state().canSendReply(); }

    Q_INVOKABLE void toggleOpen();
    // Trims the text; an empty one sends nothing. The screen clears its composer on replySent.
    Q_INVOKABLE void submitReply(const QString &text) { submitReplyTask(text); }
    // Closes the page with the changed flag as its result.
    Q_INVOKABLE void leave();

    QCoro::Task<void> submitReplyTask(QString text);

signals:
    void changed();
    void replySent();

private:
    void makeController();

    SupportThreadParams m_route;
    SupportPageServices m_services;
    std::unique_ptr<SupportThreadController> m_controller;
};

class SupportTicketCreatePageController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString type READ type NOTIFY changed)
    Q_PROPERTY(QStringList types READ types CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int subjectLimit READ subjectLimit CONSTANT)
    Q_PROPERTY(int messageLimit READ messageLimit CONSTANT)
public:
    explicit SupportTicketCreatePageController(SupportPageServices services);
    ~SupportTicketCreatePageController() override;

    void onDispose() override;

    CreateSupportTicketController &controller() { return m_controller; }
    QString type() const { return toName(m_controller.state().type); }
    QStringList types() const;
    QString status() const { return toName(m_controller.state().status); }
    QString errorText() const;
    int subjectLimit() const { return supportLimits::subject; }
    int messageLimit() const { return supportLimits::message; }

    Q_INVOKABLE void selectType(const QString &name);
    Q_INVOKABLE void submit(const QString &subject, const QString &message) { submitTask(subject, message); }
    Q_INVOKABLE void back();
    QCoro::Task<void> submitTask(QString subject, QString message);

signals:
    void changed();

private:
    SupportPageServices m_services;
    CreateSupportTicketController m_controller;
};

}  // namespace brevlin
