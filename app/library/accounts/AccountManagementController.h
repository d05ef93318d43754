#pragma once
// The page controller of "account-management" and "add-account": the form's five text inputs and
// input mode, the saved accounts, and the page's actions (save, edit, cancel, delete after a
// confirmation, select, add on a page of its own, sign out). Delete and select are guarded by a
// busy flag so a second click while one runs does nothing. What a click started finishes while
// the page is mounted, also in a minimised window: its outcome toast, the way home after a
// selection, the add-account page closing itself once its save went through.
#include "app/frame/dialogs/DialogPresenter.h"
#include "app/frame/dialogs/ToastHost.h"
#include "app/frame/router/ScreenController.h"
#include "app/library/accounts/AccountFormController.h"
#include "app/library/accounts/AccountListModel.h"
#include "app/library/accounts/PanelInfoController.h"

namespace brevlin {

class AccountManagementController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(brevlin::AccountListModel *accounts READ accounts CONSTANT)
    Q_PROPERTY(FormKind formKind READ formKind NOTIFY formChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY formChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY formChanged)
    // A playlist being edited has only its address: no username or password fields.
    Q_PROPERTY(bool editingPlaylist READ editingPlaylist NOTIFY formChanged)
    Q_PROPERTY(bool playlistMode READ playlistMode WRITE setPlaylistMode NOTIFY fieldsChanged)
    Q_PROPERTY(bool playlistModeAvailable READ playlistModeAvailable NOTIFY flagsChanged)
    Q_PROPERTY(bool supportAvailable READ supportAvailable NOTIFY flagsChanged)
    // A guest has no session to end: the top bar offers signing in instead of signing out.
    Q_PROPERTY(bool guest READ guest CONSTANT)
    // At least one support ticket has a reply the user has not read.
    Q_PROPERTY(bool supportUnread READ supportUnread NOTIFY supportUnreadChanged)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY fieldsChanged)
    Q_PROPERTY(QString username MEMBER m_username NOTIFY fieldsChanged)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY fieldsChanged)
    Q_PROPERTY(QString serverUrl MEMBER m_serverUrl NOTIFY fieldsChanged)
    Q_PROPERTY(QString playlistUrl MEMBER m_playlistUrl NOTIFY fieldsChanged)
    // The input the last refused save blamed ("serverUrl", "username", "password", "playlistUrl";
    // empty: none) and the key of why; cleared as soon as any input changes.
    Q_PROPERTY(QString invalidField READ invalidField NOTIFY invalidChanged)
    Q_PROPERTY(QString invalidKey READ invalidKey NOTIFY invalidChanged)

public:
    enum class FormKind { initial, loading, ready, saved, failed };
    Q_ENUM(FormKind)

    struct Services {
        std::shared_ptr<ToastHost> toasts;
        std::shared_ptr<DialogPresenter> dialogs;
        std::function<void()> signOut;
        // Whether the guest session is on; read once, when the page is made.
        std::function<bool()> isGuest;
        // Line information of the Xtream accounts shown; none leaves the tiles without info lines.
        std::shared_ptr<PanelInfoController> panelInfo;
        std::function<DateTime()> now = &DateTime::now;
        AccountListModel::DateFormatter formatDate;  // empty: "yMMMd" in the default locale
        // The support inbox's unread state and a way to hear of its changes (called with this
        // controller as the context); none shows no badge.
        std::function<bool()> supportUnread;
        std::function<void(QObject *context, std::function<void()> changed)> watchSupportUnread;
        // Ways to hear of a new remote configuration (the flags) and of a language switch (the
        // dates of the info lines), each called with this controller as the context; none: never.
        std::function<void(QObject *context, std::function<void()> changed)> watchFlags;
        std::function<void(QObject *context, std::function<void()> changed)> watchLocale;
        // The add-account page: leaves as soon as a save went through.
        bool closeWhenSaved = false;
    };

    AccountManagementController(std::shared_ptr<AccountFormController> form, Services services,
                                std::shared_ptr<const AppLogger> logger, std::shared_ptr<AppRouter> router);
    ~AccountManagementController() override;

    void onStart() override;
    void onDispose() override;

    AccountListModel *accounts() const { return m_accounts; }
    FormKind formKind() const { return FormKind(int(m_form->state().kind)); }
    bool busy() const { return m_form->state().isBusy(); }
    bool editing() const { return m_form->state().editing.has_value(); }
    bool editingPlaylist() const {
        const auto &e = m_form->state().editing;
        return e && e->credentials.sourceType == AccountSourceType::m3u;
    }
    bool playlistMode() const { return m_mode == AccountInputMode::m3u; }
    QString invalidField() const { return m_invalidField; }
    QString invalidKey() const { return m_invalidKey; }
    void setPlaylistMode(bool on);
    bool playlistModeAvailable() const;
    bool supportAvailable() const;
    bool supportUnread() const { return m_services.supportUnread && m_services.supportUnread(); }
    AccountFormController &form() const { return *m_form; }

    // The form's inputs as the rules read them.
    FormFields fields() const;

    Q_INVOKABLE void save() { saveTask(); }
    Q_INVOKABLE void startEdit(int row);
    Q_INVOKABLE void cancelEdit();
    Q_INVOKABLE void removeAccount(int row) { removeTask(row); }
    Q_INVOKABLE void selectAccount(int row) { selectTask(row); }
    // Signed in: the sign-out confirmation. A guest: the login page replaces every route.
    Q_INVOKABLE void signOut();
    bool guest() const { return m_guest; }
    Q_INVOKABLE void openSupport();
    // Narrow layout: the add-account page, then the list again with what it added.
    Q_INVOKABLE void openAddAccount() { openAddAccountTask(); }
    // The add-account page's back control.
    Q_INVOKABLE void back();

    QCoro::Task<void> saveTask();
    QCoro::Task<void> removeTask(int row);
    QCoro::Task<void> selectTask(int row);
    QCoro::Task<void> openAddAccountTask();
    void resetForm();

signals:
    void formChanged();
    void fieldsChanged();
    void invalidChanged();
    void supportUnreadChanged();
    void flagsChanged();

private:
    void onFormState();
    void onFlags();
    void askLineInfo();
    void showMessage(const QString &key, const QVariantMap &args, bool failure);
    void markInvalid(const QString &errorKey);
    std::optional<IptvAccount> accountAt(int row) const;

    std::shared_ptr<AccountFormController> m_form;
    Services m_services;
    bool m_guest = false;
    AccountListModel *m_accounts;
    AccountInputMode m_mode = AccountInputMode::manual;
    QString m_name, m_username, m_password, m_serverUrl, m_playlistUrl;
    QString m_invalidField, m_invalidKey;
    bool m_busy = false;
};

}  // namespace brevlin
