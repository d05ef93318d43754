// TV sign-in approval: the code rules, the steps of the controller over a scripted repository,
// the repository over the fake backend's procedures, and the QR decoder fed with codes that
// libqrencode draws.

#include "app/identity/tvapproval/ApproveTvLoginController.h"
#include "app/identity/tvapproval/QrScanner.h"
#include "app/identity/tvapproval/TvLoginCode.h"
#include "tests/identity/AuthFixture.h"
#include "tests/identity/TvLoginFakes.h"
#include "tests/support/LogCapture.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <gtest/gtest.h>
#include <qrencode.h>

using namespace brevlin;
using namespace brevlin::test;

namespace {

// ---- code rules ---------------------------------------------------------------------------------

struct PayloadCase {
    const char *input;
    // Empty when the input has to be refused, which keeps a refusal apart from an empty code.
    std::optional<const char *> code;
};

class TvLoginPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(TvLoginPayload, GivesTheCanonicalCodeOrNone) {
    const auto got = parseTvLoginPayload(QString::fromUtf8(GetParam().input));
    if (GetParam().code) {
        ASSERT_TRUE(got) << GetParam().input;
        EXPECT_EQ(got->toStdString(), *GetParam().code);
    } else {
        // Prints what was wrongly accepted, which value_or allows even when there is no code.
        EXPECT_FALSE(got) << GetParam().input << " -> " << got.value_or(QString()).toStdString();
    }
}

// Outer white space, letter case and the place of the dashes don't matter: AB-CD-23-45 is cleaned
// to ABCD2345 and written ABCD-2345. Exactly eight characters must remain, so seven (abc2345) and
// nine (abcd23456) fail. An underscore or a space inside the code isn't dropped but refuses it.
INSTANTIATE_TEST_SUITE_P(Codes, TvLoginPayload,
                         ::testing::Values(PayloadCase{"abcd2345", "ABCD-2345"}, PayloadCase{"ABCD-2345", "ABCD-2345"},
                                           PayloadCase{"  abcd-2345 \n", "ABCD-2345"}, PayloadCase{"AB-CD-23-45", "ABCD-2345"},
                                           PayloadCase{"abc2345", std::nullopt}, PayloadCase{"abcd23456", std::nullopt},
                                           PayloadCase{"ABCD_234", std::nullopt}, PayloadCase{"ABCD 2345", std::nullopt},
                                           PayloadCase{"", std::nullopt}));
// Only the scheme brevlin itself is accepted, so https and brevlinx fail with the same query. What
// follows the scheme is free, and code may stand behind other parameters. Its value is
// percent-decoded and then held to the code rules: %20abcd-2345%20 loses its spaces, while abcd234
// is one character short.
INSTANTIATE_TEST_SUITE_P(Links, TvLoginPayload,
                         ::testing::Values(PayloadCase{"brevlin://tv-login?code=abcd2345", "ABCD-2345"},
                                           PayloadCase{"brevlin:login?x=1&code=%20abcd-2345%20", "ABCD-2345"},
                                           PayloadCase{"https://brevlin.example/tv-login?code=abcd2345", std::nullopt},
                                           PayloadCase{"brevlinx://tv-login?code=abcd2345", std::nullopt},
                                           PayloadCase{"brevlin://tv-login?other=abcd2345", std::nullopt},
                                           PayloadCase{"brevlin://tv-login?code=abcd234", std::nullopt}));

// The same lower-case text passes parseTvLoginPayload above, so raising the case is not this
// function's work. A caller that uses it directly has to bring capitals.
TEST(TvLoginCode, NormalisingAloneIsCaseSensitive) {
    EXPECT_FALSE(normalizeTvLoginCode(QStringLiteral("abcd2345")));
    EXPECT_EQ(normalizeTvLoginCode(QStringLiteral("ABCD2345")), QStringLiteral("ABCD-2345"));
}

// The field drops what can't belong to a code, raises the case, cuts at eight characters and sets
// the dash itself. So "ab cd-2345x" becomes ABCD2345X, then ABCD2345, then ABCD-2345. The dash
// appears only with the fifth character: ABCD- shrinks to ABCD, so deleting backwards doesn't get
// stuck on it.
TEST(TvLoginCode, TheFieldFormatsEveryEdit) {
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"ab cd-2345x", "ABCD-2345"}, {"abcd", "ABCD"}, {"abcde", "ABCD-E"}, {"ABCD-", "ABCD"},
        {"ABCD-2345-XY", "ABCD-2345"}, {"é!a1", "A1"}, {"", ""}};
    for (const auto &[typed, shown] : cases)
        EXPECT_EQ(formatTvLoginCodeInput(QString::fromUtf8(typed)).toStdString(), shown) << typed;
}

