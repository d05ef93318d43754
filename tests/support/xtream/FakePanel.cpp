/*
 * Plays a panel by trying its sources of answers in a fixed order: a path set by the test, an
 * action override, the login check, and last the fixture mapped to the action. An override
 * therefore answers even when the credentials are wrong. Mapped fixtures are read anew for each
 * request from the tree that BREVLIN_SOURCE_DIR names.
 */
#include "tests/support/xtream/FakePanel.h"

#include <QFile>
#include <stdexcept>

namespace brevlin::test {

// The server is the last member, so it is built after the maps that its handler reads and
// destroyed before them.
FakePanel::FakePanel(QString username, QString password)
    : m_username(std::move(username)), m_password(std::move(password)),
      m_fixtures{{"", "account_info.json"},
                 {"get_live_categories", "live_categories.json"},
                 {"get_vod_categories", "vod_categories.json"},
                 {"get_series_categories", "series_categories.json"},
                 {"get_live_streams", "live_streams.json"},
                 {"get_vod_streams", "vod_streams.json"},
                 {"get_series", "series.json"},
                 {"get_series_info", "series_info.json"},
                 {"get_short_epg", "short_epg.json"},
                 {"get_simple_data_table", "epg_table.json"},
                 {"get_vod_info", "vod_info.json"}},
      m_server([this](const HttpRequestSeen &r) { return answer(r); }) {}

QString FakePanel::serverUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()); }

// The file is read at this call and kept as an override, so a missing fixture throws here and not
// during a request.
void FakePanel::serveFixture(const QString &action, const QString &name) { serve(action, HttpReply::json(fixture(name))); }

QByteArray FakePanel::fixture(const QString &name) {
    const QString dir = qEnvironmentVariable("BREVLIN_SOURCE_DIR") + QStringLiteral("/tests/support/xtream/fixtures/");
    QFile file(dir + name);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("missing fixture " + name).toStdString());
    return file.readAll();
}

// Splits the query before decoding it, so an escaped separator stays in its value: a=1%262 gives
// the value 1&2.
static QList<std::pair<QString, QString>> formItems(const HttpRequestSeen &r) {
    QList<std::pair<QString, QString>> out;
    const QByteArray target = r.target;
    const auto q = target.indexOf('?');
    if (q < 0) return out;
    for (QByteArray part : target.mid(q + 1).split('&')) {
        // Has to come before the percent-decoding, or a real plus would be lost: a+b%2Bc becomes
        // "a b+c".
        part.replace('+', ' ');
        const auto eq = part.indexOf('=');
        // Only the first = splits, so pass=a=b has the value a=b.
        const QByteArray k = eq < 0 ? part : part.left(eq), v = eq < 0 ? QByteArray() : part.mid(eq + 1);
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(k)), QString::fromUtf8(QByteArray::fromPercentEncoding(v))});
    }
    return out;
}

// The first of several equal names wins. A missing name and an empty value both compare equal to
// ""; hasParam tells them apart.
QString FakePanel::formValue(const HttpRequestSeen &r, const QString &name) {
    for (const auto &[k, v] : formItems(r))
        if (k == name) return v;
    return {};
}

bool FakePanel::hasParam(const HttpRequestSeen &r, const QString &name) {
    for (const auto &[k, v] : formItems(r))
        if (k == name) return true;
    return false;
}

HttpReply FakePanel::answer(const HttpRequestSeen &r) {
    // Matched on the full path and ahead of everything else, so an entry for /player_api.php would
    // hide all its actions.
    if (auto it = m_paths.constFind(r.path()); it != m_paths.constEnd()) return *it;
    if (!r.path().endsWith(QLatin1String("/player_api.php"))) return HttpReply::text("not found", "text/plain", 404);
    const QString action = formValue(r, "action");
    const bool authorised = formValue(r, "username") == m_username && formValue(r, "password") == m_password;
    if (auto it = m_overrides.constFind(action); it != m_overrides.constEnd()) return *it;
    if (!authorised) {
        // Panels answer a bad login on the bare request with auth 0, and refuse actions.
        if (action.isEmpty()) return HttpReply::json(R"({"user_info":{"auth":0},"server_info":{}})");
        return HttpReply::text("Unauthorized", "text/html", 401);
    }
    if (auto it = m_fixtures.constFind(action); it != m_fixtures.constEnd()) return HttpReply::json(fixture(*it));
    // An action with neither override nor fixture answers an empty list.
    return HttpReply::json("[]");
}

}  // namespace brevlin::test
