/*
 * Runs one visit of the TV approval screen. User actions and scanned texts are passed to the
 * controller, and its stateChanged signal comes back through onState, which reacts to changes of
 * step. The user's own close and the timer set after approval both end in close(), where m_leaving
 * lets only the first of them pop the route. Leaving also closes the controller.
 */
#include "app/identity/tvapproval/ApproveTvLoginPage.h"

#include "app/frame/router/AppRouter.h"
#include "app/identity/tvapproval/TvLoginCode.h"

namespace brevlin {

// The base is initialised before m_deps, so deps is still whole when its logger and router are
// read; the move comes after.
ApproveTvLoginPage::ApproveTvLoginPage(Deps deps) : ScreenController(deps.logger, deps.router), m_deps(std::move(deps)) {
    if (!m_deps.clock) m_deps.clock = systemClock();
    // The base holds the router without owning it; a strong copy here would keep router and
    // pages alive for ever.
    m_deps.router.reset();
    connect(m_deps.controller.get(), &ApproveTvLoginController::stateChanged, this, &ApproveTvLoginPage::onState);
    m_lastStep = m_deps.controller->state().step;
}

ApproveTvLoginPage::~ApproveTvLoginPage() { m_deps.controller->close(); }

void ApproveTvLoginPage::onStart() { ScreenController::onStart(); }

void ApproveTvLoginPage::onDispose() {
    // Set before the teardown so that a late close() returns at once and can't pop whatever page
    // is on top by then.
    m_leaving = true;
    m_closeTimer.reset();
    m_deps.controller->close();
    ScreenController::onDispose();
}

void ApproveTvLoginPage::scan() {
    if (!scanOffered()) return;
    if (!m_scanner) {
        m_scanner = m_deps.makeScanner();
        connect(m_scanner.get(), &QrScanner::detected, this, [this](const QStringList &codes) {
            // Only the first non-empty text of a detection is used: {"", "AB12CD34", "XY"} hands
            // over just "AB12CD34".
            for (const QString &code : codes) {
                if (code.isEmpty()) continue;
                m_deps.controller->onCodeScanned(code);
                return;
            }
        });
        emit scannerChanged();
    }
    m_deps.controller->startScanning();
}

QString ApproveTvLoginPage::formatCode(const QString &text) const { return formatTvLoginCodeInput(text); }

void ApproveTvLoginPage::submit(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    m_deps.controller->submitManualCode(trimmed);
}

void ApproveTvLoginPage::back() {
    if (m_deps.controller->state().step == ApproveTvLoginStep::scanning) {
        m_deps.controller->showManualEntry();
        return;
    }
    close();
}

void ApproveTvLoginPage::close() {
    if (m_leaving) return;
    m_leaving = true;
    m_closeTimer.reset();
    router().popIfPossible();
}

void ApproveTvLoginPage::onState() {
    const ApproveTvLoginStep step = m_deps.controller->state().step;
    // A change of code or message alone must not get past here, or it would start the closing
    // timer again.
    if (step == m_lastStep) return;
    m_lastStep = step;
    if (step != ApproveTvLoginStep::approved) return;
    QPointer self(this);
    m_closeTimer = m_deps.clock->schedule(kCloseAfterApproval, false, [self] {
        // Not isActive: the window may be minimised, and the page still goes.
        if (self) self->close();
    });
}

}  // namespace brevlin
