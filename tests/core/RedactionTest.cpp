#include "app/core/AppLogger.h"
#include "app/core/CrashReporter.h"

#include <QUrl>
#include <QUrlQuery>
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
        RedactionCase{"plain_text", "nothing to hide", "nothing to hide"},
        // Stream paths: component encoding leaves ' in a password; the panel's path prefix varies.
        RedactionCase{"stream_pass_apostrophe", "http://h/live/bob/pa'ss/1.ts", "http://h/live/***/***/1.ts"},
        RedactionCase{"stream_pass_quote", R"(url http://h/movie/bob/p"w/5.mkv failed)", "url http://h/movie/***/***/5.mkv failed"},
        RedactionCase{"stream_pass_leading_quote_timeshift", "http://h/timeshift/bob/'pw/60/2024-01-01:10-00/7.ts",
                      "http://h/timeshift/***/***/60/2024-01-01:10-00/7.ts"},
        RedactionCase{"stream_other_prefix", "GET http://h:8080/play/joe/s3cret/123.ts", "GET http://h:8080/play/***/***/123.ts"},
        RedactionCase{"stream_other_prefix_bare_id", R"({"u":"https://h/hls/joe/s'3/9"})", R"({"u":"https://h/hls/***/***/9"})"},
        RedactionCase{"bare_id_pass_apostrophe", "http://h/joe/it's/42", "http://h/***/***/42"},
        RedactionCase{"three_segments_kept", "http://h/api/v1/items and /api/v1/items/3", "http://h/api/v1/items and /api/v1/items/3"},
        RedactionCase{"deeper_path_kept", "http://h/a/b/c/d/123.ts", "http://h/a/b/c/d/123.ts"},
        RedactionCase{"id_not_last_kept", "http://h/x/y/z/123/more", "http://h/x/y/z/123/more"},
        RedactionCase{"json_apart_not_joined", R"({"a":"/live/","b":"/x/y"})", R"({"a":"/live/","b":"/x/y"})"},
        // Query values
        RedactionCase{"query_more_names", "a?passwd=1&pw=2&apikey=3&api_key=4&key=5&session=6&Api-Key=7&page=8",
                      "a?passwd=***&pw=***&apikey=***&api_key=***&key=***&session=***&Api-Key=***&page=8"},
        RedactionCase{"query_key_inside_word_kept", "a?monkey=1&keyboard=2", "a?monkey=1&keyboard=2"},
        RedactionCase{"query_pass_apostrophe", "get.php?username=bob&password=it's&type=m3u",
                      "get.php?username=***&password=***&type=m3u"},
        RedactionCase{"query_quoted_url_keeps_quote", "open 'http://h/?token=abc' failed", "open 'http://h/?token=***' failed"},
        // JSON fields: a quoted value is masked whole, up to its closing unescaped quote.
        RedactionCase{"json_pass_and_token", R"({"js":{"token":"5F2A9C"},"pass":"pw"})", R"({"js":{"token":"***"},"pass":"***"})"},
        RedactionCase{"json_blank_and_comma", R"({"password":"a b, c","x":1})", R"({"password":"***","x":1})"},
        RedactionCase{"json_escaped_quote", R"({"password":"a\"b c","x":1})", R"({"password":"***","x":1})"},
        RedactionCase{"json_single_quotes", "{'secret': 'a b'}", "{'secret': '***'}"},
        RedactionCase{"json_unterminated", R"({"password":"a b)", R"({"password":"***)"},
        RedactionCase{"json_bare_number", R"({"pass": 1234, "n": 2})", R"({"pass": ***, "n": 2})"},
        RedactionCase{"json_words_with_pass_kept", R"({"bypass":true,"tokens":3})", R"({"bypass":true,"tokens":3})"},
        // Authorization forms
        RedactionCase{"bearer_alone", "sent Bearer abc-123_x.y/z= to h", "sent Bearer *** to h"},
        RedactionCase{"authorization_basic", "authorization=Basic dXNlcjpwYXNz end", "authorization=*** end"},
        RedactionCase{"authorization_json_with_scheme", R"({"Authorization":"Bearer a b"})", R"({"Authorization":"***"})"},
        RedactionCase{"x_api_key_header", "X-Api-Key: k-123 sent", "X-Api-Key: *** sent"},
        // MAC addresses in cookies and queries
        RedactionCase{"mac_percent_encoded", "Cookie: mac=00%3A1A%3A79%3Aab%3Acd%3AEF; stb_lang=en",
                      "Cookie: mac=**:**:**:**:**:**; stb_lang=en"},
        RedactionCase{"mac_bare_hex", "load.php?mac=001A79ABCDEF&x=1", "load.php?mac=**:**:**:**:**:**&x=1"},
        RedactionCase{"bare_hex_without_mac_kept", "id=001A79ABCDEF", "id=001A79ABCDEF"},
        RedactionCase{"mac_bare_hex_after_word", "portal refused mac 001A79123456 again", "portal refused mac **:**:**:**:**:** again"},
        // Sign-in and step-up secrets
        RedactionCase{"query_code", "GET /callback?code=4/0AbCd&scope=email", "GET /callback?code=***&scope=email"},
        RedactionCase{"query_error_code_kept", "reply error_code=42 x", "reply error_code=42 x"},
        RedactionCase{"error_code_in_text_kept", "sign in failed: code=invalid_credentials, status=400",
                      "sign in failed: code=invalid_credentials, status=400"},
        RedactionCase{"json_sign_in_secrets", R"({"auth_code":"ac1","code_verifier":"v-2","p_step_up_proof":"p3","n":1})",
                      R"({"auth_code":"***","code_verifier":"***","p_step_up_proof":"***","n":1})"},
        RedactionCase{"token_first_hls_path", "GET http://h:8080/hlsr/t0k3n/bob/s3cret/123/index.m3u8 failed",
                      "GET http://h:8080/hlsr/***/***/***/123/index.m3u8 failed"},
        RedactionCase{"nested_encoded_query", "go?next=http%3A%2F%2Fh%2Fa%3Fusername%3Dbob%26password%3Ds3cr%2Bt%26x%3D1",
                      "go?next=http%3A%2F%2Fh%2Fa%3Fusername%3D***%26password%3D***%26x%3D1"}),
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

