// The device-limit screens and the TV approval steps, offscreen in both themes and two
// languages over their real page controllers: what shows in which state, that a stop in flight
// holds the other rows, the too-soon message once per time, leaving when the block ends, and the
// approval's steps with its 2 s close. With BREVLIN_LOOK_SHOTS set, each case is written there.

#include "app/core/FlavorConfig.h"
#include "app/frame/focus/TvFocusRouteObserver.h"
#include "app/frame/focus/TvFocusScope.h"
#include "app/frame/router/AppRouter.h"
#include "app/frame/router/RouteNames.h"
#include "app/frame/router/RoutePage.h"
#include "app/identity/devices/DeviceLimitPage.h"
#include "app/identity/devices/DeviceRegistrations.h"
#include "app/frame/config/AppConfigController.h"
#include "app/frame/startup/FrameRegistrations.h"
#include "tests/frame/services/FakeBackend.h"
#include "app/frame/lifecycle/AppLifecycle.h"
#include "app/identity/tvapproval/ApproveTvLoginPage.h"
#include "tests/frame/look/QmlHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/identity/DeviceFakes.h"
#include "tests/identity/TvLoginFakes.h"
#include "tests/support/Coro.h"
#include "tests/support/FakeClock.h"

#include <QDir>
#include <QKeyEvent>
#include <QQmlContext>
#include <gtest/gtest.h>

using namespace brevlin;
using namespace brevlin::devices;
using namespace brevlin::test;

