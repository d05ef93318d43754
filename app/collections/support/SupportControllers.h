#pragma once
// The state holders between the support use cases and the support screens: the process-wide
// inbox of tickets with an unread reply, the ticket list, one ticket's thread and the new-ticket
// form. Each emits stateChanged after its state changed; results that arrive after the state
// left the kind they were started from are dropped. UI thread only.

#include "app/collections/support/SupportTickets.h"
#include "app/core/Clock.h"

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace brevlin {

// A reply of the support team came after the user last read the ticket (equal times: read).
bool hasUnreadReply(const SupportTicket &ticket);

class SupportInboxController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("From the service registry")
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY stateChanged)
public:
    // Returns to the foreground closer together than this refresh once (a desktop reports one for
    // every change of focus).
    static constexpr std::chrono::seconds kResumeWindow{30};

    struct Deps {
        std::shared_ptr<ListSupportTickets> listSupportTickets;
        Broadcast<AuthStateChange> *authChanges = nullptr;  // none: no auth events
        std::function<bool()> signedIn;
        std::shared_ptr<const AppLogger> logger;
        std::shared_ptr<Clock> clock = systemClock();
    };
    explicit SupportInboxController(Deps deps);
    ~SupportInboxController() override;

    const QSet<QString> &unreadTicketIds() const { return m_unread; }
    bool hasUnread() const { return !m_unread.isEmpty(); }
    bool TEST_isUnread(const QString &ticketId) const { return m_unread.contains(ticketId); }

    QCoro::Task<void> start();
    QCoro::Task<void> refresh();
    void recomputeUnread(const std::vector<SupportTicket> &tickets);
    void markRead(const QString &ticketId);
    void close();

signals:
    void stateChanged();

private:
    void onResumed();
    void setUnread(QSet<QString> next);

    Deps m_deps;
    QSet<QString> m_unread;
    Subscription m_auth;
    QMetaObject::Connection m_lifecycle;
    std::optional<int64_t> m_lastResumeRefresh;
    bool m_started = false;
    bool m_closed = false;
    int m_generation = 0;
};

struct SupportTicketsState {
    enum class Kind { initial, loading, loaded, error };
    Kind kind = Kind::initial;
    std::vector<SupportTicket> tickets;
    SupportTicketsFilter filter = SupportTicketsFilter::active;
    std::optional<QString> busyTicketId;
    QString message;
    bool operator==(const SupportTicketsState &) const = default;

    std::vector<SupportTicket> visibleTickets() const;
};

class SupportTicketsController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<ListSupportTickets> listSupportTickets;
        std::shared_ptr<SetSupportTicketOpen> setSupportTicketOpen;
        std::shared_ptr<DeleteSupportTicket> deleteSupportTicket;
        std::shared_ptr<const AppLogger> logger;
        std::shared_ptr<SupportInboxController> inbox;
    };
    explicit SupportTicketsController(Deps deps) : m_deps(std::move(deps)) {}

    const SupportTicketsState &state() const { return m_state; }
    QCoro::Task<void> load();
    void setFilter(SupportTicketsFilter filter);
    QCoro::Task<void> setOpen(QString ticketId, bool open);
    QCoro::Task<bool> remove(QString ticketId);  // "delete"
    void close() { m_closed = true; }

signals:
    void stateChanged();

private:
    void safeEmit(SupportTicketsState next);
    Deps m_deps;
    SupportTicketsState m_state;
    bool m_closed = false;
};

struct SupportThreadState {
    enum class Kind { loading, loaded, error };
    Kind kind = Kind::loading;
    std::optional<SupportTicket> ticket;
    std::vector<SupportMessage> messages;
    bool sending = false;
    bool updating = false;
    QString message;
    bool operator==(const SupportThreadState &) const = default;

    // The user wrote last: one message, then the support team's answer before the next.
    bool isAwaitingReply() const;
    bool canSendReply() const;
};

class SupportThreadController : public QObject {
    Q_OBJECT
public:
    struct Deps {
        std::shared_ptr<LoadSupportThread> loadSupportThread;
        std::shared_ptr<SendSupportMessage> sendSupportMessage;
        std::shared_ptr<SetSupportTicketOpen> setSupportTicketOpen;
        std::shared_ptr<MarkSupportTicketRead> markSupportTicketRead;
        std::shared_ptr<const AppLogger> logger;
        std::shared_ptr<SupportInboxController> inbox;
        std::shared_ptr<Clock> clock = systemClock();
    };
    SupportThreadController(QString ticketId, Deps deps) : m_ticketId(std::move(ticketId)), m_deps(std::move(deps)) {}

    const SupportThreadState &state() const { return m_state; }
    bool changed() const { return m_changed; }
    QCoro::Task<void> load();
    QCoro::Task<void> markRead(SupportTicket ticket);
    QCoro::Task<bool> send(QString body);
    QCoro::Task<void> setOpen(bool open);
    void close() { m_closed = true; }

signals:
    void stateChanged();

private:
    void safeEmit(SupportThreadState next);
    QString m_ticketId;
    Deps m_deps;
    SupportThreadState m_state;
    bool m_changed = false;
    bool m_closed = false;
};

struct CreateSupportTicketState {
    SupportTicketType type = SupportTicketType::request;
    CreateSupportTicketStatus status = CreateSupportTicketStatus::editing;
    std::optional<SupportTicket> ticket;
    std::optional<QString> error;
    bool operator==(const CreateSupportTicketState &) const = default;
};

class CreateSupportTicketController : public QObject {
    Q_OBJECT
public:
    CreateSupportTicketController(std::shared_ptr<CreateSupportTicket> create, std::shared_ptr<const AppLogger> logger)
        : m_create(std::move(create)), m_logger(std::move(logger)) {}

    const CreateSupportTicketState &state() const { return m_state; }
    void selectType(SupportTicketType type);
    QCoro::Task<void> submit(QString subject, QString message);
    void close() { m_closed = true; }

signals:
    void stateChanged();

private:
    void safeEmit(CreateSupportTicketState next);
    std::shared_ptr<CreateSupportTicket> m_create;
    std::shared_ptr<const AppLogger> m_logger;
    CreateSupportTicketState m_state;
    bool m_closed = false;
};

}  // namespace brevlin
