#pragma once
// The playlist fixtures beside this header (tests/support/m3u/*.m3u ...), read as bytes.

#include "tests/support/Gzip.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <stdexcept>

namespace brevlin::test {

inline QByteArray m3uFixture(const QString &name) {
    QFile f(qEnvironmentVariable("BREVLIN_SOURCE_DIR") + QStringLiteral("/tests/support/m3u/") + name);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture " + name.toStdString());
    return f.readAll();
}

}  // namespace brevlin::test
