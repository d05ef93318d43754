#pragma once
// The recent search terms one search surface shows (the desktop field, the search page): each
// surface owns one controller; they share only the store behind the calls. A failed call leaves
// the terms as they were (the repository logs it); answers after close are dropped.
//
// Threads: UI thread.

#include "app/core/Result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>

namespace brevlin {

struct RecentSearchCalls {
    std::function<QCoro::Task<Result<QStringList>>()> read;
    std::function<QCoro::Task<Result<QStringList>>(std::optional<QString>)> record;
    std::function<QCoro::Task<Result<QStringList>>()> clear;
};

class RecentSearchesController : public QObject {
    Q_OBJECT
public:
    explicit RecentSearchesController(RecentSearchCalls calls, QObject *parent = nullptr);

    const QStringList &terms() const { return m_terms; }
    QCoro::Task<void> load();
    // Queries shorter than 2 characters after trimming are not kept.
    QCoro::Task<void> remember(QString query);
    QCoro::Task<void> clear();
    void close() { m_closed = true; }

signals:
    void termsChanged();

private:
    QCoro::Task<void> publish(QCoro::Task<Result<QStringList>> call);

    RecentSearchCalls m_calls;
    QStringList m_terms;
    bool m_closed = false;
};

}  // namespace brevlin
