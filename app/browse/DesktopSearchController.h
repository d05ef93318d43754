#pragma once
// The desktop search field's state holder, one per home route: the query that narrows the grid
// of the section on screen, set 200 ms after the last keystroke, at once when a recent term is
// picked; and the recent terms of its own RecentSearchesController.
//
// The field's text lives in QML; the controller keeps the text it was last told and hands the
// field a new text (fieldTextChanged) when it sets one itself (a picked term, a clear).
//
// Threads: UI thread; the debounce runs on the injected Clock.

#include "app/browse/RecentSearchesController.h"
#include "app/core/Clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace brevlin {

class DesktopSearchController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(QString fieldText READ fieldText NOTIFY fieldTextChanged)
    Q_PROPERTY(QStringList recentTerms READ recentTerms NOTIFY recentTermsChanged)
public:
    static constexpr std::chrono::milliseconds kDebounce{200};

    DesktopSearchController(RecentSearchCalls recent, std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~DesktopSearchController() override;

    QString query() const { return m_query; }
    QString fieldText() const { return m_text; }
    QStringList recentTerms() const { return m_recent.terms(); }

    Q_INVOKABLE void onTextChanged(const QString &text);
    Q_INVOKABLE void setQuery(const QString &text);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void rememberCurrent() { m_recent.remember(m_text); }
    Q_INVOKABLE void clearRecentSearches() { m_recent.clear(); }
    void close();

signals:
    void queryChanged();
    void fieldTextChanged();
    void recentTermsChanged();

private:
    void setQueryNow(const QString &text);

    RecentSearchesController m_recent;
    std::shared_ptr<Clock> m_clock;
    std::unique_ptr<TimerHandle> m_debounce;
    QString m_text;
    QString m_query;
};

}  // namespace brevlin
