#include "app/core/AppLogger.h"

#include "app/core/CrashReporter.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <cstdio>
#include <utility>
#include <vector>

namespace brevlin {

namespace {

struct RedactionRule {
    QRegularExpression pattern;
    QString mask;
    bool keepFirstGroup;
};

// A secret's value after its name and separator. A quoted value is masked whole, up to its closing
// unescaped quote or the end of the text, since passwords may hold blanks and commas; `bare` is
// the shape of an unquoted value. The opening quote belongs to the kept prefix.
QString secretValue(const QString &bare) {
    return QStringLiteral(R"((?:(?<=")[^"\\]*+(?:\\.[^"\\]*+)*+|(?<=')[^'\\]*+(?:\\.[^'\\]*+)*+|(?<!["'])(?:%1)))").arg(bare);
}

const std::vector<RedactionRule> &rules() {
    using RE = QRegularExpression;
    static const RE::PatternOptions ci = RE::CaseInsensitiveOption;
    static const std::vector<RedactionRule> r = {
        // 1. user and password in a URL's authority
        {RE(R"(([a-z][a-z0-9+.\-]*://)[^/\s:@"']+:[^/\s@"']+@)", ci), "***:***@", true},
        // 2. user and password path segments of IPTV stream paths. Component encoding leaves ' in
        //    a password, so quotes may stand in the segments when a numeric segment follows (the id,
        //    or a timeshift's duration); without that, a quote more likely ends a string.
        {RE(R"((/(?:live|movie|series|timeshift)/)(?:[^/\s"']+/[^/\s"']+(?=/)|[^/\s]++/[^/\s]++(?=/\d)))", ci),
         "***/***", true},
        // 2b. the token-first HLS path some panels redirect to: /hlsr/<token>/<user>/<password>/<id>/...
        {RE(R"((/hlsr/)[^/\s"']+/[^/\s"']+/[^/\s"']+(?=/))", ci), "***/***/***", true},
        // 3. user and password right after the host, before a numeric stream id
        {RE(R"((https?://[^/\s"']+/)[^/\s]++/[^/\s]++(?=/\d+(?:[.\s"')?#]|$)))", ci), "***/***", true},
        // 3b. panels with other path prefixes: only the whole shape host/prefix/user/password/id,
        //     with the id last in the path, so that ordinary deeper paths stay readable
        {RE(R"((://[^/\s"']+/[a-z][\w\-]*/)[^/\s]++/[^/\s]++(?=/\d+(?:\.[a-z0-9]{1,8})?(?:[\s"'),;&?#<>|\]}]|$)))",
            ci),
         "***/***", true},
        // 4. credential query parameters ("play_token" is a portal's per-link credential); a '
        //    inside a value belongs to it, one at its end more likely closes a quoted URL
        //    ("code", a sign-in's authorization code, only as a query parameter: "code=" elsewhere
        //    is an error code worth reading)
        {RE(R"((\b(?:username|user|password|passwd|pass|pwd|pw|token|access_token|play_token|auth|api[-_]?key|key|session)=|(?<=[?&])code=)[^&\s"']++(?:'++[^&\s"']++)*+)",
            ci),
         "***", true},
        // 4b. the same inside a percent-encoded nested query (a redirect target in a parameter),
        //     where the name follows an encoded '?' or '&' and the value ends at an encoded '&'
        {RE(R"(((?:\b|(?<=%3[Ff]|%26))(?:username|user|password|passwd|pass|pwd|pw|token|access_token|play_token|auth|api[-_]?key|key|session)%3D|(?<=%3[Ff]|%26)code%3D)(?:(?!%26)[^&\s"'])++)",
            ci),
         "***", true},
        // 5. authorization headers and fields; the scheme (Bearer, Basic, ...) goes with the value
        {RE(QStringLiteral(R"((authorization["']?\s*[:=]\s*["']?))") + secretValue(R"((?:[a-z][\w\-]*\s+)?[^\s"',}]+)"), ci),
         "***", true},
        // 5b. a bearer token standing alone
        {RE(R"((\bbearer\s+)[\w\-.~+/]+=*)", ci), "***", true},
        // 6. JSON-like secret fields ("token" is the portal's handshake token); the short names
        //    only as whole words, so that "bypass" or "mytoken" stay
        {RE(QStringLiteral(R"((["']?(?:password|passwd|secret|access_token|refresh_token|api[-_]?key|auth_code|code_verifier|p_step_up_proof|(?<![a-z])(?:pwd|pass|token))["']?\s*:\s*["']?))") +
                secretValue(R"([^\s"',}&]+)"),
            ci),
         "***", true},
        // 7. JSON web tokens
        {RE(R"(\beyJ[\w-]+\.[\w-]+\.[\w-]+)"), "***.***.***", false},
        // 8. e-mail addresses
        {RE(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+)"), "***@***", false},
        // 9. MAC addresses, with colons, dashes or percent-encoded colons (portal cookies), or as
        //    twelve bare hexadecimal digits, recognised only right after the word mac ("mac=", "mac ")
        {RE(R"(\b[0-9A-Fa-f]{2}(?:(?::[0-9A-Fa-f]{2}){5}|(?:-[0-9A-Fa-f]{2}){5}|(?:%3[Aa][0-9A-Fa-f]{2}){5})\b|(?<=\b[Mm][Aa][Cc][=\s])[0-9A-Fa-f]{12}\b)"),
         "**:**:**:**:**:**", false},
    };
    return r;
}

