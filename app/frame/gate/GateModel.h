#pragma once
// The gate's view of the remote runtime configuration, and the gate screen's controller.
//
// Whoever holds the configuration state (AppConfigController) calls setState on every change
// and serves the three requests the gate makes: a new fetch, marking an announcement seen and
// skipping an offered update build. The gate screen ("app-gate") binds to `content`, `loading`
// and `versionLabel` and calls openStoreLink and retry.
//
// Threads: UI thread.

#include "app/frame/dialogs/DialogFlows.h"
#include "app/frame/gate/GateContent.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <functional>

namespace brevlin {

class GateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application root")
    Q_PROPERTY(QVariantMap content READ content NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool gateRequired READ gateRequired NOTIFY stateChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY versionLabelChanged)

public:
    explicit GateModel(QObject *parent = nullptr);

    void setState(GateState state);
    const GateState &state() const { return m_state; }
    // The current language ("de_DE"); texts from the backend follow it.
    void setLanguage(QString language);
    QString language() const { return m_language; }
    void setVersion(const QString &version, const std::optional<QString> &build);
    // Where the update and announcement links go, and where their failures are told.
    void setLinkOpener(LinkOpener opener) { m_open = std::move(opener); }
    LinkOpener linkOpener() const { return m_open; }
    void setToastHost(QPointer<ToastHost> toasts) { m_toasts = toasts; }

    QVariantMap content() const { return resolveGateContent(m_state, m_language).toVariant(); }
    bool loading() const { return m_state.loading; }
    bool gateRequired() const { return m_state.gateRequired; }
    QString versionLabel() const { return m_versionLabel; }

    // The update button: opens the store link; "app_gate_open_failed" when that fails while the
    // gate screen is still required.
    Q_INVOKABLE void openStoreLink();
    // The retry button: a new fetch, unless one runs.
    Q_INVOKABLE void retry();

    // Opens `link`; on failure toasts "app_gate_open_failed" while `stillShown` holds.
    QCoro::Task<bool> openLinkOrToastFailure(QString link, std::function<bool()> stillShown);

signals:
    void stateChanged();
    void versionLabelChanged();
    // Requests to the configuration's state holder.
    void fetchRequested();
    void announcementSeen(const QString &id);
    // The offered update was closed, however: it is not offered again.
    void updateSkipped(const brevlin::GateUpdate &update);

private:
    GateState m_state;
    QString m_language = QStringLiteral("en_US");
    QString m_versionLabel;
    LinkOpener m_open = systemLinkOpener();
    QPointer<ToastHost> m_toasts;
};

}  // namespace brevlin
