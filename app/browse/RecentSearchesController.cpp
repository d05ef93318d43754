/*
 * Sends the read, record and clear calls through one coroutine, which replaces the held terms with
 * the answer and signals the change.
 */
#include "app/browse/RecentSearchesController.h"

#include <QPointer>

namespace brevlin {

RecentSearchesController::RecentSearchesController(RecentSearchCalls calls, QObject *parent)
    : QObject(parent), m_calls(std::move(calls)) {}

QCoro::Task<void> RecentSearchesController::publish(QCoro::Task<Result<QStringList>> call) {
    // The controller may be destroyed while the call is pending, so this guard is tested first
    // after the co_await, before m_closed or another member is read.
    QPointer self(this);
    auto result = co_await std::move(call);
    if (!self || m_closed || !result) co_return;
    m_terms = result.value();
    emit termsChanged();
}

QCoro::Task<void> RecentSearchesController::load() {
    if (m_calls.read) co_await publish(m_calls.read());
}

QCoro::Task<void> RecentSearchesController::remember(QString query) {
    const QString t = query.trimmed();
    if (t.size() < 2 || !m_calls.record) co_return;
    co_await publish(m_calls.record(t));
}

QCoro::Task<void> RecentSearchesController::clear() {
    if (m_calls.clear) co_await publish(m_calls.clear());
}

}  // namespace brevlin
