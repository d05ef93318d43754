/*
 * Translates the configuration controller's state into the gate model's own types and carries the
 * model's requests back to the controller. State flows through gateStateOf, once in the
 * constructor and again on each stateChanged. Requests return as model signals and are matched
 * against what the controller offers at that moment. The constructor fills the model before it
 * builds and starts the host that works on it.
 */
#include "app/frame/startup/AppGateBinding.h"

#include "app/core/AppVersion.h"
#include "app/core/Localization.h"
#include "app/frame/router/AppRouter.h"

namespace brevlin {

namespace {

GateText gateText(const LocalizedText &text) { return GateText(text.entries.begin(), text.entries.end()); }

// The configuration carries 64-bit builds and the gate an int, so a value that does not fit is
// dropped, not truncated: 2147483647 is kept, while 2147483648 and -1 both become "no build".
std::optional<int> buildOf(const std::optional<int64_t> &build) {
    if (!build || *build < 0 || *build > std::numeric_limits<int>::max()) return std::nullopt;
    return int(*build);
}

GateUpdate gateUpdate(const UpdateInfo &u) {
    return GateUpdate{u.latestVersion, buildOf(u.latestBuild), u.storeUrl, gateText(u.releaseNotes)};
}

}  // namespace

GateState gateStateOf(const AppConfigState &state) {
    GateState g;
    g.loading = state.loading;
    g.gateRequired = isGateRequired(state);
    if (const auto &m = state.envelope.maintenance) {
        std::optional<QDateTime> endsAt;
        if (m->endsAt) endsAt = m->endsAt->toQDateTime();
        g.maintenance = GateMaintenance{gateText(m->title), gateText(m->body), endsAt};
    }
    g.update = gateUpdate(state.envelope.update);
    if (const auto a = unseenAnnouncement(state))
        g.unseenAnnouncement =
            GateAnnouncement{a->id, gateText(a->title), gateText(a->body), a->severity, a->actionUrl, a->dismissible};
    if (const auto u = offeredOptionalUpdate(state)) g.offeredOptionalUpdate = gateUpdate(*u);
    return g;
}

AppGateBinding::AppGateBinding(Services services, QObject *parent) : QObject(parent), m_services(std::move(services)) {
    AppConfigController *config = m_services.config.get();
    if (m_services.linkOpener) m_model.setLinkOpener(*m_services.linkOpener);
    m_model.setToastHost(m_services.toasts);
    const AppVersion &version = appVersion();
    m_model.setVersion(version.version,
                       version.build ? std::optional(QString::number(*version.build)) : std::nullopt);
    if (Translations *t = m_services.translations) {
        m_model.setLanguage(t->locale());
        connect(t, &Translations::localeChanged, this, [this, t] { m_model.setLanguage(t->locale()); });
    }
    // The signal connected next reports later changes, so the present state is copied in by hand
    // first.
    m_model.setState(gateStateOf(config->state()));
    connect(config, &AppConfigController::stateChanged, this, &AppGateBinding::configChanged);

    connect(&m_model, &GateModel::fetchRequested, config, &AppConfigController::fetchAppConfig);
    // The controller is also the context object of the connection, so the raw pointer in the
    // lambda is not used after the controller is destroyed.
    connect(&m_model, &GateModel::announcementSeen, config, [config](const QString &id) {
        const auto current = unseenAnnouncement(config->state());
        if (current && current->id == id) config->markAnnouncementSeen();
    });
    connect(&m_model, &GateModel::updateSkipped, config, [config](const GateUpdate &skipped) {
        const auto offered = offeredOptionalUpdate(config->state());
        // The model's build has been through buildOf, so the offered one must be too: 3000000000
        // is empty on both sides, and the version alone then decides.
        if (offered && offered->latestVersion == skipped.latestVersion && buildOf(offered->latestBuild) == skipped.latestBuild)
            config->skipOfferedUpdate();
    });

    // m_host is declared after m_model and so is destroyed before the model it refers to.
    m_host = std::make_unique<AppGateHost>(m_model, m_services.dialogs, m_services.clock);
    std::weak_ptr<AppRouter> router = m_services.router;
    m_host->setNavigatorCheck([router] {
        auto r = router.lock();
        return r && r->hasNavigator();
    });
    connect(m_services.router->routeChanges(), &RouteChangeCounter::countChanged, m_host.get(), &AppGateHost::routeChanged);
    m_host->start();
}

AppGateBinding::~AppGateBinding() = default;

void AppGateBinding::configChanged() { m_model.setState(gateStateOf(m_services.config->state())); }

}  // namespace brevlin
