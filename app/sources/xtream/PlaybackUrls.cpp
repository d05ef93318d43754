/*
 * Builds the ordered lists of addresses a player can try for one stream. Both builders take the
 * origin from sourceOrigin and stop with an empty list when there is none, then join it with the
 * encoded credentials and the numeric id. appendNew keeps the first place of a repeated address,
 * so the order of the tables below is the order of the attempts.
 */
#include "app/sources/xtream/PlaybackUrls.h"

#include "app/sources/xtream/XtreamUrls.h"

#include <QRegularExpression>

namespace brevlin {

namespace {

const char *const kLiveTemplates[] = {
    "{origin}/{creds}/{id}",       "{origin}/live/{creds}/{id}.ts", "{origin}/live/{creds}/{id}.m3u8",
    "{origin}/{creds}/{id}.ts",    "{origin}/{creds}/{id}.m3u8",    "{origin}/live/{creds}/{id}",
};
const char *const kFallbackExtensions[] = {"mkv", "mp4", "avi", "ts", "m3u8", "mpg", "mpeg", "flv", "mov", "m4v", "wmv"};

void appendNew(QStringList &list, const QString &url) {
    if (!url.isEmpty() && !list.contains(url)) list.append(url);
}

}  // namespace

QString streamCredentials(const AccountCredentials &c) {
    // Component encoding keeps letters, digits and - _ . ! ~ * ' ( ).
    static const QByteArray keep = "-_.!~*'()";
    auto encode = [](const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s, keep)); };
    return encode(c.username) + '/' + encode(c.password);
}

QStringList liveStreamUrlCandidates(const AccountCredentials &c, qint64 streamId) {
    QStringList out;
    const auto origin = sourceOrigin(c);
    if (!origin) return out;
    const QString creds = streamCredentials(c);
    const QString id = QString::number(streamId);
    for (const char *t : kLiveTemplates) {
        QString url = QString::fromLatin1(t);
        // The encoding turns braces in a username or password into %7B and %7D, so the credentials
        // cannot bring in a second "{id}" for the last replacement.
        url.replace(QLatin1String("{origin}"), *origin).replace(QLatin1String("{creds}"), creds).replace(QLatin1String("{id}"), id);
        appendNew(out, url);
    }
    return out;
}

QStringList vodStreamUrlCandidates(const AccountCredentials &c, const QString &containerExtension, const QString &kind,
                                   qint64 streamId) {
    QStringList out;
    const auto origin = sourceOrigin(c);
    if (!origin) return out;
    const QString base = *origin + '/' + (kind == QLatin1String("series") ? QStringLiteral("series") : QStringLiteral("movie")) +
                         '/' + streamCredentials(c) + '/' + QString::number(streamId);
    QStringList extensions = containerExtensions(containerExtension);
    // With "mp4" given, the list becomes mp4, mkv, mp4, avi and so on; appendNew then drops the
    // second mp4, so the given extension stays first.
    for (const char *e : kFallbackExtensions) extensions.append(QString::fromLatin1(e));
    for (const QString &e : extensions)
        if (!e.isEmpty()) appendNew(out, base + '.' + e);
    appendNew(out, base);
    return out;
}

QStringList containerExtensions(const QString &text) {
    static const QRegularExpression separators(QStringLiteral("[|,;/\\s]+"));
    QStringList out;
    for (QString part : text.split(separators)) {
        part = part.trimmed().toLower();
        // ".MP4?token=1" has become ".mp4?token=1" by now; the dot goes first, then the "?" is
        // found at position 3 and the cut leaves "mp4".
        if (part.startsWith('.')) part.remove(0, 1);
        if (const qsizetype q = part.indexOf('?'); q > 0) part.truncate(q);
        if (!part.isEmpty() && !out.contains(part)) out.append(part);
    }
    return out;
}

}  // namespace brevlin