namespace {

using Param = std::tuple<const char *, const char *>;  // theme, locale

// Each case gets its own QML window, router, clock and scripted device sessions. A test first
// calls startAccess where it needs a device verdict, then builds its page controller and passes it
// to show, and from there drives the page and reads the visual tree.
class DeviceScreens : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        FlavorConfig::initialize();
        qml = std::make_unique<QmlHarness>(QString::fromLatin1(std::get<1>(GetParam())));
        qml->setTheme(QString::fromLatin1(std::get<0>(GetParam())));
        router = std::make_shared<AppRouter>(logger, clock);
        router->buildRouteTable();
    }
    // The scene goes first because its items refer to pages the router holds. Left to the
    // destructor, the router would go before the scene, since members are destroyed in reverse
    // order of declaration.
    void TearDown() override {
        qml.reset();
        access.reset();
        FlavorConfig::TEST_reset();
    }

    QString tr(const char *key, const QVariantMap &args = {}) { return qml->translations().tr(QString::fromLatin1(key), args); }
    DeviceLimitPage::Localizer localizer() {
        return [this](const QString &key, const QVariantMap &args) { return qml->translations().tr(key, args); };
    }
    // Scripts the first verdict as the only check answer, so later checks repeat it, and runs
    // start() to its end. The pages built afterwards therefore find the verdict already in the
    // access state.
    void startAccess(Result<DeviceAccessResult> first) {
        sessions->checkAnswers = {std::move(first)};
        DeviceAccessController::Deps d;
        d.checkUseCase = std::make_shared<CheckDeviceAccess>(sessions, logger);
        d.endUseCase = std::make_shared<EndDeviceSession>(sessions, logger);
        d.clock = clock;
        d.followLifecycle = false;
        access = std::make_shared<DeviceAccessController>(std::move(d));
        runTask(access->start());
    }
    // Pushes `route` over a first page, bound to `controller`, and shows it with `screen`.
    QQuickItem *show(const QString &route, const char *screen, std::shared_ptr<ScreenController> controller, int w = 1280, int h = 900) {
        // The test's own controller over scripted use cases; the program's builders run in the journeys.
        router->bindScreen(route, {QUrl(), [weak = std::weak_ptr<ScreenController>(controller)] { return weak.lock(); }});
        // The binding above holds the controller weakly, so the test must keep its own shared
        // pointer while the page is up; once the last owner is gone, lock() gives null.
        return showBound(route, screen, w, h);
    }
    // Pushes `route` over a first page, as the route table builds it, and shows it with `screen`.
    QQuickItem *showBound(const QString &route, const char *screen, int w = 1280, int h = 900) {
        // The home page lies underneath so that leaving can be seen: depth is 2 while the tested
        // page is open and 1 once it has closed.
        router->pushNamed(routes::home, {}, true);
        router->pushNamed(route, {}, true);
        RoutePage *page = router->stack().back();
        qml->engine().rootContext()->setContextProperty(QStringLiteral("testPage"), page);
        QQuickItem *root = qml->load(QStringLiteral("import QtQuick\nimport Brevlin.Frame\nimport Brevlin.Identity\n"
                                                    "%1 { objectName: \"screen\"; anchors.fill: parent; page: testPage }")
                                         .arg(QLatin1String(screen)),
                                     w, h);
        qml->settle(150);
        return root;
    }
    QStringList shownTexts() { return test::shownTexts(qml->window().contentItem()); }
    // A missing item counts as not visible, and isVisible() is also false when a parent is hidden,
    // so a false result does not tell whether the item was created.
    bool visible(const char *name) {
        auto *item = child(qml->window().contentItem(), name);
        return item && item->isVisible();
    }
    // Every item named `name` in the visual tree.
    void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out) {
        // Walks depth first and leaves out root itself. Hidden items are collected too, which is
        // why the callers count with isVisible().
        for (QQuickItem *c : root->childItems()) {
            if (c->objectName() == name) out << c;
            collect(c, name, out);
        }
    }
    QList<QQuickItem *> all(const char *name) {
        QList<QQuickItem *> out;
        collect(qml->window().contentItem(), QString::fromLatin1(name), out);
        return out;
    }
    // Without the variable it returns before the extra settling, so ordinary runs lose no time
    // here. The theme and locale go into the name, as in device_limit_dark_en_US.png, so the four
    // variants do not overwrite each other.
    void shoot(const char *name) {
        const QString dir = qEnvironmentVariable("BREVLIN_LOOK_SHOTS");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        qml->settle(300);
        qml->grab().save(QStringLiteral("%1/%2_%3_%4.png")
                             .arg(dir, QLatin1String(name), QLatin1String(std::get<0>(GetParam())), QLatin1String(std::get<1>(GetParam()))));
    }

    test::LogCapture log;
    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(DateTime::nowUtc().toLocal());
    std::unique_ptr<QmlHarness> qml;
    std::shared_ptr<AppRouter> router;
    std::shared_ptr<ScriptedDeviceSessions> sessions = std::make_shared<ScriptedDeviceSessions>();
    std::shared_ptr<DeviceAccessController> access;
};

// The ages sit near the edges of the wording: 30 s reads as now, 59 min 59 s rounds down to 59
// minutes, and 150 min is 2.5 h and rounds down to 2 hours. The third device has an empty id and
// no platform value, so its label has to come from the desktop type.
Result<DeviceAccessResult> threeDevices(const DateTime &now) {
    DeviceAccessResult r{DeviceAccessStatus::blocked, {}, {}};
    r.sessions = {DeviceSession{QStringLiteral("living-room"), QStringLiteral("tv"), QStringLiteral("android"), now.addSeconds(-30)},
                  DeviceSession{QStringLiteral("phone"), QStringLiteral("mobile"), QStringLiteral("ios"), now.addSeconds(-(59 * 60 + 59))},
                  DeviceSession{QString(), QStringLiteral("desktop"), std::nullopt, now.addSeconds(-150 * 60)}};
    return Result<DeviceAccessResult>::success(r);
}

