/*
 * Feeds XMLTV guides, plain and gzipped, to the parser and to the guard that cuts the byte stream
 * between tokens, and checks what is kept, what is refused and where reading stops. Documents come
 * mostly from the fixture helpers, whose times are relative to a fixed noon, and go through a
 * parse job carrying the bytes, a byte limit, a time window and optional wanted channels. A result
 * can hold both programmes and an error, because a fault ends the reading but keeps what came
 * before it. Tests for valid guides therefore check completeness as well as titles.
 */
#include "app/library/epg/XmlFeedGuard.h"
#include "app/library/epg/XmltvParser.h"
#include "tests/library/epg/XmltvFixtures.h"
#include "tests/support/Gzip.h"
#include "tests/support/Requirement.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;

namespace {

// Takes the plain document and compresses it here when gzip is set, so it cannot express damaged
// or oddly split gzip data; those tests fill in a job themselves. Without wanted ids no channel is
// filtered out.
XmltvParseResult parse(const QByteArray &doc, std::optional<QSet<QString>> wanted = std::nullopt, bool gzip = false,
                       qint64 limit = XmltvParseJob::kByteLimit) {
    XmltvParseJob job;
    job.bytes = gzip ? gzipBytes(doc) : doc;
    job.gzip = gzip;
    job.byteLimit = limit;
    job.window = EpgWindow::around(xmltvNow());
    job.wantedIds = std::move(wanted);
    return parseXmltv(job);
}

// The placeholder keeps a programme without a title apart from one whose title is empty.
QStringList titles(const QList<EpgProgram> &list) {
    QStringList out;
    for (const auto &p : list) out << p.title.value_or("<none>");
    return out;
}

}  // namespace