// ---- the controller's steps -----------------------------------------------------------------------

class ApproveTvLoginSteps : public ::testing::Test {
protected:
    // Despite its name this approves nothing. It enters a code, by default a valid one, which
    // takes the controller to the confirming step where a test can approve or deny.
    void confirm(const char *typed = "abcd2345") { controller.submitManualCode(QString::fromLatin1(typed)); }
    ApproveTvLoginStep step() const { return controller.state().step; }

    // Members are built in the order they stand, so the repository and analytics have to come
    // before the controller that receives them.
    std::shared_ptr<ScriptedTvLogins> repository = std::make_shared<ScriptedTvLogins>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    // The translator only puts T: before the key. A test can then check which text was chosen, and
    // that it went through translation, without depending on any wording.
    ApproveTvLoginController controller{repository, std::make_shared<AppLogger>(), analytics,
                                        [](const QString &key) { return QStringLiteral("T:") + key; }};
    test::LogCapture log;
    // A reference into the capture above, which therefore has to be declared first.
    QStringList &logLines = log.lines;
};

TEST_F(ApproveTvLoginSteps, ManualEntryAcceptsOnlyAValidCode) {
    EXPECT_EQ(step(), ApproveTvLoginStep::entry);
    controller.submitManualCode(QStringLiteral("abc"));
    EXPECT_EQ(step(), ApproveTvLoginStep::entry);
    EXPECT_EQ(controller.state().errorMessage, QStringLiteral("T:tv_login_approve_invalid_code"));
    // Spaces around the code and an extra dash are accepted here too, so typed codes follow the
    // payload rules. Going on also clears the message left by the refused entry.
    confirm(" ab-cd-2345 ");
    EXPECT_EQ(step(), ApproveTvLoginStep::confirming);
    EXPECT_EQ(controller.state().code, QStringLiteral("ABCD-2345"));
    EXPECT_FALSE(controller.state().errorMessage);
    EXPECT_TRUE(repository->calls.isEmpty()) << "nothing is sent before the user confirms";
}

TEST_F(ApproveTvLoginSteps, ScansCountOnlyWhileScanning) {
    controller.onCodeScanned(QStringLiteral("ABCD2345"));
    EXPECT_EQ(step(), ApproveTvLoginStep::entry) << "a scan outside the scanning step";
    controller.startScanning();
    // Counted from after scanning has started, so that step's own signal isn't included.
    int emitted = 0;
    QObject::connect(&controller, &ApproveTvLoginController::stateChanged, [&] { ++emitted; });
    // The code in this link would be valid, but the scheme isn't, so scanning simply goes on. A
    // camera may meet foreign codes, and none of them should raise an error.
    controller.onCodeScanned(QStringLiteral("https://example.com/?code=abcd2345"));
    EXPECT_EQ(step(), ApproveTvLoginStep::scanning);
    EXPECT_EQ(emitted, 0) << "an unreadable code changes nothing";
    controller.onCodeScanned(QStringLiteral("brevlin://tv?code=wxyz9876"));
    EXPECT_EQ(step(), ApproveTvLoginStep::confirming);
    controller.onCodeScanned(QStringLiteral("ABCD2345"));
    EXPECT_EQ(controller.state().code, QStringLiteral("WXYZ-9876")) << "a second scan while confirming";
    // Going back to manual entry resets the whole state to its default, code included, and not
    // just the step.
    controller.showManualEntry();
    EXPECT_EQ(controller.state(), ApproveTvLoginState{});
}

struct AnswerCase {
    std::optional<TvLoginStatus> answer;  // none: the call failed
    ApproveTvLoginStep step;
    // Empty where the step shows no error text.
    const char *message;
    const char *result;
};

