#include "app/player/engine/AttemptRecord.h"

#include <QRegularExpression>

namespace brevlin {

namespace {

// A stream-layer line of a refused request ("HTTP error 404 Not Found", "Server returned 403").
const QRegularExpression &statusPattern() {
    static const QRegularExpression re(QStringLiteral("(?:HTTP error|Server returned) (\\d{3})"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Said the way the failure classes know it.
QString statusReason(int status) {
    switch (status) {
    case 400: return QStringLiteral("bad request");
    case 401: return QStringLiteral("unauthorized");
    case 403: return QStringLiteral("forbidden");
    case 404: return QStringLiteral("not found");
    case 405: return QStringLiteral("method not allowed");
    case 410: return QStringLiteral("gone");
    case 429: return QStringLiteral("too many requests");
    default: return status >= 500 ? QStringLiteral("server error") : QString();
    }
}

// Enough for every cause an open names; an engine repeating itself adds nothing past it.
constexpr size_t kMaxLines = 16;

QString shapeOf(const QString &line) {
    QString shape;
    shape.reserve(line.size());
    for (const QChar c : line) {
        if (!c.isDigit()) shape.append(c);
        else if (shape.isEmpty() || shape.back() != u'#') shape.append(u'#');
    }
    return shape;
}

}  // namespace

void AttemptRecord::addLine(const QString &line, bool keep) {
    if (m_closed || line.isEmpty()) return;
    if (const auto m = statusPattern().match(line); m.hasMatch()) addStatus(m.captured(1).toInt());
    if (!keep) return;
    QString shape = shapeOf(line);
    if (const auto it = m_lines.find(shape); it != m_lines.end()) {
        if (line < it->second) it->second = line;
    } else if (m_lines.size() < kMaxLines || shape < m_lines.rbegin()->first) {
        m_lines.emplace(std::move(shape), line);
        if (m_lines.size() > kMaxLines) m_lines.erase(std::prev(m_lines.end()));
    }
}

void AttemptRecord::addStatus(int status) {
    // Of two refusals in one attempt the lower status is kept: the choice must not hang on which
    // came first.
    if (!m_closed && (!m_status || status < *m_status)) m_status = status;
}

void AttemptRecord::close(const QString &ending) {
    if (m_closed) return;
    m_closed = true;
    m_ending = ending;
}

QString AttemptRecord::text() const {
    QStringList parts;
    if (m_status) parts.append(QStringLiteral("http %1 %2").arg(*m_status).arg(statusReason(*m_status)).trimmed());
    if (!m_ending.isEmpty()) parts.append(m_ending);
    for (const auto &[shape, line] : m_lines) parts.append(line);
    return parts.join(QStringLiteral(" | "));
}

}  // namespace brevlin
