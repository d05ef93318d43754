#include "app/library/epg/XmltvParser.h"
#include "tests/library/epg/XmltvFixtures.h"
#include "tests/support/Gzip.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::test;

namespace {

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
    const Case cases[] = {
        {"20240305120000", 0},          {"20240305120000 +0000", 0}, {"20240305120000 +0100", -60},
        {"20240305120000 +01:00", -60}, {"20240305120000 -0500", 300}, {"20240305120000-0130", 90},
        {"20240305120000 Z", 0},        {" 20240305120000 +0100 ", -60}, {"20240305120000 EST", 0},
        {"2024030512000", std::nullopt}, {"2024030512x000 +0000", std::nullopt}, {"20240231120000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = parseXmltvTime(QString::fromLatin1(c.text));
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
    const QString longDesc(400, u'd');
    const QString surrogateDesc = QString(299, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail";
    QByteArray programmes;
    programmes += xmltvProgramme("One.tv", -180, -61, "<title>Ended 61 min ago</title>");
    programmes += xmltvProgramme("One.tv", 35 * 60, 35 * 60 + 30, "<title>In 35 h</title>");
    programmes += xmltvProgramme("One.tv", 37 * 60, 37 * 60 + 30, "<title>In 37 h</title>");
    programmes += xmltvProgramme("One.tv", -50, kNoStop, "<title>No stop</title>");
    programmes += xmltvProgramme("One.tv", -100, kNoStop, "<title>No stop, over</title>");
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
    broken += xmltvProgramme("", 0, 60, "<title>No channel</title>");
    broken += "<programme channel=\"One.tv\"><title>No start</title></programme>\n<title>Outside</title>";
    QByteArray doc = windowGuide();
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
    if (validator.isEmpty()) GTEST_SKIP() << "tv_validate_file (xmltv-util) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray docs[] = {windowGuide(), xmltvDocument(xmltvProgramme("News.tv", 0, 60, "<title>News</title>"),
                                                            "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n")};
    for (const QByteArray &doc : docs) {
        QFile file(dir.filePath("guide.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(doc);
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
    for (int i = 0; i < 3000; ++i)
        programmes += xmltvProgramme("Ch" + QByteArray::number(i % 7), i % 600, i % 600 + 30,
                                     "<title>Caf\xC3\xA9 \xE2\x98\x95 " + QByteArray::number(i) + "</title>");
    programmes += xmltvProgramme("Bad", 0, 30, "<title>A\xFF" "B</title>");
    const QByteArray doc = xmltvDocument(programmes);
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
    const QByteArray pad(3 * 1024 * 1024, ' ');
    const QByteArray bombDoc = xmltvDocument(first + pad + xmltvProgramme("One", 30, 60, "<title>After</title>"));
    const QByteArray gzDoc = gzipBytes(xmltvDocument(first + pad));
    const QByteArray laughs =
        "<!DOCTYPE tv [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>\n";

    struct Case {
        const char *name;
        QByteArray bytes;
        bool gzip;
        qint64 limit;
        QStringList kept;
        const char *error;
    };
    const Case cases[] = {
        {"inflated past the cap", gzipBytes(bombDoc), true, 1024 * 1024, {"First"}, "Data is over 1048576 bytes"},
        {"plain past the cap", bombDoc, false, 1024 * 1024, {"First"}, "Data is over 1048576 bytes"},
        {"cut gzip", gzDoc.left(gzDoc.size() / 2), true, XmltvParseJob::kByteLimit, {"First"}, "Truncated gzip data"},
        {"not gzip at all", xmltvDocument(first), true, XmltvParseJob::kByteLimit, {}, "Invalid gzip data"},
        {"broken mid-way", xmltvDocument(first + "<programme <<" + xmltvProgramme("One", 30, 60, "<title>x</title>")),
         false, XmltvParseJob::kByteLimit, {"First"}, ""},
        {"cut document", xmltvDocument(first + first).left(300), false, XmltvParseJob::kByteLimit, {"First"},
         ""},
        {"internal entity", xmltvDocument(xmltvProgramme("One", 0, 30, "<title>&x;</title>"),
                                          "<!DOCTYPE tv [<!ENTITY x \"EXPANDED\">]>\n"),
         false, XmltvParseJob::kByteLimit, {}, "Document declares entities"},
        {"external entity", xmltvDocument(xmltvProgramme("One", 0, 30, "<title>&xxe;</title>"),
                                          "<!DOCTYPE tv [<!ENTITY xxe SYSTEM \"file:///etc/hostname\">]>\n"),
         false, XmltvParseJob::kByteLimit, {}, "Document declares entities"},
        {"billion laughs", xmltvDocument(xmltvProgramme("One", 0, 30, "<title>&d;</title>"), laughs), false,
         XmltvParseJob::kByteLimit, {}, "Document declares entities"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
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
        EXPECT_EQ(titles(r.channels.value("One")), c.kept);
    }

    const auto dtd = parse(xmltvDocument(first, "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"));
    EXPECT_TRUE(dtd.isComplete()) << "the usual DOCTYPE line is harmless";
    EXPECT_EQ(titles(dtd.channels.value("One")), QStringList{"First"});
}
