// The e-mailed-code operations and account deletion against the fake backend, and the three
// flow controllers and their pages over them.

#include "app/frame/router/AppRouter.h"
#include "app/identity/screens/CodeFlowPages.h"
#include "tests/identity/AuthFixture.h"

#include <QRegularExpression>

using namespace brevlin;
using namespace brevlin::test;
using Status = CodeFlowController::Status;

namespace {

// Plays the platform's Apple sign-in: it returns whatever the test has put into answer and keeps
// the scopes and nonce of each request in asked.
class ScriptedApple final : public AppleSignInService {
public:
    QCoro::Task<Result<AppleCredential, AppleSignInError>> requestCredential(QStringList scopes,
                                                                            std::optional<QString> nonce) override {
        asked.emplace_back(scopes, nonce);
        co_return answer;
    }
    // Starts as a success with an empty credential, so a test sets it before it signs in.
    Result<AppleCredential, AppleSignInError> answer = Result<AppleCredential, AppleSignInError>::success({});
    std::vector<std::pair<QStringList, std::optional<QString>>> asked;
};

// Callers choose the kind alone. The message and code name are fixed fillers.
AppleSignInError appleError(AppleSignInError::Kind kind) {
    AppleSignInError e;
    e.kind = kind;
    e.message = QStringLiteral("apple says no");
    e.codeName = QStringLiteral("failed");
    return e;
}

// Folds success and failure into one text, so a table can hold the expected outcome as a plain
// string.
QString codeFailureOf(const Result<Unit> &r) { return r.isSuccess() ? QStringLiteral("<success>") : r.failure().message; }

class CodeFlows : public AuthFixture {
protected:
    // Builds the use case from the fixture's service at the moment of the call, so after build()
    // it works on the new service. The use case type is named by the caller, and the argument
    // types are deduced.
    template <typename U, typename... A>
    Result<Unit> run(A &&...args) {
        return runTask(U(service, logger).call(std::forward<A>(args)...));
    }
    // Requests a fresh code through the real use case and reads it from the fake's mail. Each call
    // sends another mail, so a test calls it again once a code has been used up.
    QString codeFor(const char *email) {
        EXPECT_TRUE(run<SendPasswordResetCode>(EmailParams{QString::fromLatin1(email)}).isSuccess());
        return fake.lastEmailedCode(QString::fromLatin1(email));
    }
    // Looks at the password held by the fake backend, not at what the app reports. An unknown user
    // gives false.
    bool passwordIs(const QString &userId, const char *password) {
        const auto u = fake.user(userId);
        return u && (*u)["password"] == password;
    }
    // Has no effect until a test puts it into the repository options and calls build().
    std::shared_ptr<ScriptedApple> apple = std::make_shared<ScriptedApple>();
};

TEST_F(CodeFlows, RecoveryCodeRequests) {
    // Blanks around the address go; a text without "@" is refused before any request.
    fake.clearRequests();
    // This is the app's own check. A refused address reported by the server, in the first case
    // below, is treated differently.
    EXPECT_EQ(codeFailureOf(run<SendPasswordResetCode>(EmailParams{QStringLiteral("no-at-sign")})), authKeys::invalidEmail);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth/v1/recover")), 0);
    EXPECT_TRUE(run<SendPasswordResetCode>(EmailParams{QStringLiteral("  ann@example.com ")}).isSuccess());
    EXPECT_FALSE(fake.lastEmailedCode(QString::fromLatin1(kAnnEmail)).isEmpty());

    struct Case {
        const char *name;
        std::function<void()> arrange;
        const char *result;
    };
    // Each arrange step prepares the answer to the next recovery request alone, so the cases do
    // not affect each other. A refusal of the address is reported as success, whereas a rate
    // limit, a lost answer and a server failure are reported as what they are.
    const std::vector<Case> cases = {
        {"refused address counts as sent", [&] { fake.failNext(422, Json{{"error_code", "email_address_invalid"}}, "/auth/v1/recover"); },
         "<success>"},
        {"rate limited", [&] { fake.failNext(429, Json{{"error_code", "over_email_send_rate_limit"}}, "/auth/v1/recover"); },
         "auth.rate_limited"},
        {"no answer", [&] { fake.dropNext("/auth/v1/recover"); }, "auth.network"},
        // Nothing was sent to anyone: a failure, which says nothing about the address.
        {"server failure", [&] { fake.failNext(500, Json{{"error_code", "unexpected_failure"}}, "/auth/v1/recover"); },
         "auth.generic"},
        {"server unavailable", [&] { fake.failNext(503, Json{{"msg", "unavailable"}}, "/auth/v1/recover"); }, "auth.generic"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_EQ(codeFailureOf(run<SendPasswordResetCode>(EmailParams{QString::fromLatin1(kAnnEmail)})), QString::fromLatin1(c.result));
    }
}

TEST_F(CodeFlows, ResetWithCodeEndsTheRecoverySessionAndRefusesBadCodes) {
    const QString code = codeFor(kAnnEmail);
    // Parameters go address, code, new password here. UpdatePasswordParams has another order: new
    // password, address, code. As the fields are texts in both, a mix-up would compile.
    EXPECT_EQ(codeFailureOf(run<ResetPasswordWithCode>(ResetPasswordParams{QString::fromLatin1(kAnnEmail), "000000", "new-Pass-99"})),
              authKeys::invalidResetCode);
    EXPECT_FALSE(client->currentSession());

    // The current password as the new one counts as done; the device is signed out either way.
    EXPECT_TRUE(run<ResetPasswordWithCode>(ResetPasswordParams{QString::fromLatin1(kAnnEmail), " " + code + " ",
                                                               QString::fromLatin1(kAnnPassword)})
                    .isSuccess());
    // The wrong try above did not use up the code: the same one, with blanks around it, was
    // accepted here.
    EXPECT_FALSE(client->currentSession());

    // A new code is needed because the last reset has consumed the first one.
    const QString next = codeFor(kAnnEmail);
    EXPECT_TRUE(run<ResetPasswordWithCode>(ResetPasswordParams{QString::fromLatin1(kAnnEmail), next, "new-Pass-99"}).isSuccess());
    EXPECT_TRUE(passwordIs(ann, "new-Pass-99"));
    EXPECT_FALSE(client->currentSession());
}

// Verifying the code opens a session before the password is changed. If the change then fails,
// that session has to be closed, or the device would stay signed in after a reset that did not
// happen.
TEST_F(CodeFlows, AVerifiedCodeWhosePasswordIsRefusedLeavesNoSession) {
    const QString code = codeFor(kAnnEmail);
    // Tied to the user endpoint, so the code is still verified and the failure hits the password
    // change after it.
    fake.failNext(422, Json{{"error_code", "weak_password"}, {"msg", "too weak"}}, "/auth/v1/user");
    EXPECT_EQ(codeFailureOf(run<ResetPasswordWithCode>(ResetPasswordParams{QString::fromLatin1(kAnnEmail), code, "weak-but-long"})),
              authKeys::weakPassword);
    EXPECT_FALSE(client->currentSession());
    // A refused password must not end up in the log along with the error.
    EXPECT_FALSE(logged("weak-but-long"));
}

TEST_F(CodeFlows, SignedInPasswordChangeStaysSignedIn) {
    signInAs(kAnnEmail, kAnnPassword);
    // The empty password is reported although the code "1" is bad as well, so the password check
    // comes first.
    EXPECT_EQ(codeFailureOf(run<UpdatePasswordWithCode>(UpdatePasswordParams{"", QString::fromLatin1(kAnnEmail), "1"})),
              QStringLiteral("New password is required"));
    EXPECT_EQ(codeFailureOf(run<UpdatePasswordWithCode>(UpdatePasswordParams{"changed-Pass-1", QString::fromLatin1(kAnnEmail), "123"})),
              authKeys::invalidResetCode);
    QString code = codeFor(kAnnEmail);
    // Choosing the current password again counts as done, as in the reset flow, and uses up the
    // code. That is why another one is fetched below.
    EXPECT_TRUE(run<UpdatePasswordWithCode>(UpdatePasswordParams{QString::fromLatin1(kAnnPassword), QString::fromLatin1(kAnnEmail), code})
                    .isSuccess());  // same password
    code = codeFor(kAnnEmail);
    EXPECT_TRUE(run<UpdatePasswordWithCode>(UpdatePasswordParams{"changed-Pass-1", QString::fromLatin1(kAnnEmail), code}).isSuccess());
    EXPECT_TRUE(passwordIs(ann, "changed-Pass-1"));
    // Unlike the reset with a code, this flow keeps the device signed in, and as the same user.
    ASSERT_TRUE(client->currentSession());
    EXPECT_EQ(client->currentSession()->user.id, ann);
    EXPECT_FALSE(logged("changed-Pass-1"));
}

// Covers the request for the code and the ways a deletion fails. In none of them may the local
// data be cleared.
TEST_F(CodeFlows, DeletionCodeRequestsAndDeletion) {
    signInAs(kAnnEmail, kAnnPassword);
    struct Case {
        const char *name;
        int status;  // 0: no answer
        const char *result;
    };
    for (const Case &c : std::vector<Case>{{"rate limited", 429, "auth.rate_limited"}, {"no answer", 0, "auth.network"},
                                           {"server error", 500, "auth.generic"}}) {
        SCOPED_TRACE(c.name);
        // The answers carry an empty object, so the status alone has to lead to the right key.
        // Zero stands for a request that gets no answer.
        if (c.status) fake.failNext(c.status, Json::object(), "/functions/v1/account-deletion-step-up");
        else fake.dropNext("/functions/v1/account-deletion-step-up");
        EXPECT_EQ(codeFailureOf(runTask(RequestAccountDeletionCode(service, logger).call())), QString::fromLatin1(c.result));
    }
    ASSERT_TRUE(runTask(RequestAccountDeletionCode(service, logger).call()).isSuccess());
    // Blanks count as no code and give a plain sentence instead of an "auth." key.
    EXPECT_EQ(codeFailureOf(run<DeleteAccount>(DeleteAccountParams{"  "})), QStringLiteral("Verification code required"));

    // A wrong code (403) deletes nothing.
    EXPECT_EQ(codeFailureOf(run<DeleteAccount>(DeleteAccountParams{"999999"})), authKeys::invalidResetCode);
    // Checks both sides: the user still exists at the backend, and the catalogue on the device was
    // not cleared.
    EXPECT_TRUE(fake.user(ann).has_value());
    EXPECT_EQ(localData->catalogueClears, 0);

    // A reply without a proof.
    fake.setFunction(QStringLiteral("account-deletion-step-up"), [](const FakeCall &) { return FakeReply::ok(Json{{"ok", true}}); });
    // The function now accepts any code but returns no proof. The use case must treat that as a
    // failure, since without a proof it has nothing to go on to the deletion with.
    EXPECT_EQ(codeFailureOf(run<DeleteAccount>(DeleteAccountParams{"123456"})), authKeys::generic);
}

TEST_F(CodeFlows, ASuccessfulDeletionClearsTheUsersLocalDataAndKeepsTheSession) {
    signInAs(kAnnEmail, kAnnPassword);
    ASSERT_TRUE(runTask(RequestAccountDeletionCode(service, logger).call()).isSuccess());
    // The code is taken from the fake's table, where the newest row is the last. The check for an
    // empty table has to come first, because back() needs a row.
    const auto rows = fake.rows(QStringLiteral("deletion_codes"));
    ASSERT_FALSE(rows.empty());
    const QString code = QString::fromStdString(rows.back()["code"].get<std::string>());
    // Puts a cached user in place, so that its absence after the deletion shows a clean-up and not
    // just a store that was empty all along.
    ASSERT_TRUE(runTask(CachedUserStore(storage).saveCachedUser(AuthUser{ann, QString::fromLatin1(kAnnEmail)})).isSuccess());

    EXPECT_TRUE(run<DeleteAccount>(DeleteAccountParams{code}).isSuccess());
    EXPECT_FALSE(has("user_id"));
    EXPECT_EQ(localData->ownerBoxes, QStringList{ann});
    EXPECT_EQ(localData->catalogueClears, 1);
    EXPECT_TRUE(client->currentSession());  // the caller signs out
}

TEST_F(CodeFlows, AppleSignIn) {
    // This platform's service (the fixture's default): unavailable, one log line, nothing sent.
    fake.clearRequests();
    // Not being available is an ordinary failure with the generic key and must not reach the
    // backend.
    EXPECT_EQ(runTask(SignInWithApple(service, logger).call()).failure().message, authKeys::generic);
    EXPECT_TRUE(logged("Apple sign in unavailable: "));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/auth")), 0);

    AuthRepositoryOptions o;
    o.apple = apple;
    // The options take effect through build(), which sets up the service anew. Changing o
    // afterwards does nothing until the next build().
    build(o);
    // Closing Apple's dialog has a key of its own, so a screen can tell it from a real failure.
    apple->answer = Result<AppleCredential, AppleSignInError>::failure(appleError(AppleSignInError::cancelled));
    EXPECT_EQ(runTask(SignInWithApple(service, logger).call()).failure().message, authKeys::cancelled);
    ASSERT_EQ(apple->asked.size(), 1u);
    EXPECT_EQ(apple->asked[0].first, (QStringList{"email", "fullName"}));
    ASSERT_TRUE(apple->asked[0].second);
    // Sixty-four lower-case hex digits are the form of a SHA-256 digest: Apple gets the digest of
    // the nonce, not the nonce itself.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(*apple->asked[0].second).hasMatch());

    // The token is accepted only with the raw nonce whose digest Apple got.
    apple->answer = Result<AppleCredential, AppleSignInError>::success(
        AppleCredential{QStringLiteral("apple-id-token"), QStringLiteral("auth-code"), QStringLiteral("  Ann "), std::nullopt});
    // Stands between the service and the scripted answer because the nonce is made anew for each
    // sign-in and is not known beforehand. It registers the token at the fake with the digest it
    // was handed, and does so before the credential is returned, as the service sends the token
    // right after that.
    struct NonceCapture final : AppleSignInService {
        std::shared_ptr<ScriptedApple> inner;
        FakeBackend *fake;
        QString userId;
        QCoro::Task<Result<AppleCredential, AppleSignInError>> requestCredential(QStringList s, std::optional<QString> n) override {
            // Has to come before the next line, which moves the nonce away.
            fake->registerIdToken(QStringLiteral("apple-id-token"), userId, n.value_or(QString()));
            return inner->requestCredential(std::move(s), std::move(n));
        }
    };
    auto capture = std::make_shared<NonceCapture>();
    capture->inner = apple;
    capture->fake = &fake;
    // The token is registered for Bob, so the session and the cached user must be his afterwards.
    capture->userId = bob;
    o.apple = capture;
    build(o);
    const auto r = runTask(SignInWithApple(service, logger).call());
    ASSERT_TRUE(r.isSuccess()) << r.failure().message.toStdString();
    EXPECT_EQ(r.value().user.id, bob);
    EXPECT_EQ(value("user_id"), bob);
    // The name arrives as "  Ann " without a family name. It is trimmed, the full name is built
    // without a trailing blank, and the missing part is left out of the metadata instead of being
    // stored empty.
    const auto meta = (*fake.user(bob))["user_metadata"];
    EXPECT_EQ(meta["full_name"], "Ann");
    EXPECT_EQ(meta["given_name"], "Ann");
    EXPECT_FALSE(meta.contains("family_name"));
}

// The nonce is random, so its length and alphabet are checked, not its value. The digest is
// checked against the known SHA-256 of "abc".
TEST(Nonce, AlphabetLengthAndDigest) {
    const QString n = generateNonce();
    EXPECT_EQ(n.size(), 32);
    EXPECT_FALSE(n.contains(QLatin1Char('W')));
    for (QChar c : n) EXPECT_TRUE(QString::fromLatin1(kNonceAlphabet).contains(c));
    EXPECT_EQ(sha256Hex(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// ---- the flow controllers -----------------------------------------------------------------------

class FlowControllers : public CodeFlows {
protected:
    // All four use cases share the fixture's service. SignOut is among them because this
    // controller ends the session itself, which the DeleteAccount use case alone does not do.
    DeleteAccountController::Deps deletionDeps() {
        return DeleteAccountController::Deps{std::make_shared<GetCurrentUser>(service, logger),
                                             std::make_shared<RequestAccountDeletionCode>(service, logger),
                                             std::make_shared<DeleteAccount>(service, logger),
                                             std::make_shared<SignOut>(service, logger), std::chrono::milliseconds(20)};
    }
    // Holds one entry for each signal, not for each change of status, so the same status can
    // appear twice in a row.
    std::vector<Status> statuses;
    // The controller is also the context of the connection, so the connection ends with it. Call
    // this right before the step of interest, as earlier signals are not recorded.
    void follow(CodeFlowController &c) {
        QObject::connect(&c, &CodeFlowController::stateChanged, &c, [this, &c] { statuses.push_back(c.status()); });
    }
};

// The new password is typed before the code arrives, so the controller has to hold it in between.
// The test follows it from the send to the success, after which it must be gone.
TEST_F(FlowControllers, ChangePasswordKeepsThePendingPasswordOutOfTheState) {
    signInAs(kAnnEmail, kAnnPassword);
    ChangePasswordController c({std::make_shared<GetCurrentUser>(service, logger), std::make_shared<SendPasswordResetCode>(service, logger),
                                std::make_shared<UpdatePasswordWithCode>(service, logger)});
    runTask(c.verifyAndUpdate(QStringLiteral("123456")));
    EXPECT_EQ(c.status(), Status::Idle);  // nothing pending: nothing called
    // Must come before sendCode(), which takes just the password: the address it mails to is the
    // one loaded here.
    runTask(c.loadUser());
    EXPECT_EQ(c.email(), QString::fromLatin1(kAnnEmail));
    EXPECT_TRUE(c.hasPassword());

    runTask(c.sendCode(QStringLiteral("changed-Pass-1")));
    EXPECT_EQ(c.status(), Status::AwaitingCode);
    EXPECT_TRUE(c.codeSent());
    // A wrong code keeps the pending password. The next verify below succeeds without it being
    // given again.
    runTask(c.verifyAndUpdate(QStringLiteral("000000")));
    EXPECT_EQ(c.status(), Status::InvalidCode);

    follow(c);
    const QString code = fake.lastEmailedCode(QString::fromLatin1(kAnnEmail));
    runTask(c.verifyAndUpdate("  " + code + "\n"));
    // Success is signalled twice, so a listener that acts on it has to guard against acting a
    // second time.
    EXPECT_EQ(statuses, (std::vector<Status>{Status::Verifying, Status::Success, Status::Success}));
    EXPECT_TRUE(c.codeSent());
    EXPECT_FALSE(c.hasPendingPassword());
    EXPECT_TRUE(passwordIs(ann, "changed-Pass-1"));
}

// Nobody is signed in, so loadUser() finds no address. That is no error yet: it shows when the
// code is to be sent.
TEST_F(FlowControllers, ChangePasswordWithoutAnAddressFailsAtTheSend) {
    ChangePasswordController c({std::make_shared<GetCurrentUser>(service, logger), std::make_shared<SendPasswordResetCode>(service, logger),
                                std::make_shared<UpdatePasswordWithCode>(service, logger)});
    runTask(c.loadUser());
    runTask(c.sendCode(QStringLiteral("whatever-1")));
    EXPECT_EQ(c.status(), Status::Error);
    EXPECT_EQ(c.errorMessageText(), authKeys::invalidEmail);
}

TEST_F(FlowControllers, ForgotPasswordTrimsTheAddressAndRecordsEachAttempt) {
    // Keeps the "result" of one kind of event and lets all others pass, so the list checked at the
    // end holds nothing but the attempts.
    struct Events final : AnalyticsService {
        QCoro::Task<void> logEvent(QString name, Json p) override {
            if (name == QLatin1String("deep_link_result")) results << QString::fromStdString(p["result"].get<std::string>());
            co_return;
        }
        QStringList results;
    };
    auto events = std::make_shared<Events>();
    ForgotPasswordController c({std::make_shared<SendPasswordResetCode>(service, logger),
                                std::make_shared<ResetPasswordWithCode>(service, logger), events});
    // Without an address from an earlier send there is nothing to repeat, so the call leaves the
    // state alone.
    runTask(c.resendCode());
    EXPECT_EQ(c.status(), Status::Idle);  // no address yet
    runTask(c.sendCode(QStringLiteral("  ann@example.com  ")));
    EXPECT_EQ(c.email(), QString::fromLatin1(kAnnEmail));
    EXPECT_EQ(c.status(), Status::AwaitingCode);
    runTask(c.resetPassword(QStringLiteral("000000"), QStringLiteral("new-Pass-99")));
    EXPECT_EQ(c.status(), Status::InvalidCode);
    runTask(c.resetPassword(fake.lastEmailedCode(QString::fromLatin1(kAnnEmail)), QStringLiteral("new-Pass-99")));
    EXPECT_EQ(c.status(), Status::Success);
    // One entry for each resetPassword() call: the wrong code, then the right one. Sending the
    // code adds none.
    EXPECT_EQ(events->results, (QStringList{"failure", "success"}));
}

// Each block makes a new controller because the silent retry belongs to the first request of a
// controller.
TEST_F(FlowControllers, DeletionRetriesTheFirstRequestOnceUnlessRateLimited) {
    signInAs(kAnnEmail, kAnnPassword);
    {
        DeleteAccountController c(deletionDeps());
        // Drops one request. The retry gets through, so the user sees the code form without a
        // message.
        fake.dropNext("/functions/v1/account-deletion-step-up");
        runTask(c.sendCode());
        EXPECT_EQ(c.status(), Status::AwaitingCode);
        EXPECT_TRUE(c.codeSent());
        EXPECT_TRUE(c.errorMessageText().isEmpty());
    }
    {
        DeleteAccountController c(deletionDeps());
        fake.clearRequests();
        fake.failNext(429, Json::object(), "/functions/v1/account-deletion-step-up");
        runTask(c.sendCode());
        // A second request would have succeeded, as just one failure was arranged. The count of
        // one and the remaining message both show that a rate limit is not retried.
        EXPECT_EQ(fake.requestCount(QStringLiteral("/functions/v1/account-deletion-step-up")), 1);
        EXPECT_EQ(c.status(), Status::AwaitingCode);
        EXPECT_EQ(c.errorMessageText(), authKeys::rateLimited);
        // A failed resend stays on the code form with its message.
        fake.failNext(500, Json::object(), "/functions/v1/account-deletion-step-up");
        // The one arranged failure is enough to leave a message, so a resend is not retried
        // either.
        runTask(c.resendCode());
        EXPECT_EQ(c.status(), Status::AwaitingCode);
        EXPECT_EQ(c.errorMessageText(), authKeys::generic);
    }
}

TEST_F(FlowControllers, DeletionSignsOutBeforeSuccess) {
    signInAs(kAnnEmail, kAnnPassword);
    DeleteAccountController c(deletionDeps());
    runTask(c.sendCode());
    const QString code = QString::fromStdString(fake.rows(QStringLiteral("deletion_codes")).back()["code"].get<std::string>());
    bool signedOutAtSuccess = false;
    // Looks at the session while Success is being signalled. A check after the task has ended
    // could not tell whether the sign-out came before or after it.
    QObject::connect(&c, &CodeFlowController::stateChanged, &c, [&] {
        if (c.status() == Status::Success) signedOutAtSuccess = !client->currentSession();
    });
    // A wrong code leaves the controller usable: the right code goes through the same object next.
    runTask(c.deleteWithCode(QStringLiteral("111111")));
    EXPECT_EQ(c.status(), Status::InvalidCode);
    runTask(c.deleteWithCode(code));
    EXPECT_EQ(c.status(), Status::Success);
    EXPECT_TRUE(signedOutAtSuccess);
}

TEST_F(FlowControllers, PagesCheckFormsPickStatusLinesAndReactToSuccessOnce) {
    auto router = std::make_shared<AppRouter>(logger);
    router->buildRouteTable();
    auto toasts = std::make_shared<ToastHost>();
    // The last dependency, the analytics, may be null: the flow below reaches its end without it.
    auto flow = std::make_shared<ForgotPasswordController>(ForgotPasswordController::Deps{
        std::make_shared<SendPasswordResetCode>(service, logger), std::make_shared<ResetPasswordWithCode>(service, logger), nullptr});
    // The page and the test share one flow controller. The test drives it directly with runTask()
    // where it has to wait for the end, and the page follows through the controller's signals.
    ForgotPasswordPage page(logger, router, toasts, flow);
    page.onStart();

    page.sendCode(QStringLiteral("not-an-address"));
    EXPECT_EQ(page.fieldErrors().value("email").toString(), QStringLiteral("error_email_invalid"));
    // The page stopped the address itself, so the controller never left its first state.
    EXPECT_EQ(flow->status(), Status::Idle);
    runTask(flow->sendCode(QString::fromLatin1(kAnnEmail)));
    // All three fields are checked in one go and not just up to the first error: blanks for the
    // code, five characters for the password, and a confirmation that differs.
    page.resetPassword(QStringLiteral("   "), QStringLiteral("12345"), QStringLiteral("12346"));
    EXPECT_EQ(page.fieldErrors().value("code").toString(), QStringLiteral("error_verification_code_required"));
    EXPECT_EQ(page.fieldErrors().value("password").toString(), QStringLiteral("error_password_too_short"));
    EXPECT_EQ(page.fieldErrors().value("confirm").toString(), QStringLiteral("error_passwords_do_not_match"));
    EXPECT_EQ(flow->status(), Status::AwaitingCode);

    runTask(flow->resetPassword(QStringLiteral("000000"), QStringLiteral("new-Pass-99")));
    EXPECT_EQ(page.statusLineKey(), QStringLiteral("error_verification_code_invalid"));
    // Success reaches the user as a toast, which the page shows although the test called the
    // controller and not the page.
    runTask(flow->resetPassword(fake.lastEmailedCode(QString::fromLatin1(kAnnEmail)), QStringLiteral("new-Pass-99")));
    EXPECT_EQ(toasts->current().value("message").toMap().value("key").toString(), QStringLiteral("message_password_reset_success"));

    // The deletion page maps the failure texts it knows.
    auto deletion = std::make_shared<DeleteAccountController>(deletionDeps());
    DeleteAccountPage deletePage(logger, router, toasts, deletion);
    deletePage.onStart();
    // Uses the password set by the reset above. The old one no longer works at this point.
    signInAs(kAnnEmail, "new-Pass-99");
    // The same 429 that leaves a rate limit error in the controller is shown by this page as a
    // code that was already sent.
    fake.failNext(429, Json::object(), "/functions/v1/account-deletion-step-up");
    runTask(deletion->sendCode());
    EXPECT_EQ(deletePage.statusLineKey(), QStringLiteral("error_delete_account_code_already_sent"));
    // Dropped on the resend and not on the first send, where the silent retry would hide it.
    fake.dropNext("/functions/v1/account-deletion-step-up");
    runTask(deletion->resendCode());
    EXPECT_EQ(deletePage.statusLineKey(), QStringLiteral("auth_error_network"));
}

}  // namespace