// A call that succeeds can still end in the error step. Only approved and denied are final
// answers; expired has a message of its own, while claimed and pending share the general one with
// a failed call.
TEST_F(ApproveTvLoginSteps, EachApprovalAnswerEndsInItsStep) {
    const std::vector<AnswerCase> cases = {
        {TvLoginStatus::approved, ApproveTvLoginStep::approved, "", "success"},
        {TvLoginStatus::denied, ApproveTvLoginStep::denied, "", "denied"},
        {TvLoginStatus::expired, ApproveTvLoginStep::error, "T:tv_login_code_expired", "failure"},
        {TvLoginStatus::claimed, ApproveTvLoginStep::error, "T:tv_login_approve_failed", "failure"},
        {TvLoginStatus::pending, ApproveTvLoginStep::error, "T:tv_login_approve_failed", "failure"},
        {std::nullopt, ApproveTvLoginStep::error, "T:tv_login_approve_failed", "failure"},
    };
    for (const auto &c : cases) {
        // One controller serves all the rows, so each starts by leaving the step the last one
        // ended in and entering a code again. Clearing the events lets the comparison below demand
        // exactly one event per row.
        controller.showManualEntry();
        confirm();
        analytics->events.clear();
        repository->next = c.answer ? Result<TvLoginStatus>::success(*c.answer) : Result<TvLoginStatus>(resultFailure(QStringLiteral("Code not found")));
        runTask(controller.approveTvLogin());
        EXPECT_EQ(step(), c.step) << toName(c.step).toStdString();
        EXPECT_EQ(controller.errorText().toStdString(), c.message);
        EXPECT_EQ(analytics->events, QStringList{QStringLiteral("deep_link_result tv_qr ") + QLatin1String(c.result)});
    }
    // The screen showed only the general message; the repository's own reason, Code not found, has
    // to be in the log.
    EXPECT_EQ(repository->calls.last(), QStringLiteral("approve ABCD-2345"));
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(),
                            [](const QString &l) { return l.contains(QStringLiteral("Approve TV sign-in failed: Code not found")); }));
}

TEST_F(ApproveTvLoginSteps, WorkingRefusesASecondCall) {
    confirm();
    // Makes the scripted repository wait with its answer until release is completed, which keeps
    // the controller in the working step for the calls below.
    repository->hold = true;
    auto first = controller.approveTvLogin();
    EXPECT_EQ(step(), ApproveTvLoginStep::working);
    EXPECT_EQ(controller.state().code, QStringLiteral("ABCD-2345"));
    // Both return while the first answer is still held back. They must not reach the repository,
    // which is why the list of calls below has a single entry.
    runTask(controller.approveTvLogin());
    runTask(controller.denyTvLogin());
    repository->release.complete();
    runTask(std::move(first));
    EXPECT_EQ(repository->calls, QStringList{QStringLiteral("approve ABCD-2345")});
    EXPECT_EQ(step(), ApproveTvLoginStep::approved);
}

TEST_F(ApproveTvLoginSteps, ARejectionThatFailedSaysSoAndTheRequestStaysPending) {
    confirm();
    // A denial that didn't get through must not look like one that did. The step is error, with
    // the denial's own message, and the event says failure.
    repository->next = Result<TvLoginStatus>(resultFailure(QStringLiteral("unreachable")));
    runTask(controller.denyTvLogin());
    EXPECT_EQ(step(), ApproveTvLoginStep::error);
    EXPECT_EQ(controller.errorText(), QStringLiteral("T:tv_login_deny_failed"));
    EXPECT_EQ(analytics->events, QStringList{QStringLiteral("deep_link_result tv_qr failure")});

    // After an error the way on is a new entry. The same action then succeeds and ends in denied.
    controller.showManualEntry();
    confirm();
    analytics->events.clear();
    repository->next = Result<TvLoginStatus>::success(TvLoginStatus::denied);
    runTask(controller.denyTvLogin());
    EXPECT_EQ(step(), ApproveTvLoginStep::denied);
    EXPECT_EQ(analytics->events, QStringList{QStringLiteral("deep_link_result tv_qr denied")});
}

TEST_F(ApproveTvLoginSteps, WithoutACodeOrAfterCloseNothingHappens) {
    // No code has been entered yet, so there is nothing to send and the call ends without reaching
    // the repository.
    runTask(controller.approveTvLogin());
    EXPECT_TRUE(repository->calls.isEmpty());
    confirm();
    repository->hold = true;
    auto pending = controller.approveTvLogin();
    // Closed while the answer is still held back. The repository answers afterwards, but the step
    // stays at working because the late result isn't applied.
    controller.close();
    repository->release.complete();
    runTask(std::move(pending));
    EXPECT_EQ(step(), ApproveTvLoginStep::working) << "a result after close is dropped";
}

// ---- the repository over the fake backend ----------------------------------------------------------

