#include "app/frame/shell/Texts.h"

#include "app/frame/Localization.h"

namespace brevlin {

QString Texts::fill(const QString &text, const QVariantMap &args) const {
    std::unordered_map<QString, QString> named;
    for (auto it = args.begin(); it != args.end(); ++it) named.emplace(it.key(), it.value().toString());
    return fillPlaceholders(text, named);
}

QString Texts::show(const QVariantMap &text, const QString &translated) const {
    if (text.value(QStringLiteral("key")).toString().isEmpty()) return text.value(QStringLiteral("text")).toString();
    return fill(translated, text.value(QStringLiteral("args")).toMap());
}

}  // namespace brevlin