TEST_P(DeviceScreens, TheDesktopLimitListsDevicesAndStopsOneAtATime) {
    startAccess(threeDevices(clock->now()));
    auto toasts = std::make_shared<ToastHost>(clock);
    auto page = std::make_shared<DeviceLimitPage>(DeviceLimitPage::Deps{logger, router, access, toasts, localizer(), [] { return true; }, false, clock});
    ASSERT_TRUE(show(routes::deviceLimit, "DeviceLimitScreen", page));
    const QStringList shown = shownTexts();
    for (const QString &t : {tr("device_limit_title"), tr("device_limit_headline"), tr("device_limit_body"), tr("device_limit_stop_note"),
                             tr("support_title"), tr("device_limit_platform_android"), tr("device_limit_platform_ios"),
                             tr("device_limit_platform_desktop"), tr("device_limit_seen_now"),
                             tr("device_limit_seen_minutes", {{QStringLiteral("n"), QStringLiteral("59")}}),
                             tr("device_limit_seen_hours", {{QStringLiteral("n"), QStringLiteral("2")}})})
        EXPECT_TRUE(shown.contains(t)) << t.toStdString();
    // Buttons are counted by visibility, as a row may contain the item and hide it. Three rows
    // with one empty id leave two.
    int stops = 0;
    for (auto *b : all("stopButton")) stops += b->isVisible();
    EXPECT_EQ(stops, 2) << "a device without an id has no stop control";
    shoot("device_limit");

    // The refused stop: a ring on its row, the others held, then the message with the time.
    const DateTime retryAt = clock->now().addSeconds(120);
    sessions->endAnswers = {verdict(DeviceAccessStatus::blocked, {}, retryAt)};
    // hold must be set before stopDevice, because the fake reads it when the call arrives. The
    // stop then stays in flight for as long as the checks need.
    sessions->hold = true;
    page->stopDevice(QStringLiteral("living-room"));
    qml->settle(50);
    int spinners = 0, enabled = 0;
    for (auto *s : all("stopSpinner")) spinners += s->isVisible();
    for (auto *b : all("stopButton")) enabled += b->isVisible() && b->isEnabled();
    EXPECT_EQ(spinners, 1);
    EXPECT_EQ(enabled, 0);
    shoot("device_limit_stopping");
    sessions->release.complete();
    ASSERT_TRUE(spinUntil([&] { return !access->state().endingDeviceId; }));
    qml->settle(50);
    const QVariantMap toast = toasts->current();
    // The time is compared as an argument of the message, not in the translated text, so the check
    // is the same in both languages.
    EXPECT_TRUE(toast.value(QStringLiteral("message")).toMap().value(QStringLiteral("args")).toMap().value(QStringLiteral("time")) ==
                deviceTooSoonTime(retryAt))
        << QVariant(toast).toString().toStdString();
    const int firstToast = toast.value(QStringLiteral("id")).toInt();
    sessions->hold = false;
    sessions->release = Completion();
    // endAnswers has one entry, so this stop gets the same blocked verdict and the same retryAt.
    // The call goes past the page to the access controller, and an unchanged toast id shows that
    // no second toast was raised.
    runTask(access->endSession(QStringLiteral("phone")));
    EXPECT_EQ(toasts->current().value(QStringLiteral("id")).toInt(), firstToast) << "the same retry time shows once";

    // A stop that frees a place ends the block: the page leaves.
    sessions->endAnswers = {verdict(DeviceAccessStatus::granted)};
    EXPECT_EQ(router->depth(), 2);
    runTask(access->endSession(QStringLiteral("phone")));
    EXPECT_EQ(router->depth(), 1);
}

TEST_P(DeviceScreens, WithoutSupportAndWithoutDevicesOnlyTheTextsShow) {
    startAccess(verdict(DeviceAccessStatus::blocked));
    auto page = std::make_shared<DeviceLimitPage>(DeviceLimitPage::Deps{logger, router, access, nullptr, localizer(), [] { return false; }, false, clock});
    ASSERT_TRUE(show(routes::deviceLimit, "DeviceLimitScreen", page));
    EXPECT_FALSE(visible("supportButton"));
    EXPECT_FALSE(visible("deviceList"));
    EXPECT_TRUE(shownTexts().contains(tr("device_limit_headline")));
}

