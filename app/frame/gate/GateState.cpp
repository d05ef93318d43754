/*
 * Picks backend texts by language, tests them for blankness and builds the version label.
 */
#include "app/frame/gate/GateState.h"

namespace brevlin {

QString gateTextFor(const GateText &text, const QString &language) {
    // "de_DE" becomes "de", so entries are matched by bare language code.
    const QString lang = language.section(QLatin1Char('_'), 0, 0);
    const auto find = [&text](const QString &code) -> std::optional<QString> {
        for (const auto &[c, t] : text)
            if (c == code) return t;
        return std::nullopt;
    };
    if (auto t = find(lang)) return *t;
    if (auto t = find(QStringLiteral("en"))) return *t;
    return text.empty() ? QString() : text.front().second;
}

// Whitespace counts as blank, and a list without entries is blank too, since all_of is true for an
// empty range.
bool isBlankEverywhere(const GateText &text) {
    return std::all_of(text.begin(), text.end(), [](const auto &entry) { return entry.second.trimmed().isEmpty(); });
}

QString appVersionLabel(const QString &version, const std::optional<QString> &build) {
    if (!build || build->isEmpty()) return version;
    return version + QStringLiteral(" (") + *build + QLatin1Char(')');
}

}  // namespace brevlin
