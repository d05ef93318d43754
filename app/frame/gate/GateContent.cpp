/*
 * Turns the configuration state into the texts, icon and link of the gate screen.
 * resolveGateContent picks the maintenance or the update branch, and toVariant flattens the result
 * into a map for QML.
 */
#include "app/frame/gate/GateContent.h"

#include "app/frame/dialogs/DialogPresenter.h"

namespace brevlin {

namespace {
// The backend's text wins; the translation key fills in when gateTextFor finds nothing or an empty
// text.
QVariantMap remoteOrKey(const GateText &text, const QString &language, const QString &key) {
    const QString t = gateTextFor(text, language);
    return t.isEmpty() ? keyText(key) : plainText(t);
}
}  // namespace

GateContent resolveGateContent(const GateState &state, const QString &language) {
    GateContent c;
    if (state.maintenance) {
        const GateMaintenance &m = *state.maintenance;
        c.icon = QStringLiteral("build");
        c.title = remoteOrKey(m.title, language, QStringLiteral("app_gate_maintenance_title"));
        c.body = remoteOrKey(m.body, language, QStringLiteral("app_gate_maintenance_body"));
        // Shown in the viewer's time zone without a date: an end at 18:30 UTC reads "20:30" at
        // UTC+2.
        if (m.endsAt)
            c.detail = keyText(QStringLiteral("app_gate_maintenance_until"),
                               {{QStringLiteral("time"), m.endsAt->toLocalTime().toString(QStringLiteral("HH:mm"))}});
        return c;
    }
    // Without update information an empty GateUpdate stands in, giving the general body, no detail
    // and no store link.
    const GateUpdate update = state.update.value_or(GateUpdate{});
    c.icon = QStringLiteral("system_update");
    c.title = keyText(QStringLiteral("app_gate_update_title"));
    c.body = update.latestVersion ? keyText(QStringLiteral("app_gate_update_body_version"),
                                            {{QStringLiteral("version"), *update.latestVersion}})
                                  : keyText(QStringLiteral("app_gate_update_body"));
    const QString notes = gateTextFor(update.releaseNotes, language);
    if (!notes.isEmpty()) c.detail = plainText(notes);
    // An empty URL counts as none, so hasStoreLink becomes false.
    if (update.storeUrl && !update.storeUrl->isEmpty()) c.storeLink = update.storeUrl;
    return c;
}

QVariantMap GateContent::toVariant() const {
    // QML gets no std::optional, so each optional field travels as a value plus a flag; a missing
    // detail is an invalid QVariant.
    return {{QStringLiteral("icon"), icon},
            {QStringLiteral("title"), title},
            {QStringLiteral("body"), body},
            {QStringLiteral("detail"), detail ? QVariant(*detail) : QVariant()},
            {QStringLiteral("hasDetail"), bool(detail)},
            {QStringLiteral("storeLink"), storeLink.value_or(QString())},
            {QStringLiteral("hasStoreLink"), bool(storeLink)}};
}

}  // namespace brevlin
