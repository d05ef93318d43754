#include "app/identity/screens/GuestMigrationFlow.h"

namespace brevlin {

namespace {
// The dialog's answer; a type of this file alone, apart from the identity enums' GuestDataChoice.
enum class PickedChoice { keep, discard, move };

PickedChoice choiceOf(const std::optional<QVariant> &value) {
    const QString v = value ? value->toString() : QString();
    if (v == QLatin1String("discard")) return PickedChoice::discard;
    if (v == QLatin1String("move")) return PickedChoice::move;
    return PickedChoice::keep;  // also a dialog closed without a choice
}

// Made outside the coroutine: GCC 12 reports the temporaries of one arm of a conditional in a
// coroutine as possibly unset when they are destroyed.
ModalRequest outcomeDialog(bool complete, qlonglong count) {
    if (complete)
        return ModalRequest::alert(keyText(QStringLiteral("guest_migration_complete")),
                                   countedText(QStringLiteral("guest_migration_complete_description"), count,
                                               {{QStringLiteral("count"), count}}),
                                   {{keyText(QStringLiteral("button_ok")), true, true}});
    return ModalRequest::alert(keyText(QStringLiteral("guest_migration_partial")),
                               keyText(QStringLiteral("guest_migration_partial_description")),
                               {{keyText(QStringLiteral("button_ok")), true, true}});
}
}  // namespace

void GuestMigrationFlow::setInProgress(bool on) {
    m_inProgress = on;
    if (m_deps.setInProgress) m_deps.setInProgress(on);
}

QCoro::Task<void> GuestMigrationFlow::run(std::function<bool()> screenAlive) {
    setInProgress(true);
    try {
        co_await carryOut(std::move(screenAlive));
    } catch (...) {
        setInProgress(false);
        throw;
    }
    setInProgress(false);
}

QCoro::Task<void> GuestMigrationFlow::carryOut(std::function<bool()> screenAlive) {
    auto deps = m_deps;
    ModalRequest ask;
    ask.source = kChoiceDialog;
    ask.barrierDismissible = false;
    const auto picked = co_await deps.dialogs->showModal(std::move(ask));
    if (!screenAlive()) co_return;
    switch (choiceOf(picked)) {
    case PickedChoice::keep: co_return;
    case PickedChoice::discard: {
        const auto r = co_await deps.discard->call();
        if (!r.isSuccess() && screenAlive() && deps.toasts)
            deps.toasts->showToast(buildToast(keyText(QStringLiteral("guest_migration_discard_failed"))));
        co_return;
    }
    case PickedChoice::move: break;
    }
    ModalRequest progress;
    progress.source = kProgressDialog;
    progress.barrierDismissible = false;
    const int before = deps.dialogs->openCount();
    deps.dialogs->showModal(std::move(progress));  // closed below, not awaited
    const bool progressShown = deps.dialogs->openCount() > before;
    const auto r = co_await deps.migrate->call();
    // The progress dialog goes whether or not the screen is still there.
    if (progressShown) deps.dialogs->back();
    if (!screenAlive()) co_return;
    const bool complete = r.isSuccess() && r.value().complete();
    const qlonglong count = r.isSuccess() ? r.value().migratedSources : 0;
    ModalRequest result = outcomeDialog(complete, count);
    (void)co_await deps.dialogs->showModal(std::move(result));
}

}  // namespace brevlin
