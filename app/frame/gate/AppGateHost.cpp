/*
 * Runs the gate dialogs as a chain of QCoro coroutines. The settling timer, route changes, the end
 * of a migration and relevant model changes call runChecks, which reads from the model what is
 * pending and awaits one dialog; after an announcement it runs itself again, so the update gets
 * its turn. Overlapping triggers share m_dialogShowing, which stops a second dialog, and
 * m_sitsOutOnce carries an Escape into the next run. Outcomes leave as signals emitted on the
 * model. The host may be destroyed during a co_await, so a QPointer to it is tested before members
 * are used again.
 */
#include "app/frame/gate/AppGateHost.h"

namespace brevlin {

namespace {
// These values go out with the buttons in showGateDialog and are compared with its result in both
// callers, so the two sides must share them.
const QString kAction = QStringLiteral("action");
const QString kDismiss = QStringLiteral("dismiss");

// Gives the icon name and the tone. Info leaves the switch and shares the final return with any
// value outside the enumerators.
std::pair<QString, QString> severityIcon(AnnouncementSeverity severity) {
    switch (severity) {
    case AnnouncementSeverity::warning: return {QStringLiteral("warning"), QStringLiteral("warning")};
    case AnnouncementSeverity::critical: return {QStringLiteral("error"), QStringLiteral("error")};
    case AnnouncementSeverity::info: break;
    }
    return {QStringLiteral("campaign"), QStringLiteral("primary")};
}
}  // namespace

// m_lastState starts as a copy of the model's state, so something already pending at construction
// is no change and waits for the first timed run or another trigger.
AppGateHost::AppGateHost(GateModel &model, QPointer<DialogPresenter> dialogs, std::shared_ptr<Clock> clock,
                         QObject *parent)
    : QObject(parent), m_model(&model), m_dialogs(std::move(dialogs)), m_clock(std::move(clock)),
      m_lastState(model.state()) {
    connect(&model, &GateModel::stateChanged, this, &AppGateHost::stateMaybeChanged);
}

AppGateHost::~AppGateHost() = default;

// Until the timer fires m_ready stays false, so a route change after 1 s, say, only emits
// checksFinished.
void AppGateHost::start() {
    QPointer<AppGateHost> self(this);
    m_timer = m_clock->schedule(kSettleDelay, false, [self] {
        if (!self) return;
        self->m_ready = true;
        self->runChecks();
    });
}

void AppGateHost::setMigrationInProgress(bool inProgress) {
    // Only the step from true to false starts a run. The new flag is stored first because
    // runChecks tests it.
    const bool ended = m_migrating && !inProgress;
    m_migrating = inProgress;
    if (ended) runChecks();
}

// The returned Task is dropped: a QCoro coroutine starts at once and goes on without being
// awaited.
void AppGateHost::routeChanged() { runChecks(); }

void AppGateHost::stateMaybeChanged() {
    if (!m_model) return;
    const GateState &now = m_model->state();
    // Changes in loading, maintenance or update alone start no run. A language change also arrives
    // through stateChanged, but leaves these three fields equal.
    const bool relevant = now.unseenAnnouncement != m_lastState.unseenAnnouncement ||
                          now.offeredOptionalUpdate != m_lastState.offeredOptionalUpdate ||
                          now.gateRequired != m_lastState.gateRequired;
    m_lastState = now;
    if (relevant) runChecks();
}

QCoro::Task<void> AppGateHost::runChecks() {
    QPointer<AppGateHost> self(this);
    // Taken out before the guard, so the exemption lasts for one run even if that run stops early.
    const std::optional<QString> sitsOut = std::exchange(m_sitsOutOnce, std::nullopt);
    if (!m_ready || m_dialogShowing || !hasContext() || !m_model || m_model->state().gateRequired || m_migrating) {
        emit checksFinished();
        co_return;
    }
    // Works on a copy: the two filters below hide an announcement from this run only, and the
    // optional update can then be reached in its place.
    GateState state = m_model->state();
    if (state.unseenAnnouncement && m_blankSkipped.count(state.unseenAnnouncement->id)) state.unseenAnnouncement.reset();
    if (state.unseenAnnouncement && sitsOut && *sitsOut == state.unseenAnnouncement->id) state.unseenAnnouncement.reset();

    if (state.unseenAnnouncement) {
        m_dialogShowing = true;
        const GateAnnouncement announcement = *state.unseenAnnouncement;
        const Closed closed = co_await showAnnouncement(announcement);
        if (!self) co_return;
        m_dialogShowing = false;
        // The run started next takes this id, skips the announcement and can go on to the optional
        // update; a later run offers the announcement again if it is still unseen.
        if (closed == Closed::escaped && !announcement.dismissible) m_sitsOutOnce = announcement.id;
        // The nested run reads the state afresh and emits checksFinished itself, so an
        // announcement followed by an update gives the signal twice: from the inner run, then from
        // here.
        if (hasContext()) co_await runChecks();
        if (self) emit checksFinished();
        co_return;
    }
    // showOptionalUpdate dereferences latestVersion, so an offer without one must stop here.
    if (state.offeredOptionalUpdate && state.offeredOptionalUpdate->latestVersion) {
        m_dialogShowing = true;
        co_await showOptionalUpdate(*state.offeredOptionalUpdate);
        if (!self) co_return;
        m_dialogShowing = false;
    }
    emit checksFinished();
}

// The announcement is taken by value so that the coroutine frame owns it across suspensions.
// m_model is used untested at the start because runChecks has checked it and nothing has suspended
// since.
QCoro::Task<AppGateHost::Closed> AppGateHost::showAnnouncement(GateAnnouncement announcement) {
    QPointer<AppGateHost> self(this);
    const QString language = m_model->language();
    const QString title = gateTextFor(announcement.title, language);
    const QString body = gateTextFor(announcement.body, language);
    if (isBlankEverywhere(announcement.title) && isBlankEverywhere(announcement.body)) {
        // Nothing to say in any language: counted as seen, never shown.
        m_blankSkipped.insert(announcement.id);
        emit m_model->announcementSeen(announcement.id);
        co_return Closed::notShown;
    }
    if (title.isEmpty() && body.isEmpty()) co_return Closed::notShown;

    const auto [icon, tone] = severityIcon(announcement.severity);
    std::optional<QVariantMap> actionLabel;
    if (announcement.actionUrl) actionLabel = keyText(QStringLiteral("announcement_open_action"));
    std::optional<QVariantMap> dismissLabel;
    if (announcement.dismissible) dismissLabel = keyText(QStringLiteral("announcement_dismiss"));
    const QVariantMap shownTitle = title.isEmpty() ? keyText(QStringLiteral("announcement_default_title")) : plainText(title);

    const auto result = co_await showGateDialog(announcement.dismissible, plainText(body), icon, tone, actionLabel,
                                                dismissLabel, shownTitle);
    if (!self || !m_model) co_return Closed::notShown;
    // A value other than the two constants also counts as escaped.
    Closed closed = Closed::escaped;
    if (result && result->toString() == kAction) closed = Closed::action;
    else if (result && result->toString() == kDismiss) closed = Closed::dismissed;
    // The action button is added only with an actionUrl, which is why it can be dereferenced here.
    if (closed == Closed::action) {
        QPointer<GateModel> model = m_model;
        std::function<bool()> stillShown = [model] { return bool(model); };
        auto opening = m_model->openLinkOrToastFailure(*announcement.actionUrl, std::move(stillShown));
        co_await opening;
        if (!self || !m_model) co_return closed;
    }
    // The report waits until the link attempt is over.
    if (announcement.dismissible) emit m_model->announcementSeen(announcement.id);
    co_return closed;
}

// Needs update.latestVersion to be set. updateSkipped goes out before the link is tried, so the
// outcome of opening it has no influence on the skip.
QCoro::Task<void> AppGateHost::showOptionalUpdate(GateUpdate update) {
    QPointer<AppGateHost> self(this);
    QVariantMap body = keyText(QStringLiteral("optional_update_body"), {{QStringLiteral("version"), *update.latestVersion}});
    const QString notes = gateTextFor(update.releaseNotes, m_model->language());
    if (!notes.isEmpty()) body.insert(QStringLiteral("append"), notes);
    std::optional<QVariantMap> actionLabel;
    if (update.storeUrl && !update.storeUrl->isEmpty()) actionLabel = keyText(QStringLiteral("app_gate_update_action"));
    const auto result = co_await showGateDialog(true, body, QStringLiteral("system_update"), QStringLiteral("primary"),
                                                actionLabel, keyText(QStringLiteral("optional_update_later")),
                                                keyText(QStringLiteral("optional_update_title")));
    if (!self || !m_model) co_return;
    // However it closed, this update is not offered again.
    emit m_model->updateSkipped(update);
    // The button is left out when storeUrl is missing or empty, so this result implies a usable
    // value.
    if (result && result->toString() == kAction) {
        QPointer<GateModel> model = m_model;
        std::function<bool()> stillShown = [model] { return bool(model); };
        auto opening = m_model->openLinkOrToastFailure(*update.storeUrl, std::move(stillShown));
        co_await opening;
    }
}

QCoro::Task<std::optional<QVariant>> AppGateHost::showGateDialog(bool dismissible, QVariantMap body, QString icon,
                                                                 QString iconTone,
                                                                 std::optional<QVariantMap> actionLabel,
                                                                 std::optional<QVariantMap> dismissLabel,
                                                                 QVariantMap title) {
    if (!hasContext() || !m_dialogs) co_return std::nullopt;
    // A non-dismissible announcement without a link passes an empty list and is left to Escape or
    // back.
    std::vector<DialogAction> actions;
    if (dismissLabel) actions.push_back(DialogAction{*dismissLabel, kDismiss, false});
    if (actionLabel) actions.push_back(DialogAction{*actionLabel, kAction, true});
    ModalRequest request = ModalRequest::alert(title, body, actions, dismissible, icon, iconTone);
    co_return co_await m_dialogs->showModal(std::move(request));
}

}  // namespace brevlin