// The support offer follows the remote configuration while the page is open: the page the
// program's route table builds reads the flag from the configuration's state at each decision.
TEST_P(DeviceScreens, TheLimitPageFollowsTheSupportFlagWhileItIsOpen) {
    startAccess(verdict(DeviceAccessStatus::blocked));
    auto backend = std::make_shared<test::FakeBackendAccess>();
    // What the backend returns next: empty gives a failure, a value gives that document. The
    // lambda holds it by reference, so each step changes the answer just by assigning to it.
    std::optional<Json> reply;
    backend->answer = [&reply](const test::FakeBackendAccess::Call &) -> QCoro::Task<Result<Json>> {
        if (!reply) co_return resultFailure(QStringLiteral("offline"));
        co_return resultSuccess(*reply);
    };
    auto store = std::make_shared<RemoteConfigStore>(std::make_shared<MemoryProtectedStorage>());
    auto repository = std::make_shared<RemoteConfigRepository>(std::make_shared<AppConfigDataSource>(backend, clock, 200ms), logger,
                                                               store, clock);
    auto config = std::make_shared<AppConfigController>(std::make_shared<FetchRemoteConfig>(repository, logger), repository, store,
                                                        clock);
    // Lifecycle and locator are shared by the whole process, so both are reset before use and
    // again at the end; otherwise a test would start from what the last one left.
    AppLifecycle::instance().TEST_reset();
    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    ServiceLocator &r = locator();
    r.TEST_reset();
    r.registerInstance(std::make_shared<AppLogger>());
    r.registerInstance(access);
    r.registerInstance(config);
    registerFeatureFlagReader(r);
    bindDeviceScreens(*router, r);
    // showBound and not show, because show would replace the binding under test with a controller
    // made here.
    ASSERT_TRUE(showBound(routes::deviceLimit, "DeviceLimitScreen"));
    // The page was built by the route table, so the test gets at it through the router; the cast
    // gives null if another controller type was bound.
    auto *page = qobject_cast<DeviceLimitPage *>(router->stack().back()->controller());
    ASSERT_TRUE(page);

    struct Step {
        std::optional<bool> supportFlag;  // none: the configuration leaves it out
        bool offered;
    };
    // An off step comes before each step that offers support, so both the missing flag and the
    // explicit true have to turn the button back on. Without the flag, support is offered.
    for (const Step step : {Step{false, false}, Step{std::nullopt, true}, Step{false, false}, Step{true, true}}) {
        SCOPED_TRACE(step.supportFlag ? (*step.supportFlag ? "on" : "off") : "left out");
        // A false flag becomes {"config": {"support_enabled": false}}, while an empty one gives
        // {"config": {}}: the key is left out, not set to null.
        reply = Json{{"config", step.supportFlag ? Json{{"support_enabled", *step.supportFlag}} : Json::object()}};
        test::runTask(config->doFetch());
        qml->settle(50);
        EXPECT_EQ(page->supportEnabled(), step.offered);
        EXPECT_EQ(visible("supportButton"), step.offered);
    }
    // The scene goes before the services are reset, as its page was built from them. The
    // qml.reset() in TearDown then finds nothing to do.
    qml.reset();
    r.TEST_reset();
    AppLifecycle::instance().TEST_reset();
}

