#pragma once
// What stands between the guide's bytes and the XML reader: it bounds what one markup token may
// cost and hands the reader only whole tokens.
//
// A streaming reader keeps an unfinished token (a tag, comment, CDATA section, processing
// instruction, declaration or entity reference) in its own buffer and, in expat, scans it again
// from its start whenever more bytes arrive: a long token costs memory and quadratic time. The
// guard follows the markup with a small resumable state machine and holds back the bytes of the
// token still open at the end of a piece, so the reader sees each token once, whole; a token over
// the cap stops the read. Text between tokens passes straight through.
//
// In a UTF-8 document the bytes passed on are valid UTF-8: a malformed sequence becomes U+FFFD,
// so one bad byte does not end the read. Held-back bytes never split a character.
//
// The state machine only decides where pieces are cut and what counts as one token; the reader
// parses the bytes on its own, so a misjudged boundary can never change what is read.

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <optional>

namespace brevlin {

class XmlFeedGuard {
public:
    static constexpr qsizetype kMaxToken = 1 << 20;

    // `out` receives the bytes the reader may take; `repairUtf8` when the document is UTF-8.
    XmlFeedGuard(std::function<bool(QByteArrayView)> out, bool repairUtf8) : m_out(std::move(out)), m_repair(repairUtf8) {}

    // False when the output refused the bytes or a token went over the cap (see error()).
    bool push(QByteArrayView bytes);
    // Passes on whatever is held back (an unfinished token the reader will then report).
    bool finish();
    const std::optional<QByteArray> &error() const { return m_error; }
    // The bytes the scans went over, a byte again each time it is gone over again: a few times
    // what was pushed, however small the pieces.
    qint64 scanned() const { return m_scanned; }

private:
    enum class Kind { text, open, tag, comment, cdata, pi, decl };
    // Where a declaration's scan is inside its internal subset ("<!DOCTYPE tv [ ... ]>"): between
    // markup declarations, or in a comment, a processing instruction or a markup declaration.
    enum class Inner { none, comment, pi, markup };

    // Scans `buf` from m_scan; returns the length that may go to the reader.
    qsizetype scan(QByteArrayView buf);
    // scan(), kept from cutting a character in two: the length that may go to the reader.
    qsizetype cutPoint(QByteArrayView buf);
    // Moves the scan's positions past the `cut` bytes passed on.
    void consumed(qsizetype cut);
    // False, with the error set, when the held token is over the cap.
    bool checkHeld();
    bool passOn(QByteArrayView bytes);

    std::function<bool(QByteArrayView)> m_out;
    bool m_repair;
    QByteArray m_held;       // the unfinished token (and any incomplete character) of the last piece
    QByteArray m_repaired;   // scratch for the UTF-8 repair
    Kind m_kind = Kind::text;
    qsizetype m_tokenStart = 0;  // in the current buffer
    qsizetype m_scan = 0;        // where scanning resumes in the current buffer
    qsizetype m_reference = -1;  // the '&' of a reference whose name runs on to m_scan, in text
    char m_quote = 0;
    bool m_subset = false;
    Inner m_inner = Inner::none;
    std::optional<QByteArray> m_error;
    qint64 m_scanned = 0;
};

// Whether the document that starts with `head` is UTF-8: it is unless a byte-order mark or the XML
// declaration at its start says otherwise. None while `head` could still be the start of an XML
// declaration that it does not hold to its end.
std::optional<bool> declaresUtf8(QByteArrayView head);

}  // namespace brevlin
