#pragma once
// Keeps every translated text of the QML screens current. Screens write their texts as
// qsTr("<key>"); the scope installs a translator that answers each key from the current
// translation file, and when the locale changes (a locale had been seen before and differs) it
// has the QML engine look every such text up again, so pages that do not themselves depend on
// the locale are re-translated too. The first locale is only recorded.
//
// Threads: UI thread. Lifetime: the scope must not outlive the Translations or the engine; it
// removes its translator when it goes.

#include "app/core/Localization.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTranslator>
#include <memory>

namespace brevlin {

class KeyTranslator : public QTranslator {
public:
    explicit KeyTranslator(const Translations &translations) : m_translations(&translations) {}
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    const Translations *m_translations;
};

class LocaleRebuildScope : public QObject {
    Q_OBJECT
public:
    LocaleRebuildScope(Translations &translations, QQmlEngine &engine, QObject *parent = nullptr);
    ~LocaleRebuildScope() override;

private:
    void localeMaybeChanged();

    Translations &m_translations;
    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<KeyTranslator> m_translator;
    QString m_seenLocale;
};

}  // namespace brevlin