TEST(RedactUrl, MasksTheQueryNamesTheTextRulesMask) {
    for (const char *name : {"passwd", "pw", "key", "session", "api-key", "API_KEY"}) {
        const QUrl out = redactUrl(QUrl(QStringLiteral("http://h/p?%1=s3cret&page=2").arg(name)));
        EXPECT_EQ(out.query().toStdString(), QStringLiteral("%1=***&page=2").arg(name).toStdString());
    }
}

TEST(RedactUrl, MasksTokenFirstPathsSignInCodesAndNestedQueries) {
    const QUrl hls = redactUrl(QUrl("http://h/hlsr/t0k3n/bob/s3cret/123/index.m3u8"));
    EXPECT_EQ(hls.path().toStdString(), "/hlsr/***/***/***/123/index.m3u8");
    EXPECT_EQ(redactUrl(QUrl("http://127.0.0.1:5/cb?code=4/0Ab&state=s")).query().toStdString(), "code=***&state=s");
    const QUrl nested = redactUrl(QUrl("http://h/go?next=http%3A%2F%2Fp%2Fa%3Fusername%3Dbob%26password%3Ds3cret&page=2"));
    const QString next = QUrlQuery(nested).queryItemValue("next", QUrl::FullyDecoded);
    EXPECT_FALSE(next.contains("s3cret")) << next.toStdString();
    EXPECT_FALSE(next.contains("bob")) << next.toStdString();
    EXPECT_TRUE(next.startsWith("http://p/a?")) << next.toStdString();
    EXPECT_EQ(QUrlQuery(nested).queryItemValue("page"), "2");
}
