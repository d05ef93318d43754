#pragma once
// A fake Xtream Codes panel on 127.0.0.1 for tests: answers "player_api.php" actions from the
// fixture files under tests/support/xtream/fixtures, checks the credentials the way panels do
// (form-decoded query values), and lets a test replace the answer of any action (a 401, a
// redirect, an HTML page, a hanging or trickling body, invalid UTF-8).

#include "tests/support/LocalHttpServer.h"

#include <QHash>
#include <QString>

namespace brevlin::test {

class FakePanel {
public:
    explicit FakePanel(QString username = QStringLiteral("user"), QString password = QStringLiteral("pass"));

    // http://127.0.0.1:<port>
    QString serverUrl() const;
    LocalHttpServer &server() { return m_server; }

    // The answer for an action ("" is the bare account-information request).
    void serve(const QString &action, HttpReply reply) { m_overrides.insert(action, std::move(reply)); }
    void serveFixture(const QString &action, const QString &fixture);
    void serveJson(const QString &action, const QByteArray &json) { serve(action, HttpReply::json(json)); }
    // The answer for another path of the panel ("/xmltv.php"); unknown paths answer 404.
    void servePath(const QString &path, HttpReply reply) { m_paths.insert(path, std::move(reply)); }

    // Query values of a request as a panel reads them ("+" is a blank, %XX a byte).
    static QString formValue(const HttpRequestSeen &request, const QString &name);
    static bool hasParam(const HttpRequestSeen &request, const QString &name);
    // The contents of a fixture file.
    static QByteArray fixture(const QString &name);

private:
    HttpReply answer(const HttpRequestSeen &request);
    QString m_username, m_password;
    QHash<QString, HttpReply> m_overrides;
    QHash<QString, HttpReply> m_paths;
    QHash<QString, QString> m_fixtures;
    LocalHttpServer m_server;
};

}  // namespace brevlin::test
