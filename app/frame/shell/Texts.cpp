#include "app/frame/shell/Texts.h"

#include "app/core/Localization.h"

namespace brevlin {

QString Texts::fill(const QString &text, const QVariantMap &args) const {
    std::unordered_map<QString, QString> named;
    for (auto it = args.begin(); it != args.end(); ++it) named.emplace(it.key(), it.value().toString());
    return fillPlaceholders(text, named);
}

QString Texts::show(const QVariantMap &text, const QString &translated) const {
    if (text.value(QStringLiteral("key")).toString().isEmpty()) return text.value(QStringLiteral("text")).toString();
    QString shown = fill(translated, text.value(QStringLiteral("args")).toMap());
    // Outside text after a key's text, an empty line apart (release notes after a message).
    const QString append = text.value(QStringLiteral("append")).toString();
    if (!append.isEmpty()) shown += QStringLiteral("\n\n") + append;
    return shown;
}

}  // namespace brevlin
