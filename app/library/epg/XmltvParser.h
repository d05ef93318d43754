#pragma once
// The worker job that turns a downloaded XMLTV guide into the programmes of a time window.
//
// The document is streamed: 64 KiB pieces go through gzip inflation (when the body is gzip), a
// count of inflated bytes against the cap, a guard that bounds each markup token and repairs
// malformed UTF-8, and expat, which decodes the encoding the XML declaration names. Nothing grows
// with the document but the kept programmes: a token over 1 MiB, elements nested over 64 deep end
// the read, and a title or description keeps only what is shown. Only programmes of wanted
// channels that touch the window are built.
//
// A fault part-way (malformed XML, a cut or corrupt gzip stream, the inflated size cap, one of the
// bounds) stops the read: what was collected so far is kept and the result carries the reason, so
// the caller can count the load as failed. The reader never loads a DTD or an external entity; a
// document that declares entities of its own is refused before anything it declares could be
// expanded. The common HTML names ("&nbsp;") that guides use undeclared read as their characters.
//
// Pure and thread-safe: meant for runInWorker.

#include "app/core/DateTime.h"
#include "app/records/EpgRecords.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace brevlin {

// The programmes kept by a load: those touching [now - 1 h, now + 36 h).
struct EpgWindow {
    DateTime start;
    DateTime end;
    static EpgWindow around(const DateTime &now) { return {now.addSeconds(-3600), now.addSeconds(36 * 3600)}; }
};

struct XmltvParseJob {
    static constexpr qint64 kByteLimit = 629'145'600;  // bytes reaching the reader, after inflation

    QByteArray bytes;  // shared, not copied, into the worker
    bool gzip = false;
    qint64 byteLimit = kByteLimit;
    EpgWindow window;
    std::optional<QSet<QString>> wantedIds;  // lower-cased; none keeps every channel
};

// Channel id as written (trimmed) to its programmes, each list in start order.
using XmltvChannelTable = QHash<QString, QList<EpgProgram>>;

struct XmltvParseResult {
    XmltvChannelTable channels;
    std::optional<QString> error;  // why the read stopped early; the table holds what came before
    // The bytes the wait for the XML declaration and the guard went over (a byte again each time it
    // is gone over again): a few times the document, however its gzip members cut it.
    qint64 scanned = 0;
    bool isComplete() const { return !error; }
};

XmltvParseResult parseXmltv(const XmltvParseJob &job);

// "YYYYMMDDhhmmss", or its first 8, 10 or 12 digits (the rest then 0), followed by an optional
// zone: an offset ("+0100", "+01:00", "+01", "-0500") or a name ("UTC", "GMT", "Z", "BST",
// "CET", "CEST", "EST", "EDT", ...); none, or a name not known, is UTC. As a UTC instant; another
// count of digits, or an impossible date, gives none.
std::optional<DateTime> parseXmltvTime(QStringView text);

}  // namespace brevlin
