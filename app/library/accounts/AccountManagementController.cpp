/*
 * Runs the account page: it holds the typed fields, hands them to AccountFormController and turns
 * the states that come back into list rows, toasts and navigation. Which account is being edited
 * is kept in the form state, not here, and both the field reading and the choice between save and
 * update depend on it. Removing and selecting share m_busy, so one blocks the other. The tasks can
 * outlive the page, so after a wait they test a QPointer before touching members.
 */
#include "app/library/accounts/AccountManagementController.h"

#include "app/core/FeatureFlags.h"
#include "app/frame/dialogs/DialogFlows.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/shell/DateSkeleton.h"
#include "app/frame/theme/Palettes.h"

#include <QPointer>

namespace brevlin {

AccountManagementController::AccountManagementController(std::shared_ptr<AccountFormController> form, Services services,
                                                         std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router)
    : ScreenController(std::move(logger), std::move(router)),
      m_form(std::move(form)),
      m_services(std::move(services)),
      m_guest(m_services.isGuest && m_services.isGuest()),
      m_accounts(new AccountListModel(m_services.now, m_services.formatDate, this)) {
    connect(m_form.get(), &AccountFormController::stateChanged, this, &AccountManagementController::onFormState);
    // An empty key names no field, so a change to the fields takes the mark off the input last
    // blamed.
    connect(this, &AccountManagementController::fieldsChanged, this, [this] { markInvalid(QString()); });
    if (m_services.panelInfo) {
        connect(m_services.panelInfo.get(), &PanelInfoController::stateChanged, this,
                [this] { m_accounts->setLineInfo(m_services.panelInfo->state().byKey); });
        // The signal tells only of later changes; information already held has to be fetched once
        // here.
        m_accounts->setLineInfo(m_services.panelInfo->state().byKey);
    }
    if (m_services.watchSupportUnread) m_services.watchSupportUnread(this, [this] { emit supportUnreadChanged(); });
    if (m_services.watchFlags) m_services.watchFlags(this, [this] { onFlags(); });
    if (m_services.watchLocale) m_services.watchLocale(this, [this] { m_accounts->refreshLines(); });
}

// The playlist mode goes with its flag; a form in that mode falls back to the separate fields.
void AccountManagementController::onFlags() {
    if (m_mode == AccountInputMode::m3u && !playlistModeAvailable()) {
        // The typed texts are kept; only the way they are read changes.
        m_mode = AccountInputMode::manual;
        emit fieldsChanged();
    }
    emit flagsChanged();
}

// The form is shared and a running save may keep it alive longer than this page; closing it stops
// further states.
AccountManagementController::~AccountManagementController() { m_form->close(); }

void AccountManagementController::onStart() {
    ScreenController::onStart();
    // Not awaited: the list arrives through stateChanged and onFormState. The call after it covers
    // accounts the form already holds.
    m_form->loadAccountList();
    askLineInfo();
}

// The panel-info controller skips fresh and in-flight keys and accounts that are not Xtream.
void AccountManagementController::askLineInfo() {
    if (!m_services.panelInfo) return;
    for (const IptvAccount &account : m_form->state().accounts) m_services.panelInfo->loadPanelInfo(account.credentials);
}

void AccountManagementController::onDispose() {
    m_form->close();
    ScreenController::onDispose();
}

bool AccountManagementController::playlistModeAvailable() const { return featureFlags().m3uModeEnabled; }
bool AccountManagementController::supportAvailable() const { return featureFlags().supportEnabled; }

void AccountManagementController::openSupport() {
    if (isActive()) router().pushNamed(routes::support);
}

void AccountManagementController::setPlaylistMode(bool on) {
    // Asking for the playlist mode while its flag is off gives the separate fields.
    const AccountInputMode mode = on && playlistModeAvailable() ? AccountInputMode::m3u : AccountInputMode::manual;
    if (mode == m_mode) return;
    m_mode = mode;
    emit fieldsChanged();
}

FormFields AccountManagementController::fields() const {
    // Filled by position. The first five members are all strings, so a swapped pair would compile
    // and put a value in the wrong field.
    return FormFields{m_name, m_username, m_password, m_serverUrl, m_playlistUrl, m_mode, m_form->state().editing,
                      featureFlags().stalkerMagEnabled};
}

void AccountManagementController::onFormState() {
    const AccountFormState &state = m_form->state();
    // The rows are replaced before formChanged goes out, so its listeners find the new list.
    m_accounts->setAccounts(state.accounts);
    emit formChanged();
    askLineInfo();
    if (state.kind == AccountFormState::Kind::saved) showMessage(state.messageKey, state.messageArgs, false);
    if (state.kind == AccountFormState::Kind::failed) showMessage(state.messageKey, state.messageArgs, true);
    // Comes last because leaving the page can end this controller's use, and the toast needs it
    // still mounted.
    if (state.kind == AccountFormState::Kind::saved && m_services.closeWhenSaved && isMounted()) router().popIfPossible();
}

void AccountManagementController::showMessage(const QString &key, const QVariantMap &args, bool failure) {
    if (!isMounted() || !m_services.toasts) return;
    Toast toast;
    QVariantMap shown = args;
    // The state carries the expiry as an ISO text; the message gets it as "date" in the reader's
    // format. Without a readable expiry no date is added.
    if (const auto expiry = DateTime::parseIso(args.value(QStringLiteral("expiry")).toString())) {
        const QString date = m_services.formatDate ? m_services.formatDate(*expiry)
                                                   : formatDateSkeleton(*expiry, QStringLiteral("yMMMd"), QLocale().name());
        shown.insert(QStringLiteral("date"), date);
    }
    const auto count = shown.find(QStringLiteral("count"));
    // A count goes through countedText so that the wording can follow the number, for example 1
    // channel against 3 channels.
    toast.message = count == shown.end() ? keyText(key, shown) : countedText(key, count->toLongLong(), shown);
    toast.background = failure ? StatusPalette::defaults().error : StatusPalette::defaults().success;
    m_services.toasts->showToast(std::move(toast));
}

// Clears the typed fields only; the edited account stays in the form state until another state
// replaces it, as cancelEdit does.
void AccountManagementController::resetForm() {
    m_name.clear(), m_username.clear(), m_password.clear(), m_serverUrl.clear(), m_playlistUrl.clear();
    m_mode = AccountInputMode::manual;
    emit fieldsChanged();
}

namespace {

ModalRequest deleteConfirmation(const QString &accountName) {
    QVariantMap args;
    args.insert(QStringLiteral("accountName"), accountName);
    std::vector<DialogAction> actions;
    actions.push_back(DialogAction{keyText(QStringLiteral("button_cancel")), false});
    actions.push_back(DialogAction{keyText(QStringLiteral("button_delete")), true, true});
    return ModalRequest::alert(keyText(QStringLiteral("dialog_delete_account_title")),
                               keyText(QStringLiteral("dialog_delete_account_description"), args), std::move(actions));
}

}  // namespace

// Returns a copy, so a task can keep the account over a wait while the list is reloaded. A row
// outside the list gives none.
std::optional<IptvAccount> AccountManagementController::accountAt(int row) const {
    const auto &list = m_accounts->accounts();
    if (row < 0 || row >= int(list.size())) return std::nullopt;
    return list[size_t(row)];
}

QCoro::Task<void> AccountManagementController::saveTask() {
    QPointer self(this);
    const FormOutcome outcome = collectFormInput(fields());
    // A refused form never reaches the form controller; the toast names the reason and the mark
    // shows the input.
    if (outcome.errorKey) {
        showMessage(*outcome.errorKey, {}, true);
        markInvalid(*outcome.errorKey);
        co_return;
    }
    const auto editing = m_form->state().editing;
    if (editing) {
        const QString id = editing->id;
        co_await m_form->update(id, *outcome.input);
    } else {
        co_await m_form->save(*outcome.input);
    }
    // The page may be gone after the wait, so self is tested before m_form. After a failure the
    // fields keep their text for another try.
    if (self && m_form->state().kind == AccountFormState::Kind::saved) resetForm();
}

// The toast goes after a few seconds; the input it blames stays marked until it is changed.
void AccountManagementController::markInvalid(const QString &errorKey) {
    QString field;
    if (errorKey.startsWith(QLatin1String("validation_m3u_")))
        field = m_form->state().editing ? QStringLiteral("serverUrl") : QStringLiteral("playlistUrl");
    else if (errorKey.startsWith(QLatin1String("validation_server_url_")))
        field = QStringLiteral("serverUrl");
    else if (errorKey == QLatin1String("validation_username_required"))
        field = QStringLiteral("username");
    else if (errorKey == QLatin1String("validation_password_required"))
        field = QStringLiteral("password");
    // A key that blames no input clears the mark instead of leaving an old one behind.
    const QString key = field.isEmpty() ? QString() : errorKey;
    if (field == m_invalidField && key == m_invalidKey) return;
    m_invalidField = field;
    m_invalidKey = key;
    emit invalidChanged();
}

void AccountManagementController::startEdit(int row) {
    const auto account = accountAt(row);
    if (!account) return;
    // Playlists are edited in the separate fields as well, with their URL in serverUrl.
    m_mode = AccountInputMode::manual;
    m_name = account->name;
    m_username = account->credentials.username;
    m_password = account->credentials.password;
    m_serverUrl = account->credentials.serverUrl;
    m_playlistUrl.clear();
    emit fieldsChanged();
    // Puts the account into the form state, which makes fields() pass it on and saveTask call
    // update instead of save.
    m_form->emitState(AccountFormState::ready(m_form->state().accounts, false, account));
}

void AccountManagementController::cancelEdit() {
    resetForm();
    // Takes the edited account out of the form state; otherwise the next save would still update
    // it.
    m_form->emitState(AccountFormState::ready(m_form->state().accounts, false, std::nullopt));
}

QCoro::Task<void> AccountManagementController::removeTask(int row) {
    const auto account = accountAt(row);
    if (!account || m_busy) co_return;
    QPointer self(this);
    // Set before the dialog opens, so a second removal or a selection is ignored while the
    // question is on screen.
    m_busy = true;
    bool confirmed = false;
    if (isActive() && m_services.dialogs) {
        const ModalRequest request = deleteConfirmation(account->name);
        const auto answer = co_await m_services.dialogs->showModal(request);
        // No answer counts as a refusal, and so does a page that is inactive or has no dialogs.
        confirmed = answer && answer->toBool();
    }
    if (!self) co_return;
    if (confirmed) {
        const QString id = account->id;
        co_await m_form->deleteAccountById(id);
    }
    if (self) m_busy = false;
}

QCoro::Task<void> AccountManagementController::selectTask(int row) {
    const auto account = accountAt(row);
    if (!account || m_busy || !isActive()) co_return;
    QPointer self(this);
    m_busy = true;
    const IptvAccount chosen = *account;
    const bool selected = co_await m_form->selectAccount(chosen);
    if (!self) co_return;
    m_busy = false;
    // When the selection fails the page stays, with m_busy already released for another try.
    if (selected && isMounted()) co_await router().replaceAll(routes::home);
}

QCoro::Task<void> AccountManagementController::openAddAccountTask() {
    if (!isActive()) co_return;
    QPointer self(this);
    resetForm();
    co_await router().pushNamed(routes::addAccount);
    // Accounts may have been added while the push was awaited, so the list is loaded again.
    if (self && isMounted()) m_form->loadAccountList();
}

void AccountManagementController::back() {
    if (isActive()) router().popIfPossible();
}

void AccountManagementController::signOut() {
    // A guest goes straight to the login page, without a question and without calling the signOut
    // service.
    if (m_guest) {
        if (isActive()) router().replaceAll(routes::login);
        return;
    }
    if (m_services.signOut) confirmLogout(QPointer<DialogPresenter>(m_services.dialogs.get()), m_services.signOut);
}

}  // namespace brevlin