TEST(XmltvTime, OffsetsInEveryForm) {
    const DateTime noon = xmltvNow();
    struct Case {
        const char *text;
        std::optional<int64_t> minutesFromNoon;
    };
    // The number is where the text lands relative to noon UTC: 12:00 at +0100 is 11:00 UTC, so
    // -60, and a bare date means midnight, so -720. A cut in the middle of a field, such as 11
    // digits, is refused, as is 31 February, which has the right shape but does not exist. An
    // unknown zone name is read as UTC instead of losing the programme.
    const Case cases[] = {
        {"20240305120000", 0},          {"20240305120000 +0000", 0}, {"20240305120000 +0100", -60},
        {"20240305120000 +01:00", -60}, {"20240305120000 -0500", 300}, {"20240305120000-0130", 90},
        {"20240305120000 Z", 0},        {" 20240305120000 +0100 ", -60}, {"20240305120000 +01", -60},
        {"2024030512000", std::nullopt}, {"2024030512x000 +0000", std::nullopt}, {"20240231120000", std::nullopt},
        {"", std::nullopt},
        // Shorter precision, as the XMLTV DTD allows
        {"202403051200 +0100", -60}, {"202403051200", 0}, {"2024030512", 0}, {"20240305", -720},
        {"20240305120", std::nullopt},
        // Zone names
        {"20240305120000 UTC", 0}, {"20240305120000 GMT", 0}, {"202403051200 BST", -60}, {"20240305120000 CET", -60},
        {"20240305120000 CEST", -120}, {"20240305120000 cest", -120}, {"20240305120000 EST", 300},
        {"20240305120000 EDT", 240}, {"20240305120000 PST", 480}, {"20240305120000 XYZ", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = parseXmltvTime(QString::fromLatin1(c.text));
        // An assertion, not an expectation: it leaves the test before a missing expected value
        // could be dereferenced below.
        ASSERT_EQ(t.has_value(), c.minutesFromNoon.has_value());
        if (t) {
            EXPECT_EQ(noon.microsTo(*t), *c.minutesFromNoon * 60 * DateTime::kMicrosPerSecond);
        }
    }
}

namespace {

// A real XMLTV guide: offsets, a missing stop, several titles and languages, CDATA and entities,
// a channel nobody asked for.
QByteArray windowGuide() {
    // Two descriptions probe the 300-unit cap. The first is simply too long. In the second the
    // emoji takes UTF-16 units 300 and 301, so a plain cut at 300 would keep half of it; the right
    // result is 299 units.
    const QString longDesc(400, u'd');
    const QString surrogateDesc = QString(299, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
    QByteArray programmes;
    // The next entries lie on both sides of the window: over for 61 minutes is out, 35 hours ahead
    // is in, 37 hours ahead is out.
    programmes += xmltvProgramme("One.tv", -180, -61, "<title>Ended 61 min ago</title>");
    programmes += xmltvProgramme("One.tv", 35 * 60, 35 * 60 + 30, "<title>In 35 h</title>");
    programmes += xmltvProgramme("One.tv", 37 * 60, 37 * 60 + 30, "<title>In 37 h</title>");
    // Without a stop the window test assumes 30 minutes. This one counts as over for 20 minutes
    // and stays; the one after it counts as over for 70 and goes.
    programmes += xmltvProgramme("One.tv", -50, kNoStop, "<title>No stop</title>");
    programmes += xmltvProgramme("One.tv", -100, kNoStop, "<title>No stop, over</title>");
    // The blank German title is passed over, "Now" is taken with its blanks trimmed, and the later
    // title and description are ignored.
    programmes += xmltvProgramme("One.tv", 0, 60,
                                 "<title lang=\"de\">  </title><title lang=\"en\">  Now  </title><title>Second</title>"
                                 "<desc>" + longDesc.toUtf8() + "</desc><desc>later</desc>");
    programmes += xmltvProgramme("One.tv", 60, 90, "<title><![CDATA[Tom and Jerry]]> &amp; &lt;friends&gt;</title><desc>"
                                 + surrogateDesc.toUtf8() + "</desc>");
    programmes += "<programme start=\"20240305130000 +0100\" stop=\"20240305080000 -0500\" channel=\"One.tv\">"
                  "<title>Offsets</title></programme>\n";
    programmes += xmltvProgramme("Other.tv", 0, 60, "<title>Unwanted</title>");
    return xmltvDocument(programmes);
}

}  // namespace

TEST(XmltvParser, CollectsTheWindowOfWantedChannels) {
    // What XMLTV does not allow, but guides send: a programme without a title, without a channel,
    // without a start, and a title outside any programme.
    QByteArray broken = "<programme start=\"" + xmltvStamp(120) + "\" channel=\" One.tv \"/>\n";
    // Of the broken elements, the self-closed one above still gives a programme, since it has a
    // start and, once trimmed, a wanted channel. The two here lack a channel or a start and must
    // vanish without ending the parse.
    broken += xmltvProgramme("", 0, 60, "<title>No channel</title>");
    broken += "<programme channel=\"One.tv\"><title>No start</title></programme>\n<title>Outside</title>";
    QByteArray doc = windowGuide();
    // Put in afterwards so that windowGuide() itself stays valid; another test hands that guide to
    // an outside validator.
    doc.insert(doc.lastIndexOf("</tv>"), broken);

    const auto r = parse(doc, QSet<QString>{"one.tv"});
    ASSERT_TRUE(r.isComplete()) << r.error->toStdString();
    EXPECT_EQ(r.channels.keys(), QStringList{"One.tv"}) << "ids kept as written, matched case-blind";
    const auto &list = r.channels.value("One.tv");
    EXPECT_EQ(titles(list), (QStringList{"No stop", "Now", "Offsets", "Tom and Jerry & <friends>", "<none>", "In 35 h"}))
        << "start order; the window, a missing stop as start + 30 min";
    ASSERT_EQ(list.size(), 6);
    EXPECT_FALSE(list[0].endTime.has_value());
    EXPECT_EQ(list[1].description->size(), 300);
    EXPECT_EQ(list[2].startTime, xmltvNow()) << "13:00 +0100 is noon UTC";
    EXPECT_EQ(list[2].endTime, xmltvNow().addSeconds(3600)) << "08:00 -0500 is 13:00 UTC";
    EXPECT_EQ(list[3].description->size(), 299) << "never half a surrogate pair";
    EXPECT_EQ(list[1].startTime, xmltvNow());
    EXPECT_EQ(list[1].endTime, xmltvNow().addSeconds(3600));
    EXPECT_FALSE(list[4].description.has_value());

    const auto all = parse(doc);
    EXPECT_EQ(QSet<QString>(all.channels.keyBegin(), all.channels.keyEnd()), (QSet<QString>{"One.tv", "Other.tv"}))
        << "without wanted ids every channel stays";
}

TEST(XmltvParser, FixturesAreRealXmltv) {
    const QString validator = QStandardPaths::findExecutable("tv_validate_file");
    BREVLIN_REQUIRE(!validator.isEmpty(), "tv_validate_file (xmltv-util) is not installed");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The first document is the guide the window test relies on; the second adds a DOCTYPE line
    // through the prolog argument.
    const QByteArray docs[] = {windowGuide(), xmltvDocument(xmltvProgramme("News.tv", 0, 60, "<title>News</title>"),
                                                            "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n")};
    for (const QByteArray &doc : docs) {
        QFile file(dir.filePath("guide.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(doc);
        // Closing flushes the buffered bytes, which the validator, a separate process, would
        // otherwise not see.
        file.close();
        QProcess run;
        run.start(validator, {"--dtd-file", "/usr/share/xmltv/xmltv.dtd", file.fileName()});
        ASSERT_TRUE(run.waitForFinished(60'000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString() << run.readAllStandardOutput().toStdString();
    }
}

TEST(XmltvParser, GzipAndPlainStreamAcrossChunksAlike) {
    // Far more than one 64 KiB chunk, with multi-byte characters falling on every boundary.
    QByteArray programmes;
    // The programmes spread over seven channels, Ch0 to Ch6, so number 3 is looked up under Ch3.
    // Titles mix characters of two and three bytes with numbers of varying length, which shifts
    // where a chunk ends within a title.
    for (int i = 0; i < 3000; ++i)
        programmes += xmltvProgramme("Ch" + QByteArray::number(i % 7), i % 600, i % 600 + 30,
                                     "<title>Caf\xC3\xA9 \xE2\x98\x95 " + QByteArray::number(i) + "</title>");
    // The literal is split because B is a hexadecimal digit: written as one, it would become part
    // of the \xFF escape. The pound signs further down are split from their 5 for the same reason.
    programmes += xmltvProgramme("Bad", 0, 30, "<title>A\xFF" "B</title>");
    const QByteArray doc = xmltvDocument(programmes);
    // Guards the test itself: a document that fitted into one chunk would pass without showing
    // anything about boundaries.
    ASSERT_GT(doc.size(), 4 * 65536);

    const auto plain = parse(doc);
    const auto gz = parse(doc, std::nullopt, true);
    ASSERT_TRUE(plain.isComplete());
    ASSERT_TRUE(gz.isComplete());
    EXPECT_EQ(plain.channels, gz.channels);
    qsizetype count = 0;
    for (const auto &l : plain.channels) count += l.size();
    EXPECT_EQ(count, 3001);
    EXPECT_TRUE(titles(plain.channels.value("Ch3")).contains(QString::fromUtf8("Caf\xC3\xA9 \xE2\x98\x95 3")));
    EXPECT_EQ(plain.channels.value("Bad").first().title, QString("A") + QChar::ReplacementCharacter + "B")
        << "a malformed byte is replaced, the guide goes on";
}

TEST(XmltvParser, FaultsKeepWhatCameBeforeAndReportTheStop) {
    const QByteArray first = xmltvProgramme("One", 0, 30, "<title>First</title>");
    // Three MiB of blanks stand between the first programme and the next, well past the 1 MiB
    // limit some cases set. "First" is read before the limit is reached and "After" lies beyond
    // it.
    const QByteArray pad(3 * 1024 * 1024, ' ');
    const QByteArray bombDoc = xmltvDocument(first + pad + xmltvProgramme("One", 30, 60, "<title>After</title>"));
    const QByteArray gzDoc = gzipBytes(xmltvDocument(first + pad));
    // Each level names the one below ten times, so &d; would grow to 1000 times "lol", 3000
    // characters, from a few short lines. The declaration alone is enough to refuse the guide;
    // nothing is expanded to find out.
    const QByteArray laughs =
        "<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">";
    // A guide whose DOCTYPE declares `dtd`, with one programme titled `title`.
    const auto declaring = [](const QByteArray &dtd, const QByteArray &title) {
        return xmltvDocument(xmltvProgramme("One", 0, 30, "<title>" + title + "</title>"), "<!DOCTYPE tv [" + dtd + "]>\n");
    };

    struct Case {
        const char *name;
        QByteArray bytes;
        bool gzip;
        qint64 limit;
        QStringList kept;
        // Empty where the parse must fail but the wording is not pinned down.
        const char *error;
    };
    // The oversized tokens are 2 << 20 bytes, twice the cap of 1048576. In the comment case each
    // "--" becomes "- ", because XML forbids a double hyphen there and the fault would then be
    // syntax, not length. "cut document" keeps 300 bytes: the first programme ends at byte 247, so
    // the cut falls inside the second one's start tag and "First" is kept once.
    const Case cases[] = {
        {"inflated past the cap", gzipBytes(bombDoc), true, 1024 * 1024, {"First"}, "Data is over 1048576 bytes"},
        {"plain past the cap", bombDoc, false, 1024 * 1024, {"First"}, "Data is over 1048576 bytes"},
        {"cut gzip", gzDoc.left(gzDoc.size() / 2), true, XmltvParseJob::kByteLimit, {"First"}, "Truncated gzip data"},
        {"not gzip at all", xmltvDocument(first), true, XmltvParseJob::kByteLimit, {}, "Invalid gzip data"},
        {"broken mid-way", xmltvDocument(first + "<programme <<" + xmltvProgramme("One", 30, 60, "<title>x</title>")),
         false, XmltvParseJob::kByteLimit, {"First"}, ""},
        {"cut document", xmltvDocument(first + first).left(300), false, XmltvParseJob::kByteLimit, {"First"},
         ""},
        {"internal entity", declaring("<!ENTITY x \"EXPANDED\">", "&x;"), false, XmltvParseJob::kByteLimit, {},
         "Document declares entities"},
        {"external entity", declaring("<!ENTITY xxe SYSTEM \"file:///etc/hostname\">", "&xxe;"), false,
         XmltvParseJob::kByteLimit, {}, "Document declares entities"},
        {"billion laughs", declaring(laughs, "&d;"), false, XmltvParseJob::kByteLimit, {}, "Document declares entities"},
        {"a declared HTML name", declaring("<!ENTITY nbsp \"EXPANDED\">", "A&nbsp;B"), false, XmltvParseJob::kByteLimit,
         {}, "Document declares entities"},
        {"parameter entity", declaring("<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;", "x"), false,
         XmltvParseJob::kByteLimit, {}, "Document declares entities"},
        {"an entity after a comment with a quote", declaring("<!-- it's --><!ENTITY x \"EXPANDED\">", "&x;"), false,
         XmltvParseJob::kByteLimit, {}, "Document declares entities"},
        // Bounds on what one guide may cost
        {"nested too deep", xmltvDocument(first + QByteArray("<x>").repeated(100'000) + QByteArray("</x>").repeated(100'000)),
         false, XmltvParseJob::kByteLimit, {"First"}, "Elements nest over 64 deep"},
        {"a comment over the token cap", xmltvDocument(first + "<!--" + QByteArray(2 << 20, '-').replace("--", "- ") + "-->"),
         false, XmltvParseJob::kByteLimit, {"First"}, "Markup token over 1048576 bytes"},
        {"a quoted '>' keeps a long tag one token",
         xmltvDocument(first + "<x a=\"" + QByteArray(2 << 20, '>') + "\"/>"), false, XmltvParseJob::kByteLimit, {"First"},
         "Markup token over 1048576 bytes"},
        {"an endless entity name", xmltvDocument(first + "<x>&" + QByteArray(2 << 20, 'a') + ";</x>"), false,
         XmltvParseJob::kByteLimit, {"First"}, "Markup token over 1048576 bytes"},
        {"an endless CDATA in gzip", gzipBytes(xmltvDocument(first + "<x><![CDATA[" + QByteArray(2 << 20, 'c') + "]]></x>")),
         true, XmltvParseJob::kByteLimit, {"First"}, "Markup token over 1048576 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand because the bytes are already in their final form; parse() would compress
        // them again, and "not gzip at all" needs the flag without the compression.
        XmltvParseJob job;
        job.bytes = c.bytes;
        job.gzip = c.gzip;
        job.byteLimit = c.limit;
        job.window = EpgWindow::around(xmltvNow());
        const auto r = parseXmltv(job);
        ASSERT_FALSE(r.isComplete());
        if (*c.error) {
            EXPECT_EQ(*r.error, QString::fromLatin1(c.error));
        }
        // The programmes are checked although the parse failed: a fault costs the rest of the
        // guide, not what was already read. Where a declared entity is the reason, nothing is
        // kept, since the DOCTYPE comes before the first programme.
        EXPECT_EQ(titles(r.channels.value("One")), c.kept);
    }

    const auto dtd = parse(xmltvDocument(first, "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"));
    EXPECT_TRUE(dtd.isComplete()) << "the usual DOCTYPE line is harmless";
    EXPECT_EQ(titles(dtd.channels.value("One")), QStringList{"First"});
}

namespace {

// Hands its argument back so it can wrap a parse in one line. The argument is often a temporary
// that dies at the end of that statement, so callers must copy the result, as `const auto r` does,
// and not bind a reference to it. The check is an EXPECT because an ASSERT needs a function that
// returns void.
const XmltvParseResult &expectComplete(const XmltvParseResult &r) {
    EXPECT_TRUE(r.isComplete()) << r.error.value_or(QString()).toStdString();
    return r;
}

}  // namespace

// Valid guides that once showed nothing or the wrong thing.
TEST(XmltvParser, ReadsValidGuidesInEveryDeclaredForm) {
    // Minute precision and zone names, as published guides write them.
    {
        const QByteArray doc = xmltvDocument(
            "<programme start=\"202403051300 +0100\" stop=\"202403050800 EST\" channel=\"One\"><title>Minutes</title></programme>\n"
            "<programme start=\"20240305140000 CET\" channel=\"One\"><title>Named</title></programme>\n");
        const auto r = expectComplete(parse(doc));
        const auto list = r.channels.value("One");
        ASSERT_EQ(titles(list), (QStringList{"Minutes", "Named"}));
        EXPECT_EQ(list[0].startTime, xmltvNow());
        EXPECT_EQ(list[0].endTime, xmltvNow().addSeconds(3600)) << "08:00 EST is 13:00 UTC";
        EXPECT_EQ(list[1].startTime, xmltvNow().addSeconds(3600)) << "14:00 CET is 13:00 UTC";
    }
    // The declared encoding, in the bytes expat knows itself and in a table it is given.
    const QString pound = QString::fromUtf8("\xC2\xA3" "5 Caf\xC3\xA9");
    // These documents are put together by hand, since xmltvDocument() writes a UTF-8 declaration.
    // The bytes A3 and E9 mean the same characters in both single-byte encodings, so one expected
    // title serves all three cases.
    for (const auto &[label, bytes] : std::vector<std::pair<const char *, QByteArray>>{
             {"ISO-8859-1", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>") +
                                xmltvProgramme("One", 0, 30, "<title>\xA3" "5 Caf\xE9</title>") + "</tv>\n"},
             {"windows-1252", QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<tv>") +
                                  xmltvProgramme("One", 0, 30, "<title>\xA3" "5 Caf\xE9</title>") + "</tv>\n"},
             {"UTF-16", [&] {
                  // The declaration says UTF-16 without a byte order, so the byte-order mark
                  // written here is what tells the reader that it is little-endian.
                  QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
                  const QString text = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tv>") +
                                       QString::fromUtf8(xmltvProgramme("One", 0, 30, "<title>" + pound.toUtf8() + "</title>")) +
                                       "</tv>\n";
                  return QByteArray(utf16(text));
              }()}}) {
        SCOPED_TRACE(label);
        const auto r = expectComplete(parse(bytes));
        EXPECT_EQ(titles(r.channels.value("One")), QStringList{pound});
    }
    // The encoding named where the declaration ends, past a long declaration's first bytes or in
    // a later gzip member than the first; whether the body is UTF-8 is known only then.
    {
        const QByteArray latin1 = xmltvProgramme("One", 0, 30, "<title>\xA3" "5 Caf\xE9</title>");
        // The 300 blanks are legal inside the declaration and push the encoding's name far from
        // the start. A reader that decided too early would take the body for UTF-8 and turn A3 and
        // E9 into replacement characters.
        const QByteArray spaced =
            "<?xml version=\"1.0\"" + QByteArray(300, ' ') + "encoding=\"ISO-8859-1\"?>\n<tv>" + latin1 + "</tv>\n";
        const QByteArray late = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>" + latin1 + "</tv>\n";
        const QByteArray bomUtf8 = "\xEF\xBB\xBF<?xml version=\"1.0\"" + QByteArray(300, ' ') + "encoding=\"UTF-8\"?>\n<tv>" +
                                   xmltvProgramme("One", 0, 30, "<title>" + pound.toUtf8() + "</title>") + "</tv>\n";
        struct Case {
            const char *name;
            QByteArray bytes;
            bool gzip;
        };
        const Case cases[] = {
            {"a long declaration", spaced, false},
            {"a long declaration, inflated", gzipBytes(spaced), true},
            {"the declaration over two gzip members", gzipBytes(late.left(9)) + gzipBytes(late.mid(9)), true},
            {"a byte-order mark and a long UTF-8 declaration", bomUtf8, false},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            XmltvParseJob job;
            job.bytes = c.bytes;
            job.gzip = c.gzip;
            job.window = EpgWindow::around(xmltvNow());
            const auto r = expectComplete(parseXmltv(job));
            EXPECT_EQ(titles(r.channels.value("One")), QStringList{pound});
        }
    }
    // An internal subset whose comments and instructions hold quotes, and whose declarations
    // hold the subset's own closing bytes in literals, before more than a token's cap of guide.
    {
        // Two MiB of blanks follow the programme. A guard that took the apostrophe in the comment
        // for an opening quote, or lost track of the subset's end, would go on collecting one
        // token through them and stop at the 1 MiB cap.
        const QByteArray doc = xmltvDocument(
            xmltvProgramme("One", 0, 30, "<title>Subset</title>") + QByteArray(2 << 20, ' '),
            "<!DOCTYPE tv [ <!-- it's here --> <?note a \" alone ?> <!ELEMENT tv ANY>\n"
            "<!ATTLIST tv generator-info-name CDATA \"a]>'b\"> ]>\n");
        const auto r = expectComplete(parse(doc));
        EXPECT_EQ(titles(r.channels.value("One")), QStringList{"Subset"});
    }
    // HTML names read as their characters, undeclared, with and without a DOCTYPE line; the
    // rest of the guide is still read, and so is a guide with bytes after its end.
    for (const QByteArray &prolog : {QByteArray(), QByteArray("<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n")}) {
        SCOPED_TRACE(prolog.toStdString());
        // The undeclared &unknown; gives no text and no error, which leaves the two blanks around
        // it side by side in "Not  here". The number reference &#33; is the exclamation mark.
        const QByteArray doc =
            xmltvDocument(xmltvProgramme("One", 0, 30, "<title>Caf&eacute;&nbsp;Noir &amp; &hellip;&#33;</title>") +
                              xmltvProgramme("One", 30, 60, "<title>After</title><desc>Not &unknown; here</desc>"),
                          prolog) +
            QByteArray("\0\0trailing", 10);
        const auto r = expectComplete(parse(doc));
        const auto list = r.channels.value("One");
        EXPECT_EQ(titles(list), (QStringList{QString::fromUtf8("Caf\xC3\xA9\xC2\xA0Noir & \xE2\x80\xA6!"), "After"}));
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list[1].description, "Not  here");
    }
}

// Nothing from outside the bytes is read: the external subset a guide names stays unread, so what
// it declares is neither expanded nor refused.
TEST(XmltvParser, NeverLoadsTheDtdAGuideNames) {
    // The DTD really exists on disk and declares x, so a parser that followed the reference would
    // produce "AEXPANDEDB". "AB" shows that it was left unread and the unknown reference dropped.
    QTemporaryDir dir;
    QFile dtd(dir.filePath("evil.dtd"));
    ASSERT_TRUE(dtd.open(QIODevice::WriteOnly));
    dtd.write("<!ENTITY x \"EXPANDED\">\n");
    dtd.close();
    const QByteArray prolog = "<!DOCTYPE tv SYSTEM \"" + QUrl::fromLocalFile(dtd.fileName()).toEncoded() + "\">\n";
    const auto r = expectComplete(parse(xmltvDocument(xmltvProgramme("One", 0, 30, "<title>A&x;B</title>"), prolog)));
    EXPECT_EQ(titles(r.channels.value("One")), QStringList{"AB"});
}

TEST(XmltvParser, TitlesAndDescriptionsAreCappedWhileRead) {
    const QByteArray huge(8 << 20, 'T');
    // The first title has two blanks before 8 MiB of text; they must not count towards the 1024
    // kept. In the second description the text trimmed as a whole is 402 long and ends in "e", so
    // cutting it to 300 leaves "d" and 299 blanks, which must not be trimmed again.
    const QByteArray doc = xmltvDocument(
        xmltvProgramme("One", 0, 30, "<title>  " + huge + "</title><desc>\n" + huge + "</desc>") +
        xmltvProgramme("One", 30, 60, "<title>Short" + QByteArray(5000, ' ') + "</title><desc>d" + QByteArray(400, ' ') + "e</desc>"));
    const auto r = expectComplete(parse(doc, std::nullopt, true));
    const auto list = r.channels.value("One");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].title, QString(1024, u'T'));
    EXPECT_EQ(list[0].description, QString(300, u'T'));
    EXPECT_EQ(list[1].title, "Short") << "trailing blanks past the cap are still trimmed";
    EXPECT_EQ(list[1].description, "d" + QString(299, u' ')) << "as trimming first, then cutting";
}

// The guard hands on every byte once, in order, cut only between tokens, however the pieces fall.
TEST(XmlFeedGuard, CutsOnlyBetweenTokensAndLosesNothing) {
    // Filled with bytes that mislead a simple scan: '>' inside a comment, an instruction, an
    // attribute and CDATA, quotes of one kind inside the other, and "]>" within the DOCTYPE before
    // its real end.
    const QByteArray doc = xmltvDocument(
        "<!-- a -- comment > with markup <tag> -->\n<?pi some ? > thing?>\n" +
        xmltvProgramme("One", 0, 30, "<title a='x>y' b=\"p'q\">A &amp; B &eacute; \xC3\xA9\xE2\x98\x95</title>"
                                     "<desc><![CDATA[ <not> ]] > a tag ]]></desc>"),
        "<!DOCTYPE tv [ <!-- it's ]> <x> --> <?pi a \" ]> ?> <!ELEMENT tv ANY>\n"
        "<!ATTLIST tv generator-info-name CDATA \"a]>'b\"> ]>\n");
    for (int round = 0; round < 200; ++round) {
        QByteArray out;
        bool cutInsideToken = false;
        XmlFeedGuard guard(
            [&](QByteArrayView piece) {
                // The test looks at all the output so far, not at the single piece, because a
                // token opened earlier would go unnoticed in a piece without '<'. A character cut
                // in half decodes to a replacement character and no longer encodes back to the
                // same bytes, which the round trip reveals.
                out += piece;
                // A cut never leaves a tag, comment or reference open: the last '<' is closed.
                const qsizetype lt = out.lastIndexOf('<'), gt = out.lastIndexOf('>');
                const qsizetype amp = out.lastIndexOf('&'), semi = out.lastIndexOf(';');
                if (lt > gt || amp > semi || QString::fromUtf8(out).toUtf8() != out) cutInsideToken = true;
                return true;
            },
            true);
        for (qsizetype at = 0; at < doc.size();) {
            // Odd rounds push 1 to 3 bytes at a time, even rounds 1 to 40, never past the end of
            // the document. The sizes are random, so two runs do not test the same cuts.
            const qsizetype n = std::min<qsizetype>(doc.size() - at, 1 + QRandomGenerator::global()->bounded(round % 2 ? 3 : 40));
            ASSERT_TRUE(guard.push(QByteArrayView(doc).sliced(at, n)));
            at += n;
        }
        ASSERT_TRUE(guard.finish());
        EXPECT_EQ(out, doc);
        EXPECT_FALSE(cutInsideToken);
    }
    QByteArray repaired;
    XmlFeedGuard utf8([&](QByteArrayView p) { return repaired += p, true; }, true);
    // One byte per push, and the view points at the loop variable, which holds the next byte by
    // the next push. Whatever the guard holds back must therefore be its own copy. FF is one bad
    // byte and E2 98 the start of a three-byte character that never ends; each of the two faults
    // becomes a single replacement character.
    for (char c : QByteArray("<a>\xC3\xA9\xFF\xE2\x98</a>")) utf8.push(QByteArrayView(&c, 1));
    utf8.finish();
    EXPECT_EQ(repaired, QByteArray("<a>\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD</a>"));
}

TEST(XmlFeedGuard, KnowsWhenADocumentIsUtf8) {
    // The answer has three states, and the empty one means that more bytes are needed. Even a
    // complete encoding attribute stays undecided until the declaration is closed by "?>". The
    // UTF-16 entry below gives its length because it contains zero bytes.
    const std::optional<bool> more;
    const std::pair<QByteArrayView, std::optional<bool>> cases[] = {
        {"<tv>", true},
        {"<?xml version=\"1.0\"?><tv>", true},
        {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>", true},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
        {QByteArrayView("\xFF\xFE<\0?\0", 6), false},
        {"<?xml-stylesheet href=\"a\"?><tv>", true},
        // Not yet known: the declaration may still name another encoding.
        {"<", more},
        {"\xEF\xBB", more},
        {"\xEF\xBB\xBF<?x", more},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"", more},
    };
    for (const auto &[head, expected] : cases) EXPECT_EQ(declaresUtf8(head), expected) << head.toByteArray().toStdString();
}

namespace {

// `doc` as gzip members of `size` bytes each, as a server that flushes every few bytes sends it.
QByteArray gzipMembers(const QByteArray &doc, qsizetype size) {
    // The size must be above zero, or the loop would not advance; the caller uses 0 to mean plain
    // data and then does not call this. The last piece may be shorter than the others.
    QHash<QByteArray, QByteArray> made;  // most pieces repeat: each is compressed once
    QByteArray out;
    for (qsizetype at = 0; at < doc.size(); at += size) {
        const QByteArray piece = doc.mid(at, size);
        auto it = made.find(piece);
        if (it == made.end()) it = made.insert(piece, gzipBytes(piece));
        out += *it;
    }
    return out;
}

}  // namespace

// However small the pieces the document arrives in, each byte is gone over a few times, not once
// for every later piece: an entity reference or an XML declaration that stays open over many
// pieces is searched on from where its search stopped.
TEST(XmltvParser, GoesOverEachByteAFewTimesHoweverThePiecesFall) {
    // The name is no known entity, so the reference yields nothing and "AB" remains. The lengths
    // used stay below the 1 MiB token cap, so the reference is read to its end and not refused.
    const auto reference = [](qsizetype name) {
        return xmltvDocument(xmltvProgramme("One", 0, 30, "<title>A&" + QByteArray(name, 'n') + ";B</title>"));
    };
    const QByteArray latin1 = xmltvProgramme("One", 0, 30, "<title>\xA3" "5 Caf\xE9</title>");
    const QByteArray declaration =
        "<?xml version=\"1.0\"" + QByteArray(16 * 1024, ' ') + "encoding=\"ISO-8859-1\"?>\n<tv>" + latin1 + "</tv>\n";
    struct Case {
        const char *name;
        QByteArray doc;
        qsizetype member;  // 0: plain, read in the parser's own chunks
        QString title;
    };
    // A reference of 64 KiB in 64-byte members stays open over 1024 pieces. Searching it from its
    // start for each piece would go over about 32 KiB on average, 32 MiB in all, some 500 times
    // the document.
    const Case cases[] = {
        {"a long reference in 64-byte members", reference(64 * 1024), 64, "AB"},
        {"a long reference in 256-byte members", reference(256 * 1024), 256, "AB"},
        {"a long reference across plain chunks", reference(768 * 1024), 0, "AB"},
        {"a long declaration in 1-byte members", declaration, 1, QString::fromUtf8("\xC2\xA3" "5 Caf\xC3\xA9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XmltvParseJob job;
        job.bytes = c.member ? gzipMembers(c.doc, c.member) : c.doc;
        job.gzip = c.member > 0;
        job.window = EpgWindow::around(xmltvNow());
        const auto r = expectComplete(parseXmltv(job));
        EXPECT_EQ(titles(r.channels.value("One")), QStringList{c.title});
        // Counts bytes gone over instead of measuring time, so the result does not depend on the
        // machine. The factor 6 leaves room for several passes over each byte but none for work
        // that grows with the number of pieces.
        EXPECT_LE(r.scanned, 6 * c.doc.size()) << "of " << c.doc.size() << " bytes";
    }
}
