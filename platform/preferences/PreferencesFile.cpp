/*
 * Keeps string values in an INI file through QSettings, and syncs after each change so that it
 * does not wait in memory for a later flush.
 */
#include "platform/preferences/PreferencesFile.h"

#include <QStandardPaths>

namespace brevlin {

PreferencesFile::PreferencesFile(QString path) {
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Brevlin/brevlin.ini");
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

std::optional<QString> PreferencesFile::readString(const QString &key) const {
    const QVariant v = m_settings->value(key);
    // Tells a missing key from a stored empty text: the first gives nullopt, the second an empty
    // string.
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

void PreferencesFile::writeString(const QString &key, const QString &value) {
    m_settings->setValue(key, value);
    m_settings->sync();
}

void PreferencesFile::remove(const QString &key) {
    m_settings->remove(key);
    m_settings->sync();
}

}  // namespace brevlin
