/*
 * Reads the signed-in user and then the selected source into one state value, published through
 * emitState, which replaces m_state and signals. The load starts in the constructor; a read that
 * fails is logged and leaves its part empty, so the page still leaves the loading state.
 * selectSection may run while the load is waiting. After close() the state stays as it was, though
 * a running load still finishes its reads.
 */
#include "app/identity/settings/DesktopSettingsController.h"

#include <QPointer>

namespace brevlin {

QString settingsSectionLabelKey(DesktopSettingsSection section) {
    switch (section) {
    case DesktopSettingsSection::account: return QStringLiteral("desktop_settings_section_account");
    case DesktopSettingsSection::sources: return QStringLiteral("desktop_settings_section_sources");
    case DesktopSettingsSection::categories: return QStringLiteral("desktop_settings_section_categories");
    case DesktopSettingsSection::appearance: return QStringLiteral("desktop_settings_section_appearance");
    case DesktopSettingsSection::support: return QStringLiteral("support_title");
    case DesktopSettingsSection::about: return QStringLiteral("desktop_settings_section_about");
    }
    // Reached for a value outside the enumeration; without a default label the compiler can warn
    // when a new section has no key.
    return {};
}

std::vector<DesktopSettingsSection> visibleSettingsSections(bool guest, bool supportEnabled) {
    std::vector<DesktopSettingsSection> out;
    // Walks the enumerators by number, so they must run from 0 without gaps and end with about; a
    // section placed after it would not be listed.
    for (int i = 0; i <= int(DesktopSettingsSection::about); ++i) {
        const auto section = DesktopSettingsSection(i);
        if (section == DesktopSettingsSection::support && (guest || !supportEnabled)) continue;
        out.push_back(section);
    }
    return out;
}

DesktopSettingsController::DesktopSettingsController(Deps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)) {
    load();
}

void DesktopSettingsController::emitState(DesktopSettingsState next) {
    if (m_closed || next == m_state) return;
    m_state = std::move(next);
    emit stateChanged();
}

void DesktopSettingsController::selectSection(DesktopSettingsSection section) {
    DesktopSettingsState next = m_state;
    next.section = section;
    emitState(std::move(next));
}

QCoro::Task<void> DesktopSettingsController::load() {
    // The controller can be deleted during an await, so self is tested before a member is touched
    // again.
    QPointer self(this);
    DesktopSettingsState loading = m_state;
    loading.loading = true;
    emitState(std::move(loading));

    std::optional<AuthUser> user;
    if (auto currentUser = m_deps.currentUser) {
        auto got = co_await currentUser->call();
        if (!self) co_return;
        if (got.isSuccess()) {
            // A success holding something other than an AuthUser leaves the user empty and logs
            // nothing.
            if (const auto *found = std::get_if<AuthUser>(&got.value())) user = *found;
        } else {
            m_deps.logger->logError(QStringLiteral("Settings could not read the current user: ") + got.failure().message,
                                    QStringLiteral("DesktopSettingsController"));
        }
    }
    std::optional<IptvAccount> source;
    if (auto activeAccount = m_deps.activeAccount) {
        auto got = co_await activeAccount->call();
        if (!self) co_return;
        if (got.isSuccess()) source = got.value().account;
        else
            m_deps.logger->logError(QStringLiteral("Settings could not read the selected source: ") + got.failure().message,
                                    QStringLiteral("DesktopSettingsController"));
    }
    // Starts from the present m_state, not from the copy made before the awaits, so a section
    // selected meanwhile survives.
    DesktopSettingsState done = m_state;
    done.user = std::move(user);
    done.source = std::move(source);
    done.loading = false;
    emitState(std::move(done));
}

}  // namespace brevlin