TEST_P(DeviceScreens, TheTvLimitFollowsTheRemoteAndStopsTheFocusedDevice) {
    // The observer has to be attached before show pushes the routes, or it would not see those
    // pushes.
    router->addObserver(&TvFocusRouteObserver::instance());
    startAccess(threeDevices(clock->now()));
    auto page = std::make_shared<DeviceLimitPage>(DeviceLimitPage::Deps{logger, router, access, nullptr, localizer(), [] { return true; }, true, clock});
    ASSERT_TRUE(show(routes::deviceLimit, "DeviceLimitScreenTv", page, 1280, 720));
    auto *scope = qobject_cast<TvFocusScopeItem *>(child(qml->window().contentItem(), "tvFocusScope"));
    ASSERT_TRUE(scope);
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&qml->window(), &press);
        qml->settle(30);
    };
    // Focus ids are a fixed prefix plus the device id, so the device with an empty id is known by
    // the bare prefix.
    EXPECT_EQ(scope->focusedId(), "tv_device_limit_stop_living-room") << "the first row takes the focus";
    EXPECT_TRUE(child(qml->window().contentItem(), "tv_device_limit_stop_living-room")->property("focused").toBool());
    key(Qt::Key_Up);
    EXPECT_EQ(scope->focusedId(), "tv_device_limit_stop_living-room");
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(scope->focusedId(), "tv_device_limit_stop_") << "the device without an id is reached";
    key(Qt::Key_Down);
    EXPECT_EQ(scope->focusedId(), "tv_device_limit_stop_");
    key(Qt::Key_Return);
    EXPECT_TRUE(sessions->ends.isEmpty()) << "a row without an id stops nothing";
    EXPECT_TRUE(shownTexts().contains(tr("device_limit_tv_support_note")));
    shoot("device_limit_tv");

    // A stop runs: its row shows the ring and keeps the focus; Enter elsewhere does nothing.
    key(Qt::Key_Up);
    ASSERT_EQ(scope->focusedId(), "tv_device_limit_stop_phone");
    sessions->endAnswers = {verdict(DeviceAccessStatus::granted)};
    sessions->hold = true;
    key(Qt::Key_Return);
    // The fake notes the target before it waits, so the request is visible while its answer is
    // still held.
    EXPECT_EQ(sessions->ends, QStringList{"phone"});
    EXPECT_EQ(scope->focusedId(), "tv_device_limit_stop_phone");
    int spinners = 0;
    for (auto *s : all("stopSpinner")) spinners += s->isVisible();
    EXPECT_EQ(spinners, 1);
    // Up and Return try to stop living-room while phone is in flight; the recorded targets must
    // stay as they were.
    key(Qt::Key_Up);
    key(Qt::Key_Return);
    EXPECT_EQ(sessions->ends, QStringList{"phone"}) << "one stop at a time";
    shoot("device_limit_tv_stopping");
    sessions->release.complete();
    ASSERT_TRUE(spinUntil([&] { return router->depth() == 1; })) << "the freed place ends the page";
    router->removeObserver(&TvFocusRouteObserver::instance());
    TvFocusRouteObserver::instance().TEST_reset();
}

TEST_P(DeviceScreens, TheApprovalStepsOneViewEach) {
    auto repository = std::make_shared<ScriptedTvLogins>();
    auto controller = std::make_shared<ApproveTvLoginController>(repository, logger, nullptr,
                                                                 [this](const QString &k) { return qml->translations().tr(k); });
    ApproveTvLoginPage::Deps d{logger, router, controller, [] { return std::make_unique<QrScanner>(); }, [] { return true; }, clock};
    auto page = std::make_shared<ApproveTvLoginPage>(d);
    ASSERT_TRUE(show(routes::approveTvLogin, "ApproveTvLoginScreen", page));
    EXPECT_TRUE(visible("entryView"));
    EXPECT_TRUE(visible("scanButton"));
    EXPECT_TRUE(shownTexts().contains(tr("tv_login_approve_title")));
    shoot("tv_entry");

    page->submit(QStringLiteral("   "));
    qml->settle(30);
    EXPECT_FALSE(visible("codeError")) << "a blank field does nothing";
    page->submit(QStringLiteral("abc"));
    qml->settle(30);
    EXPECT_TRUE(visible("codeError"));
    shoot("tv_entry_error");

    page->scan();
    qml->settle(100);
    EXPECT_EQ(controller->state().step, ApproveTvLoginStep::scanning);
    // The empty string is skipped and the next value, which is not a code, decides the outcome.
    // The valid code behind it is not tried, so the page keeps scanning.
    emit page->scanner()->detected({QString(), QStringLiteral("not a code"), QStringLiteral("abcd2345")});
    EXPECT_EQ(controller->state().step, ApproveTvLoginStep::scanning) << "the first non-empty value only";
    // Now the code is the first non-empty value. It is shown in upper case and split in two:
    // abcd2345 becomes ABCD-2345.
    emit page->scanner()->detected({QString(), QStringLiteral("abcd2345")});
    qml->settle(50);
    EXPECT_TRUE(visible("confirmView"));
    EXPECT_EQ(child(qml->window().contentItem(), "confirmCode")->property("text").toString(), QStringLiteral("ABCD-2345"));
    EXPECT_TRUE(visible("warningBox"));
    shoot("tv_confirm");

    repository->hold = true;
    controller->approve();
    qml->settle(50);
    EXPECT_FALSE(child(qml->window().contentItem(), "confirmButton")->isEnabled());
    EXPECT_FALSE(child(qml->window().contentItem(), "rejectButton")->isEnabled());
    EXPECT_TRUE(visible("confirmSpinner"));
    shoot("tv_working");
    repository->release.complete();
    ASSERT_TRUE(spinUntil([&] { return controller->state().step == ApproveTvLoginStep::approved; }));
    qml->settle(50);
    EXPECT_TRUE(visible("approvedView"));
    shoot("tv_approved");
    // The user minimises the window meanwhile: the page still closes.
    AppLifecycle::instance().moveTo(AppLifecycleState::resumed);
    AppLifecycle::instance().moveTo(AppLifecycleState::paused);
    // The close below only proves something if the page is inactive at this point, so this is an
    // assertion that stops the test.
    ASSERT_FALSE(page->isActive());
    // The test has not advanced the fake clock since the approval, so 1999 ms is 1 ms short of the
    // limit and the next step reaches 2000 ms exactly. Depth is read straight after advance, so
    // the close must happen within that call.
    clock->advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(router->depth(), 2);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(router->depth(), 1) << "approval closes the page after 2 s";
    AppLifecycle::instance().TEST_reset();
}

