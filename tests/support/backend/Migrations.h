#pragma once
// The backend's migrations (backend/migrations) as one text, in the order they are applied, for
// the fake backend to take its tables and settings from rather than from copies.

#include <QDir>
#include <QFile>
#include <QString>

namespace brevlin::test {

inline QString backendMigrationsSql() {
    QDir dir(QStringLiteral(BREVLIN_BACKEND_MIGRATIONS));
    QString sql;
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) sql += QString::fromUtf8(f.readAll()) + '\n';
    }
    return sql;
}

}  // namespace brevlin::test