QString applyRule(const QString &text, const RedactionRule &rule) {
    QString out;
    qsizetype last = 0;
    auto it = rule.pattern.globalMatch(text);
    if (!it.hasNext()) return text;
    out.reserve(text.size());
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        if (rule.keepFirstGroup) out += m.captured(1);
        out += rule.mask;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

std::function<void(const QString &)> &lineObserver() {
    static std::function<void(const QString &)> o;
    return o;
}
bool g_stderrEcho = true;

void write(const QString &line) {
    if (g_stderrEcho) {
        const QByteArray bytes = line.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    }
    if (auto &o = lineObserver()) o(line);
    crashReporter()->log(line);
}

QString tagPart(const QString &tag) { return tag.isEmpty() ? QString() : QStringLiteral(" [@") + tag + ']'; }

bool isSensitiveName(const QString &name) {
    static const QStringList exact = {"username", "user", "password", "passwd", "pass", "pwd", "pw", "auth",
                                      "authorization", "apikey", "api_key", "api-key", "key", "session",
                                      "code", "auth_code", "code_verifier", "p_step_up_proof"};
    const QString n = name.toLower();
    return exact.contains(n) || n.contains("token") || n.contains("secret") || n.contains("password");
}

}  // namespace

QString redactSecrets(const QString &text) {
    QString out = text;
    for (const auto &rule : rules()) out = applyRule(out, rule);
    return out;
}

QUrl redactUrl(const QUrl &url) {
    QUrl out = url;
    const QUrlQuery query(url);
    const QString user = query.queryItemValue("username", QUrl::FullyDecoded);
    const QString pass = query.queryItemValue("password", QUrl::FullyDecoded);

    const QStringList segments = url.path(QUrl::FullyDecoded).split('/');
    // "/hlsr/<token>/<user>/<password>/..." carries its credentials in the path alone.
    const bool tokenFirstHls = segments.size() > 5 && segments[1].compare(u"hlsr", Qt::CaseInsensitive) == 0;
    QStringList masked;
    masked.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &s = segments[i];
        const bool secret = !s.isEmpty() && ((query.hasQueryItem("username") && s == user) ||
                                             (query.hasQueryItem("password") && s == pass) ||
                                             (tokenFirstHls && i >= 2 && i <= 4));
        masked << (secret ? QStringLiteral("***") : s);
    }
    out.setPath(masked.join('/'), QUrl::DecodedMode);

    if (url.hasQuery()) {
        QUrlQuery redacted;
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
            // A value may itself be an address with credentials of its own (a redirect target).
            redacted.addQueryItem(name, isSensitiveName(name) ? QStringLiteral("***") : redactSecrets(value));
        out.setQuery(redacted);
    }
    if (!url.userInfo().isEmpty()) out.setUserInfo(QStringLiteral("***"));
    return out;
}

void AppLogger::logError(const QString &text, const QString &tag) const {
    QString body = redactSecrets(text);
    if (body.size() > 500) body = body.left(500) + QStringLiteral("...");
    write(QStringLiteral("[error]") + tagPart(tag) + ' ' + body);
}

void AppLogger::logErrorIf(const QString &text, const QString &tag, bool enabled) const {
    if (enabled) logError(text, tag);
}

void AppLogger::logCritical(const QString &text, const QString &tag) const {
    const QString line = QStringLiteral("[critical] [@") + tag + QStringLiteral("] ") + redactSecrets(text);
    write(line);
    crashReporter()->recordError(line, QString(), QStringLiteral("critical"));
}

std::function<void(const QString &)> AppLogger::TEST_setLineObserver(std::function<void(const QString &)> observer) {
    return std::exchange(lineObserver(), std::move(observer));
}

void AppLogger::setStderrEcho(bool enabled) { g_stderrEcho = enabled; }
bool AppLogger::TEST_stderrEcho() { return g_stderrEcho; }

const AppLogger &appLogger() {
    static const AppLogger logger;
    return logger;
}

}  // namespace brevlin
