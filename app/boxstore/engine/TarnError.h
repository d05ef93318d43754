#pragma once
// The engine's one error type. Every failure of the engine is thrown as a TarnError; the storage
// layer above catches it and turns it into a failure value or a recovery. Callers branch on the
// kind, never on the message; messages are kept exactly as written because they are shown and
// logged as they stand.

#include <QString>
#include <exception>
#include <string>

namespace brevlin::tarn {

enum class TarnErrorKind {
    state,        // the box is closed, not open, open with another value type or key; no home folder
    corrupt,      // a stored frame or value cannot be decoded, or a checksum fails with recovery off
    unreadable,   // the first frame is whole but fails its checksum and more bytes follow it: another
                  // key (or none) or damage at the start, never a crash; the file is left as it was
    argument,     // a key, value or encryption key the engine refuses to store or use
    unsupported,  // the operation does not exist for this kind of box (memory boxes on disk)
    io,           // the file system failed; the message carries the operating system's text
    locked,       // another process (or another open of this process) holds the box's lock
};

class TarnError : public std::exception {
public:
    TarnError(TarnErrorKind kind, QString message, QString file = {});

    TarnErrorKind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    // The file the failure concerns; empty when none does.
    const QString &file() const { return m_file; }
    // "TarnError: <message>".
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    TarnErrorKind m_kind;
    QString m_message;
    QString m_file;
    std::string m_what;
};

const char *toName(TarnErrorKind kind);

}  // namespace brevlin::tarn
