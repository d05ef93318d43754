#pragma once
// The preferences file: small values such as "locale", in an INI file in the user's
// configuration folder (QSettings). Not for secrets.

#include "app/core/Localization.h"

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

namespace brevlin {

class PreferencesFile final : public LocaleStore {
public:
    // Default: <config>/Brevlin/brevlin.ini
    explicit PreferencesFile(QString path = {});
    std::optional<QString> readString(const QString &key) const;
    void writeString(const QString &key, const QString &value);
    void remove(const QString &key);

    std::optional<QString> readLocale() const override { return readString(QStringLiteral("locale")); }
    void writeLocale(const QString &locale) override { writeString(QStringLiteral("locale"), locale); }

    QString path() const { return m_settings->fileName(); }

private:
    std::unique_ptr<QSettings> m_settings;
};

}  // namespace brevlin
