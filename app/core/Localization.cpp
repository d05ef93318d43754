/*
 * Picks the interface language and turns keys into text. Translations keeps two JSON tables, the
 * current locale's and the en_US fallback, and each lookup tries them in that order. start and
 * changeLocale replace the current table, set the default QLocale, raise the revision and only
 * then emit localeChanged, so listeners already read the new state. The free functions hold the
 * rules for choosing a locale, counting and filling placeholders.
 */
#include "app/core/Localization.h"

#include <QFile>

namespace brevlin {

const std::array<LanguageOption, 6> &languageTable() {
    static const std::array<LanguageOption, 6> table = {{
        {"tr_TR", QString::fromUtf8("Türkçe"), "language_tr"},
        {"en_US", "English", "language_en"},
        {"de_DE", "Deutsch", "language_de"},
        {"es_ES", QString::fromUtf8("Español"), "language_es"},
        {"fr_FR", QString::fromUtf8("Français"), "language_fr"},
        {"it_IT", "Italiano", "language_it"},
    }};
    return table;
}

bool isSupportedLocale(const QString &locale) {
    for (const auto &l : languageTable())
        if (l.locale == locale) return true;
    return false;
}

QString chooseStartLocale(const std::optional<QString> &saved, const QString &deviceLocale) {
    // A saved locale outside the table is ignored, not an error; the device's locale then decides.
    if (saved && isSupportedLocale(*saved)) return *saved;
    QString device = deviceLocale;
    device.replace('-', '_');
    if (isSupportedLocale(device)) return device;
    // Only the language part counts now: "de-AT" became "de_AT", is not in the table, and its "de"
    // finds "de_DE". "pt_BR" finds nothing and ends at en_US.
    const QString language = device.section('_', 0, 0).toLower();
    for (const auto &l : languageTable())
        if (l.locale.section('_', 0, 0) == language) return l.locale;
    return kFallbackLocale;
}

bool takesSingular(const QString &locale, int count) {
    if (locale.startsWith(QLatin1String("fr"))) return count == 0 || count == 1;
    return count == 1;
}

QString countedKey(const Translations &translations, const QString &key, int count) {
    const QString one = key + QStringLiteral("_one");
    // The singular form is used only if a table has it; otherwise the general key serves a count
    // of 1 too.
    return takesSingular(translations.locale(), count) && translations.hasKey(one) ? one : key;
}

QString fillPlaceholders(const QString &text, const std::unordered_map<QString, QString> &args) {
    if (args.empty() || !text.contains('{')) return text;
    QString out;
    out.reserve(text.size());
    // Everything before i is already in out. One pass from left to right: inserted values are not
    // searched again, so an argument containing "{x}" appears as it is.
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf('{', i);
        if (open < 0) break;
        const qsizetype close = text.indexOf('}', open + 1);
        // An opening brace without a closing one ends the search; the text from i on, brace
        // included, is copied after the loop.
        if (close < 0) break;
        out += QStringView(text).mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        auto it = args.find(name);
        out += it != args.end() ? it->second : text.mid(open, close - open + 1);
        i = close + 1;
    }
    out += QStringView(text).mid(i);
    return out;
}

Translations::Translations(QString translationsDir, std::shared_ptr<LocaleStore> store, QObject *parent)
    : QObject(parent), m_dir(std::move(translationsDir)), m_store(std::move(store)) {
    // Loaded once and kept for the object's life. The copy in m_current lets lookups work before
    // start is called.
    m_fallback = load(kFallbackLocale);
    m_current = m_fallback;
}

Json Translations::load(const QString &locale) const {
    QFile f(m_dir + '/' + locale + QStringLiteral(".json"));
    // A file that is missing, does not parse or is no JSON object gives an empty table, so every
    // lookup falls through to the fallback.
    if (!f.open(QIODevice::ReadOnly)) return Json::object();
    auto json = parseJson(f.readAll());
    return json && json->is_object() ? *json : Json::object();
}

void Translations::start(const QString &deviceLocale) {
    const std::optional<QString> saved = m_store ? m_store->readLocale() : std::nullopt;
    m_locale = chooseStartLocale(saved, deviceLocale);
    m_current = m_locale == kFallbackLocale ? m_fallback : load(m_locale);
    QLocale::setDefault(QLocale(m_locale));
    ++m_revision;
    emit localeChanged();
}

void Translations::changeLocale(const QString &locale) {
    if (!isSupportedLocale(locale)) return;
    // Stored before the comparison below, so choosing the locale already in use still saves it; a
    // language taken from the device thereby becomes a saved choice.
    if (m_store) m_store->writeLocale(locale);
    if (locale == m_locale) return;
    m_locale = locale;
    m_current = m_locale == kFallbackLocale ? m_fallback : load(m_locale);
    QLocale::setDefault(QLocale(m_locale));
    ++m_revision;
    emit localeChanged();
}

bool Translations::hasKey(const QString &key) const {
    const std::string k = key.toStdString();
    return m_current.contains(k) || m_fallback.contains(k);
}

QString Translations::text(const QString &key, const std::unordered_map<QString, QString> &args) const {
    const std::string k = key.toStdString();
    for (const Json *table : {&m_current, &m_fallback}) {
        auto it = table->find(k);
        // A value that is not a string is passed over like a missing key, and the next table is
        // tried.
        if (it != table->end() && it->is_string()) return fillPlaceholders(QString::fromStdString(it->get<std::string>()), args);
    }
    return key;
}

QString Translations::tr(const QString &key, const QVariantMap &args) const {
    std::unordered_map<QString, QString> named;
    // Values of any QVariant type are turned into strings here, since placeholders take text only.
    for (auto it = args.begin(); it != args.end(); ++it) named.emplace(it.key(), it.value().toString());
    return text(key, named);
}

void initDateFormats() {
    for (const auto &l : languageTable()) (void)QLocale(l.locale).dateFormat(QLocale::ShortFormat);
}

}  // namespace brevlin
