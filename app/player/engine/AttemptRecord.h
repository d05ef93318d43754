#pragma once
// What the engine said of one attempt to open a stream: the lines it logged, the HTTP status of a
// refused request, and how the attempt ended. The record is closed when the attempt ends and takes
// nothing after that, and its text does not depend on the order its parts came in: the failure
// classes and the retry plan read one answer for one attempt, however the engine's events
// interleave on a busy machine.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace brevlin {

class AttemptRecord {
public:
    // A line said during the attempt. `keep` false takes only the HTTP status it names (lines
    // below the wanted log level still tell why a request was refused).
    void addLine(const QString &line, bool keep = true);
    // The HTTP status of a refused request learned otherwise than from a line.
    void addStatus(int status);
    // The attempt is over, with the words of its end ("loading failed", a refused command, "no
    // video after timeout"). Only the first end counts.
    void close(const QString &ending);
    void reset() { *this = AttemptRecord{}; }

    bool isClosed() const { return m_closed; }
    std::optional<int> httpStatus() const { return m_status; }
    // "http 403 forbidden | <ending> | <lines>", the lines in a fixed order.
    QString text() const;

private:
    // The kept lines by their shape (the line with each run of digits as one '#'), each the least
    // line of its shape: an engine that repeats one complaint for every segment or retry fills one
    // place, not all. At most kMaxLines shapes, the least ones, so that which are kept never
    // depends on the order the lines came in.
    std::map<QString, QString> m_lines;
    std::optional<int> m_status;
    QString m_ending;
    bool m_closed = false;
};

}  // namespace brevlin