TEST_P(DeviceScreens, TheApprovalEndsAndTheScanIsOfferedOnlyWithACamera) {
    auto repository = std::make_shared<ScriptedTvLogins>();
    repository->next = Result<TvLoginStatus>::success(TvLoginStatus::expired);
    auto controller = std::make_shared<ApproveTvLoginController>(repository, logger, nullptr,
                                                                 [this](const QString &k) { return qml->translations().tr(k); });
    auto page = std::make_shared<ApproveTvLoginPage>(ApproveTvLoginPage::Deps{logger, router, controller, {}, [] { return true; }, clock});
    ASSERT_TRUE(show(routes::approveTvLogin, "ApproveTvLoginScreen", page));
    EXPECT_FALSE(visible("scanButton")) << "no camera, no scan";
    controller->submitManualCode(QStringLiteral("ABCD2345"));
    // Runs the approval task to its end, unlike approve() in the test above, which returns while
    // the request is in flight.
    runTask(controller->approveTvLogin());
    qml->settle(50);
    EXPECT_TRUE(visible("errorView"));
    EXPECT_TRUE(shownTexts().contains(tr("tv_login_code_expired")));
    shoot("tv_error");
    // Goes back from the error to the entry step and submits the code again, since the denial
    // below acts on the code being confirmed.
    controller->showManualEntry();
    controller->submitManualCode(QStringLiteral("ABCD2345"));
    repository->next = Result<TvLoginStatus>::success(TvLoginStatus::denied);
    runTask(controller->denyTvLogin());
    qml->settle(50);
    EXPECT_TRUE(visible("deniedView"));
    // Looked up inside deniedView so that a button of the same name in another view cannot satisfy
    // the check.
    auto *ok = child(child(qml->window().contentItem(), "deniedView"), "okButton");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isVisible());
    shoot("tv_denied");
    page->close();
    EXPECT_EQ(router->depth(), 1);
}

// Two themes times two locales run each test four times.
INSTANTIATE_TEST_SUITE_P(Looks, DeviceScreens,
                         ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("en_US", "de_DE")),
                         [](const auto &info) {
                             // Gives names such as dark_en_US. GoogleTest accepts only letters,
                             // digits and underscores here, so a locale written en-US would be
                             // refused.
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

}  // namespace
