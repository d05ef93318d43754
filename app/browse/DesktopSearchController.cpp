/*
 * Turns typed text, picked terms and clears into one trimmed query. Typing waits behind a debounce
 * timer, while setQuery and clear drop that timer and act at once; these paths meet in
 * setQueryNow.
 */
#include "app/browse/DesktopSearchController.h"

namespace brevlin {

DesktopSearchController::DesktopSearchController(RecentSearchCalls recent, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_recent(std::move(recent)), m_clock(std::move(clock)) {
    // Connected before load(), so that a change signalled during the load is passed on as well.
    connect(&m_recent, &RecentSearchesController::termsChanged, this, &DesktopSearchController::recentTermsChanged);
    m_recent.load();
}

DesktopSearchController::~DesktopSearchController() { close(); }

void DesktopSearchController::close() {
    m_debounce.reset();
    m_recent.close();
}

void DesktopSearchController::setQueryNow(const QString &text) {
    const QString q = text.trimmed();
    // Compares trimmed text: typing a space after "abc" changes the field but signals no new
    // query.
    if (q == m_query) return;
    m_query = q;
    emit queryChanged();
}

void DesktopSearchController::onTextChanged(const QString &text) {
    m_text = text;
    // The callback reads m_text when it fires, not the text of this call.
    m_debounce = m_clock->schedule(kDebounce, false, [this] { setQueryNow(m_text); });
}

void DesktopSearchController::setQuery(const QString &text) {
    m_debounce.reset();
    m_text = text;
    emit fieldTextChanged();
    setQueryNow(text);
    m_recent.remember(text);
}

void DesktopSearchController::clear() {
    m_debounce.reset();
    m_text.clear();
    emit fieldTextChanged();
    setQueryNow(QString());
}

}  // namespace brevlin
