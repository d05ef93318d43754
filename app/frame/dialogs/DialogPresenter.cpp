/*
 * Keeps a stack of open modal dialogs and suspends each showModal() caller until its dialog is
 * finished. The stack is exposed as plain maps; answers arrive by id, while barrier taps and the
 * back action apply to the top entry, and all of them end in finish(). Result and completion are
 * shared with the waiting coroutine, so an entry can be removed before its caller resumes.
 */
#include "app/frame/dialogs/DialogPresenter.h"

namespace brevlin {

QVariantMap keyText(const QString &key, const QVariantMap &args) {
    return {{QStringLiteral("key"), key}, {QStringLiteral("args"), args}};
}

QVariantMap countedText(const QString &key, qint64 count, const QVariantMap &args) {
    QVariantMap text = keyText(key, args);
    // The count sits beside "args", not inside it.
    text.insert(QStringLiteral("count"), count);
    return text;
}

QVariantMap plainText(const QString &text) { return {{QStringLiteral("text"), text}}; }

ModalRequest ModalRequest::alert(QVariantMap title, QVariantMap body, std::vector<DialogAction> actions,
                                 bool barrierDismissible, QString icon, QString iconTone) {
    QVariantList list;
    for (const DialogAction &a : actions)
        list.push_back(QVariantMap{{QStringLiteral("label"), a.label},
                                   {QStringLiteral("value"), a.value},
                                   {QStringLiteral("primary"), a.primary}});
    ModalRequest r;
    r.barrierDismissible = barrierDismissible;
    r.properties = {{QStringLiteral("title"), title},
                    {QStringLiteral("body"), body},
                    {QStringLiteral("actions"), list},
                    {QStringLiteral("icon"), icon}};
    // Unlike "icon", which is present even when empty, this key is left out when no tone is given.
    if (!iconTone.isEmpty()) r.properties.insert(QStringLiteral("iconTone"), iconTone);
    return r;
}

DialogPresenter::DialogPresenter(QObject *parent) : QObject(parent) {}

DialogPresenter::~DialogPresenter() {
    // Releases callers still waiting; they resume with an empty result, as after a dismissal.
    for (Open &open : m_open) open.closed.complete();
}

QCoro::Task<std::optional<QVariant>> DialogPresenter::showModal(ModalRequest request) {
    if (request.source.isEmpty()) request.source = kAlertDialog;
    Open open{++m_nextId, std::move(request), std::make_shared<std::optional<QVariant>>(), Completion()};
    // Taken before the entry is moved into the list; after the wait the entry itself is gone.
    auto result = open.result;
    Completion closed = open.closed;
    m_open.push_back(std::move(open));
    emit dialogsChanged();
    co_await closed;
    co_return *result;
}

QVariantList DialogPresenter::dialogs() const {
    QVariantList list;
    for (const Open &open : m_open)
        list.push_back(QVariantMap{{QStringLiteral("id"), open.id},
                                   {QStringLiteral("source"), open.request.source},
                                   {QStringLiteral("properties"), open.request.properties},
                                   {QStringLiteral("barrierDismissible"), open.request.barrierDismissible}});
    return list;
}

void DialogPresenter::finish(int id, std::optional<QVariant> value) {
    auto it = std::find_if(m_open.begin(), m_open.end(), [id](const Open &o) { return o.id == id; });
    // An id that is no longer open is ignored, so a second answer to the same dialog has no
    // effect.
    if (it == m_open.end()) return;
    *it->result = std::move(value);
    // Copied out because erasing destroys the entry. Completing comes last, so a resumed caller
    // that opens another dialog finds the list already updated and no iterator in use.
    Completion closed = it->closed;
    m_open.erase(it);
    emit dialogsChanged();
    closed.complete();
}

void DialogPresenter::close(int id, const QVariant &value) {
    // An invalid or null value counts as a dismissal, but false is kept as a real answer.
    finish(id, value.isValid() && !value.isNull() ? std::optional(value) : std::nullopt);
}

void DialogPresenter::barrierTapped() {
    // Only the top dialog is considered; if it is not dismissible, the tap does nothing, even with
    // dismissible ones below.
    if (!m_open.empty() && m_open.back().request.barrierDismissible) finish(m_open.back().id, std::nullopt);
}

bool DialogPresenter::back() {
    if (m_open.empty()) return false;
    // Closes the top dialog even when its barrier is not dismissible; true tells the caller that
    // the back action was used up here.
    finish(m_open.back().id, std::nullopt);
    return true;
}

}  // namespace brevlin
