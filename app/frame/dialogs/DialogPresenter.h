#pragma once
// Modal dialogs and toasts: every dialog of the program opens through the DialogPresenter, over
// one light barrier, and every toast through the ToastHost, where a new toast replaces the one on
// screen.
//
// A modal request names the QML dialog to show (the standard AlertDialog unless told otherwise)
// and its properties; texts are either localisation keys ({"key": ..., "args": {...}}) or outside
// text ({"text": ...}), which the dialog shows as plain text. The DialogLayer of the window shows
// the open requests, top last: the scrim at 15 % under the top one, a tap on it closes a
// dismissible dialog with no result, and Escape or the back key close the top dialog, whichever
// it is, so no dialog can trap the user.
//
// Threads: UI thread. Lifetime: a process-wide service; awaiting callers are resumed with no
// result when the presenter goes.

#include "app/core/Async.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>
#include <optional>
#include <vector>

namespace brevlin {

// A text a dialog shows: a key to translate (with named arguments) or outside text as it is.
QVariantMap keyText(const QString &key, const QVariantMap &args = {});
// A counted text: the key's singular form ("<key>_one") where the language writes `count` in the
// singular, the key itself otherwise (see countedKey).
QVariantMap countedText(const QString &key, qint64 count, const QVariantMap &args = {});
QVariantMap plainText(const QString &text);

struct DialogAction {
    QVariantMap label;
    QVariant value;        // what the dialog is closed with
    bool primary = false;  // filled, else a text button
};

struct ModalRequest {
    QUrl source;  // empty: the standard AlertDialog
    QVariantMap properties;
    bool barrierDismissible = true;

    // An alert: an optional icon in a tone ("primary", "warning" or "error"), the title, the
    // body and a row of buttons.
    static ModalRequest alert(QVariantMap title, QVariantMap body, std::vector<DialogAction> actions,
                              bool barrierDismissible = true, QString icon = {}, QString iconTone = {});
};

class DialogPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the process's DialogPresenter is handed to the root")
    // Each entry: {"id", "source", "properties", "barrierDismissible"}, the top dialog last.
    Q_PROPERTY(QVariantList dialogs READ dialogs NOTIFY dialogsChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY dialogsChanged)

public:
    static inline const QUrl kAlertDialog{QStringLiteral("qrc:/qt/qml/Brevlin/Frame/dialogs/qml/AlertDialog.qml")};

    explicit DialogPresenter(QObject *parent = nullptr);
    ~DialogPresenter() override;

    // Shows the dialog and completes with the value it is closed with, none when it is dismissed.
    QCoro::Task<std::optional<QVariant>> showModal(ModalRequest request);

    QVariantList dialogs() const;
    bool isOpen() const { return !m_open.empty(); }
    int openCount() const { return int(m_open.size()); }

    // From the dialog's buttons.
    Q_INVOKABLE void close(int id, const QVariant &value);
    // A tap on the barrier: closes the top dialog with no result when it is dismissible.
    Q_INVOKABLE void barrierTapped();
    // Escape or back: closes the top dialog with no result; false when none is open.
    Q_INVOKABLE bool back();

signals:
    void dialogsChanged();

private:
    struct Open {
        int id;
        ModalRequest request;
        std::shared_ptr<std::optional<QVariant>> result;
        Completion closed;
    };
    void finish(int id, std::optional<QVariant> value);

    std::vector<Open> m_open;
    int m_nextId = 0;
};

}  // namespace brevlin
