#include "app/frame/shell/Texts.h"

#include "app/core/Localization.h"

#include <QCoreApplication>
#include <QLocale>

namespace brevlin {

QString Texts::fill(const QString &text, const QVariantMap &args) const {
    std::unordered_map<QString, QString> named;
    // Numbers are counts: written with the interface language's digit grouping.
    const QLocale locale;
    for (auto it = args.begin(); it != args.end(); ++it) {
        const QVariant &v = it.value();
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: named.emplace(it.key(), locale.toString(v.toLongLong())); break;
        case QMetaType::Double:
            // QML hands whole numbers over as doubles.
            if (v.toDouble() == double(qint64(v.toDouble()))) {
                named.emplace(it.key(), locale.toString(qint64(v.toDouble())));
                break;
            }
            named.emplace(it.key(), locale.toString(v.toDouble()));
            break;
        default: named.emplace(it.key(), v.toString());
        }
    }
    return fillPlaceholders(text, named);
}

QString Texts::show(const QVariantMap &text, const QString &translated) const {
    const QString key = text.value(QStringLiteral("key")).toString();
    if (key.isEmpty()) return text.value(QStringLiteral("text")).toString();
    QString form = translated;
    if (text.contains(QStringLiteral("count"))) {
        // The installed key translator picks the counted form of the key.
        const QString counted = QCoreApplication::translate(nullptr, key.toUtf8().constData(), nullptr,
                                                            int(text.value(QStringLiteral("count")).toLongLong()));
        if (!counted.isEmpty() && counted != key) form = counted;
    }
    QString shown = fill(form, text.value(QStringLiteral("args")).toMap());
    // Outside text after a key's text, an empty line apart (release notes after a message).
    const QString append = text.value(QStringLiteral("append")).toString();
    if (!append.isEmpty()) shown += QStringLiteral("\n\n") + append;
    return shown;
}

}  // namespace brevlin