class TvLoginOverBackend : public AuthFixture {
protected:
    void SetUp() override {
        // The base goes first: signing in and seeding rows both use what it sets up.
        AuthFixture::SetUp();
        signInAs(kAnnEmail, kAnnPassword);
        // Two pending codes, so that approving one leaves the other undecided for the denial test.
        // The first one seeded is also the row that the failed call test looks at.
        fake.seedRow(QStringLiteral("tv_login_codes"), Json{{"user_code", "ABCD-2345"}, {"status", "pending"}});
        fake.seedRow(QStringLiteral("tv_login_codes"), Json{{"user_code", "DENY-0001"}, {"status", "pending"}});
        auto source = std::make_shared<TvLoginDataSource>([this] { return client; }, logger);
        tv = std::make_shared<TvLoginRepository>(source, logger);
    }
    // Later requests overwrite earlier ones, so the last call to the procedure counts. Without
    // such a call, or with a body that can't be parsed, the result is a null Json, which equals
    // none of the expected objects.
    Json lastBody(const char *procedure) const {
        Json body;
        for (const auto &r : fake.requests())
            if (r.path().endsWith(QLatin1String(procedure))) body = parseJson(r.body).value_or(Json());
        return body;
    }
    std::shared_ptr<TvLoginRepository> tv;
};

TEST_F(TvLoginOverBackend, ApprovesAndRejectsByTheCanonicalCode) {
    const auto approved = runTask(tv->approve(QStringLiteral("ABCD-2345")));
    ASSERT_TRUE(approved.isSuccess());
    EXPECT_EQ(approved.value(), TvLoginStatus::approved);
    // Compared as a whole: the code is the only thing sent, in its dashed form.
    EXPECT_EQ(lastBody("tv_login_approve"), (Json{{"p_user_code", "ABCD-2345"}}));
    const auto denied = runTask(tv->deny(QStringLiteral("DENY-0001")));
    ASSERT_TRUE(denied.isSuccess());
    EXPECT_EQ(denied.value(), TvLoginStatus::denied);
    // This code was denied just above, and approving it now reports denied as an ordinary success.
    // The default pending would show a failed call as a mismatch.
    const auto again = runTask(tv->approve(QStringLiteral("DENY-0001")));
    EXPECT_EQ(again.valueOr(TvLoginStatus::pending), TvLoginStatus::denied) << "a decision stands";

    // A code the backend doesn't know is a failed call and not one of the statuses.
    const auto unknown = runTask(tv->approve(QStringLiteral("NOPE-0000")));
    ASSERT_FALSE(unknown.isSuccess());
    EXPECT_EQ(unknown.failure().message, QStringLiteral("Code not found"));
}

// Text that isn't recognised reads as expired. Even "approved " with a trailing space does, so an
// odd answer can't pass for an approval.
TEST_F(TvLoginOverBackend, ReadsEveryAnswerText) {
    const std::vector<std::pair<const char *, TvLoginStatus>> answers = {
        {"claimed", TvLoginStatus::claimed}, {"pending", TvLoginStatus::pending}, {"EXPIRED", TvLoginStatus::expired},
        {"approved ", TvLoginStatus::expired}, {"something", TvLoginStatus::expired}};
    for (const auto &[text, status] : answers) {
        // The reply function is called later and keeps its own copy of the text.
        const std::string answer = text;
        fake.setRpc(QStringLiteral("tv_login_approve"), [answer](const FakeCall &) { return FakeReply::ok(Json(answer)); });
        const auto r = runTask(tv->approve(QStringLiteral("ABCD-2345")));
        ASSERT_TRUE(r.isSuccess()) << text;
        EXPECT_EQ(r.value(), status) << text;
    }
}

TEST_F(TvLoginOverBackend, AFailedCallIsLoggedAndReturned) {
    // Fails the next call to this procedure only. The row checked at the end is still pending, so
    // a denial that failed changed nothing on the backend.
    fake.failNext(503, Json{{"message", "down for maintenance"}}, QStringLiteral("/rest/v1/rpc/tv_login_deny"));
    const auto r = runTask(tv->deny(QStringLiteral("ABCD-2345")));
    ASSERT_FALSE(r.isSuccess());
    EXPECT_TRUE(logged(QStringLiteral("[@TvLoginRepository] Failed to reject TV sign-in: ")));
    EXPECT_EQ(fake.rows(QStringLiteral("tv_login_codes"))[0].value("status", ""), "pending");
}

// ---- QR codes ---------------------------------------------------------------------------------------

