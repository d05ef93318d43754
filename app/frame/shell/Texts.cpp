#include "app/frame/shell/Texts.h"

#include "app/frame/Localization.h"

namespace brevlin {

QString Texts::fill(const QString &text, const QVariantMap &args) const {
    std::unordered_map<QString, QString> named;
    for (auto it = args.begin(); it != args.end(); ++it) named.emplace(it.key(), it.value().toString());
    return fillPlaceholders(text, named);
}

}  // namespace brevlin
