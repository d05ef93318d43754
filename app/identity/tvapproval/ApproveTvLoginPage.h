#pragma once
// The page of "approve-tv-login": one view per step of its ApproveTvLoginController (a new one per
// visit, closed with the page). The scan step is offered only while the remote flag
// "qr_scan_enabled" is on and a camera exists; the scanner is made the first time the scanning
// view shows and kept for the page's life. The page leaves by itself 2 s after approval, unless
// the user left first. While scanning, back returns to manual entry instead of leaving.
// UI thread only.

#include "app/core/Clock.h"
#include "app/frame/router/ScreenController.h"
#include "app/identity/tvapproval/ApproveTvLoginController.h"
#include "app/identity/tvapproval/QrScanner.h"

#include <functional>

namespace brevlin {

class ApproveTvLoginPage final : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(brevlin::ApproveTvLoginController *flow READ flow CONSTANT)
    Q_PROPERTY(bool scanOffered READ scanOffered NOTIFY flagsChanged)
    Q_PROPERTY(brevlin::QrScanner *scanner READ scanner NOTIFY scannerChanged)
public:
    struct Deps {
        std::shared_ptr<const AppLogger> logger;
        std::shared_ptr<AppRouter> router;
        std::shared_ptr<ApproveTvLoginController> controller;
        std::function<std::unique_ptr<QrScanner>()> makeScanner;  // none: no camera
        // Asked at each decision, so a configuration that changes while the page is open counts.
        std::function<bool()> qrScanEnabled = [] { return true; };
        std::shared_ptr<Clock> clock = systemClock();
    };
    static constexpr std::chrono::milliseconds kCloseAfterApproval{2000};

    explicit ApproveTvLoginPage(Deps deps);
    ~ApproveTvLoginPage() override;

    ApproveTvLoginController *flow() const { return m_deps.controller.get(); }
    bool scanOffered() const { return bool(m_deps.makeScanner) && m_deps.qrScanEnabled && m_deps.qrScanEnabled(); }
    QrScanner *scanner() const { return m_scanner.get(); }

    Q_INVOKABLE void scan();
    // The code field's text after an edit, formatted.
    Q_INVOKABLE QString formatCode(const QString &text) const;
    // Continue: a blank field does nothing.
    Q_INVOKABLE void submit(const QString &text);
    // The app bar's back control.
    Q_INVOKABLE void back();
    Q_INVOKABLE void close();

    void onStart() override;
    void onDispose() override;

signals:
    void scannerChanged();
    // The remote feature flags may have changed.
    void flagsChanged();

private:
    void onState();

    Deps m_deps;
    std::unique_ptr<QrScanner> m_scanner;
    std::unique_ptr<TimerHandle> m_closeTimer;
    ApproveTvLoginStep m_lastStep = ApproveTvLoginStep::entry;
    bool m_leaving = false;
};

}  // namespace brevlin
