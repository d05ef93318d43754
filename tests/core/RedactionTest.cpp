#include "app/core/AppLogger.h"
#include "app/core/CrashReporter.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace brevlin;

struct RedactionCase {
    const char *name;
    const char *input;
    const char *expected;
};

class Redaction : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(Redaction, MasksInRuleOrder) {
    EXPECT_EQ(redactSecrets(QString::fromUtf8(GetParam().input)).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Redaction,
    ::testing::Values(
        RedactionCase{"rule1_authority", "GET http://bob:s3cret@panel.tv:8080/x", "GET http://***:***@panel.tv:8080/x"},
        RedactionCase{"rule1_case", "HTTPS://Bob:Pw@h/", "HTTPS://***:***@h/"},
        RedactionCase{"rule2_live", "http://h:80/live/bob/pw/123.ts", "http://h:80/live/***/***/123.ts"},
        RedactionCase{"rule2_series", "http://h/SERIES/bob/pw/9.mkv", "http://h/SERIES/***/***/9.mkv"},
        RedactionCase{"rule3_bare_id", "http://h:80/bob/pw/123", "http://h:80/***/***/123"},
        RedactionCase{"rule3_id_ext", "see http://h/bob/pw/77.m3u8 now", "see http://h/***/***/77.m3u8 now"},
        RedactionCase{"rule3_not_numeric", "http://h/a/b/c", "http://h/a/b/c"},
        RedactionCase{"rule4_query", "player_api.php?username=bob&password=pw&type=m3u",
                      "player_api.php?username=***&password=***&type=m3u"},
        RedactionCase{"rule4_upper", "x?USERNAME=bob", "x?USERNAME=***"},
        RedactionCase{"rule4_token", "load.php?token=abc&x=1", "load.php?token=***&x=1"},
        RedactionCase{"rule4_play_token", "ch?play_token=ZZ9&x=1", "ch?play_token=***&x=1"},
        RedactionCase{"rule5_bearer", "Authorization: Bearer abc.def", "Authorization: ***"},
        RedactionCase{"rule5_json", R"({"authorization":"xyz"})", R"({"authorization":"***"})"},
        RedactionCase{"rule6_json", R"({"password": "pw1", "refresh_token":"r"})", R"({"password": "***", "refresh_token":"***"})"},
        RedactionCase{"rule6_apikey", "apikey: k123", "apikey: ***"},
        RedactionCase{"rule7_jwt", "t eyJhbGc.eyJzdWIi.sig-1 end", "t ***.***.*** end"},
        RedactionCase{"rule8_email", "user jane.doe+x@mail.example.com failed", "user ***@*** failed"},
        RedactionCase{"rule9_mac_lower", "mac 00:1a:79:ab:cd:ef", "mac **:**:**:**:**:**"},
        RedactionCase{"rule9_mac_dashes", "mac 00-1A-79-AB-CD-EF", "mac **:**:**:**:**:**"},
        RedactionCase{"rule9_mixed_separators_kept", "00:1A-79:AB-CD:EF", "00:1A-79:AB-CD:EF"},
        // Order: rule 2 masks first, so rule 3 finds nothing left to mask.
        RedactionCase{"order_2_before_3", "http://h/live/u/p/123", "http://h/live/***/***/123"},
        // Order: rule 1 consumes the authority, then rule 4 masks the query.
        RedactionCase{"order_1_then_4", "http://a:b@h/p?pass=x", "http://***:***@h/p?pass=***"},
        RedactionCase{"plain_text", "nothing to hide", "nothing to hide"}),
    [](const auto &info) { return std::string(info.param.name); });

class LoggerLines : public ::testing::Test {
protected:
    void SetUp() override {
        AppLogger::TEST_setLineObserver([this](const QString &l) { lines << l; });
    }
    void TearDown() override { AppLogger::TEST_setLineObserver({}); }
    QStringList lines;
};

TEST_F(LoggerLines, ErrorLineShapeAndCut) {
    AppLogger logger;
    logger.logError(QString(500, 'a'), "Tag");
    logger.logError(QString(501, 'b'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "[error] [@Tag] " + QString(500, 'a'));
    EXPECT_EQ(lines[1], "[error] " + QString(500, 'b') + "...");
}

TEST_F(LoggerLines, CriticalIsNotCutAndRecordsError) {
    struct Recorder : NoopCrashReporter {
        QStringList logs, errors;
        void log(const QString &l) override { logs << l; }
        void recordError(const QString &e, const QString &, const QString &reason) override { errors << e + "|" + reason; }
    };
    auto rec = std::make_shared<Recorder>();
    installCrashReporter(rec);
    AppLogger().logCritical(QString(600, 'c') + " password=hunter2", "Repo");
    installCrashReporter(nullptr);
    ASSERT_EQ(rec->logs.size(), 1);
    EXPECT_TRUE(rec->logs[0].startsWith("[critical] [@Repo] cccc"));
    EXPECT_TRUE(rec->logs[0].endsWith("password=***"));
    EXPECT_EQ(rec->logs[0].size(), QString("[critical] [@Repo] ").size() + 600 + QString(" password=***").size());
    ASSERT_EQ(rec->errors.size(), 1);
    EXPECT_EQ(rec->errors[0], rec->logs[0] + "|critical");
}

TEST(RedactUrl, MasksUserInfoQueryAndMatchingSegments) {
    const QUrl in("http://me:pw@host:8080/bob/live/s3cret/1.ts?username=bob&password=s3cret&access_token=x&page=2#frag");
    const QUrl out = redactUrl(in);
    EXPECT_EQ(out.userInfo(), "***");
    EXPECT_EQ(out.host(), "host");
    EXPECT_EQ(out.port(), 8080);
    EXPECT_EQ(out.fragment(), "frag");
    EXPECT_EQ(out.path(), "/***/live/***/1.ts");
    EXPECT_EQ(out.query(), "username=***&password=***&access_token=***&page=2");
}

TEST(RedactUrl, WithoutQueryStaysWithoutQuery) {
    const QUrl out = redactUrl(QUrl("https://h/a/b"));
    EXPECT_FALSE(out.hasQuery());
    EXPECT_EQ(out.toString(), "https://h/a/b");
}