// The code as libqrencode draws it: `module` pixels a module, a four-module quiet zone, on a
// picture of `canvas` pixels at `at`.
QImage drawQr(const QString &text, int module = 6, QSize canvas = {}, QPoint at = {}) {
    // Kept in a variable because the pointer passed to the encoder is valid only while the bytes
    // live.
    const QByteArray bytes = text.toUtf8();
    // Version 0 leaves the symbol size to the library, so the width depends on the length of the
    // text.
    QRcode *qr = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!qr) return {};
    // Four quiet modules on both sides make the 8. A symbol 21 modules wide at 6 pixels a module
    // gives (21 + 8) * 6 = 174 pixels.
    const int side = (qr->width + 8) * module;
    QImage image(canvas.isValid() ? canvas : QSize(side, side), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so this fill also draws the light modules and the quiet
    // zone.
    image.fill(Qt::white);
    QPainter p(&image);
    // In libqrencode's data only the lowest bit of a byte tells black from white; the others
    // describe the module's role, so without the mask light modules would be painted too. The
    // added 4 skips the quiet zone.
    for (int y = 0; y < qr->width; ++y)
        for (int x = 0; x < qr->width; ++x)
            if (qr->data[y * qr->width + x] & 1)
                p.fillRect(at.x() + (x + 4) * module, at.y() + (y + 4) * module, module, module, Qt::black);
    p.end();
    QRcode_free(qr);
    return image;
}

TEST(QrDecoding, ReadsWhatQrencodeDrew) {
    const QStringList payloads = {QStringLiteral("ABCD-2345"), QStringLiteral("brevlin://tv-login?code=wxyz9876"),
                                  QStringLiteral("  abcd2345 ")};
    // The text comes back exactly as drawn, outer spaces included. Trimming and checking are left
    // to parseTvLoginPayload.
    for (const QString &payload : payloads) EXPECT_EQ(decodeQrCodes(drawQr(payload)), QStringList{payload});
    // Small, off-centre, in a wide camera-sized frame.
    EXPECT_EQ(decodeQrCodes(drawQr(QStringLiteral("ABCD-2345"), 3, QSize(641, 480), QPoint(371, 97))),
              QStringList{QStringLiteral("ABCD-2345")});
    // A picture without a code, and one without any pixels, both give an empty list and not an
    // error.
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    EXPECT_TRUE(decodeQrCodes(blank).isEmpty());
    EXPECT_TRUE(decodeQrCodes(QImage()).isEmpty());
}

QVideoFrame frameOf(const QImage &picture) {
    // On a little-endian machine ARGB32 lies in memory as blue, green, red, alpha, which is the
    // frame's BGRA8888 layout, so rows can be copied without touching single pixels.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRA8888));
    // The frame's memory can be reached only while it is mapped.
    frame.map(QVideoFrame::WriteOnly);
    // Copied row by row because the frame may pad its lines: bytesPerLine can be more than width *
    // 4, and one copy of the whole picture would then slant it.
    for (int y = 0; y < image.height(); ++y) memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), image.width() * 4);
    frame.unmap();
    return frame;
}

TEST(QrDecoding, TheScannerReportsCodesOfTheFramesItIsShown) {
    QVideoSink sink;
    QrScanner scanner;
    QStringList seen;
    QObject::connect(&scanner, &QrScanner::detected, [&](const QStringList &codes) { seen << codes; });
    scanner.attachVideoSink(&sink);
    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::white);
    sink.setVideoFrame(frameOf(blank));
    // The report comes later through the event loop, so the wait is what gives the empty list
    // below its meaning.
    spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(seen.isEmpty()) << "a frame without a code reports nothing";
    // The text is 25 bytes long and needs a symbol 25 modules wide, so the drawing takes (25 + 8)
    // * 4 = 132 pixels and fits the frame from (40, 20).
    sink.setVideoFrame(frameOf(drawQr(QStringLiteral("brevlin://x?code=abcd2345"), 4, QSize(320, 240), QPoint(40, 20))));
    ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(seen, QStringList{QStringLiteral("brevlin://x?code=abcd2345")});
    // Passing null detaches the scanner. The list is cleared right after, so anything reported
    // from here on would fail the last check.
    scanner.attachVideoSink(nullptr);
    seen.clear();
    spin(std::chrono::milliseconds(250));
    // A code the scanner could read if it were still attached; a blank frame here would prove
    // nothing.
    sink.setVideoFrame(frameOf(drawQr(QStringLiteral("ABCD-2345"), 4)));
    spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(seen.isEmpty()) << "a detached scanner reads nothing";
}

}  // namespace
