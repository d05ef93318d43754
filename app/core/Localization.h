#pragma once
// The six languages, the translation files and the current locale.
//
// Every visible text is a key looked up in assets/translations/<locale>.json of the current
// locale, falling back to en_US for a key the file lacks and to the key itself when no file has
// it. Texts take named placeholders written "{name}". The chosen locale is stored under "locale"
// in the preferences file as "<language>_<country>". The current locale is also the process's
// default QLocale, so numbers and dates on screen follow the interface language, not the system.

#include "app/core/Json.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <array>
#include <functional>
#include <optional>
#include <unordered_map>

namespace brevlin {

struct LanguageOption {
    QString locale;      // "tr_TR"
    QString nativeName;  // shown unchanged in every language
    QString labelKey;    // "language_tr"
    bool operator==(const LanguageOption &) const = default;
};

const std::array<LanguageOption, 6> &languageTable();
inline const QString kFallbackLocale = QStringLiteral("en_US");
bool isSupportedLocale(const QString &locale);

// The choice at start: the saved value when it is one of the six; else the device's locale when
// its language is one of the six (exact match first); else en_US.
QString chooseStartLocale(const std::optional<QString> &saved, const QString &deviceLocale);

// Where the chosen locale is kept ("locale" in the preferences file).
class LocaleStore {
public:
    virtual ~LocaleStore() = default;
    virtual std::optional<QString> readLocale() const = 0;
    virtual void writeLocale(const QString &locale) = 0;
};

class Translations : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    Q_PROPERTY(int revision READ revision NOTIFY localeChanged)

public:
    Translations(QString translationsDir, std::shared_ptr<LocaleStore> store, QObject *parent = nullptr);

    // Localisation start: reads the saved choice and the device locale and loads the chosen file.
    void start(const QString &deviceLocale = QLocale::system().name());
    // Switches, stores the choice and reloads; screens rebind through localeChanged.
    void changeLocale(const QString &locale);

    QString locale() const { return m_locale; }
    int revision() const { return m_revision; }

    QString text(const QString &key, const std::unordered_map<QString, QString> &args = {}) const;
    Q_INVOKABLE QString tr(const QString &key, const QVariantMap &args = {}) const;
    bool hasKey(const QString &key) const;

signals:
    void localeChanged();

private:
    Json load(const QString &locale) const;

    QString m_dir;
    std::shared_ptr<LocaleStore> m_store;
    QString m_locale = kFallbackLocale;
    Json m_current = Json::object();
    Json m_fallback = Json::object();
    int m_revision = 0;
};

// Counted texts: a key has its general form and may have a "<key>_one" form, which the locale
// takes for the counts its grammar writes in the singular (1 everywhere; 0 too in French).
bool takesSingular(const QString &locale, int count);
QString countedKey(const Translations &translations, const QString &key, int count);

// Replaces "{name}" placeholders with the named arguments; unknown placeholders stay.
QString fillPlaceholders(const QString &text, const std::unordered_map<QString, QString> &args);

// Loads the date-format data of the six locales (Qt keeps them built in; this warms them).
void initDateFormats();

}  // namespace brevlin
