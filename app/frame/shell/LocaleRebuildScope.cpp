/*
 * Joins Qt's text lookup to the program's translations. The installed KeyTranslator reads them
 * afresh on each lookup and keeps no texts of its own. A new locale therefore needs no new
 * translator, just a retranslate() that makes the engine evaluate its bindings again.
 */
#include "app/frame/shell/LocaleRebuildScope.h"

#include <QCoreApplication>

namespace brevlin {

QString KeyTranslator::translate(const char *, const char *sourceText, const char *, int n) const {
    // qsTr(key, "", n) picks the key's counted form.
    const QString key = n < 0 ? QString::fromUtf8(sourceText) : countedKey(*m_translations, QString::fromUtf8(sourceText), n);
    // An unknown key yields nothing, so Qt Quick shows the key itself.
    return m_translations->hasKey(key) ? m_translations->text(key) : QString();
}

LocaleRebuildScope::LocaleRebuildScope(Translations &translations, QQmlEngine &engine, QObject *parent)
    : QObject(parent), m_translations(translations), m_engine(&engine),
      m_translator(std::make_unique<KeyTranslator>(translations)), m_seenLocale(translations.locale()) {
    QCoreApplication::installTranslator(m_translator.get());
    connect(&translations, &Translations::localeChanged, this, &LocaleRebuildScope::localeMaybeChanged);
    // Texts looked up before the translator was installed are fetched again.
    m_engine->retranslate();
}

LocaleRebuildScope::~LocaleRebuildScope() { QCoreApplication::removeTranslator(m_translator.get()); }

void LocaleRebuildScope::localeMaybeChanged() {
    const QString locale = m_translations.locale();
    // A signal that brings the locale already seen causes no retranslation.
    if (locale == m_seenLocale) return;
    m_seenLocale = locale;
    if (m_engine) m_engine->retranslate();
}

}  // namespace brevlin
