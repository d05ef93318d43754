// The settings' logic against real stores: the player settings use cases and controller over a
// box folder, the theme choice, the language mapping, which settings sections show for whom, and
// the settings page's guarded and ordinary actions.

#include "app/identity/SettingsStores.h"
#include "app/identity/settings/LanguageChoice.h"
#include "app/identity/settings/PlayerSettingsUseCases.h"
#include "app/identity/settings/SettingsPage.h"
#include "app/identity/settings/ThemeController.h"
#include "tests/boxstore/storage/StorageFixture.h"
#include "tests/identity/AuthFixture.h"

using namespace std::chrono_literals;

namespace brevlin {
namespace {

using test::runTask;

// Two locales match when their languages match, whatever the country: en_GB equals en_US. The
// retired codes in, iw, ji, jw and mo have to count as id, he, yi, jv and ro. The false rows guard
// against matching too much: tr and az, or he and hu, stay apart.
TEST(LanguageChoice, DeprecatedCodesAndCountriesAreIgnored) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"in_ID", "id", true}, {"iw", "he_IL", true}, {"ji", "yi", true}, {"jw", "jv", true}, {"mo_MD", "ro_RO", true},
        {"en_GB", "en_US", true}, {"de", "de_DE", true}, {"pt_BR", "pt_PT", true}, {"tr_TR", "az", false},
        {"he", "hu", false},
    };
    for (const auto &c : cases) EXPECT_EQ(sameLanguage(c.a, c.b), c.same) << c.a << " / " << c.b;

    // An app locale finds its option by language, so de_AT gives Deutsch although the country is
    // Austria. pt_BR has no option of its own and comes out as English.
    const struct {
        const char *appLocale, *nativeName;
    } current[] = {{"en_GB", "English"}, {"pt_BR", "English"}, {"de_AT", "Deutsch"}, {"it", "Italiano"},
                   {"tr_TR", "Türkçe"}};
    for (const auto &c : current)
        EXPECT_EQ(currentLanguageOption(c.appLocale).nativeName, QString::fromUtf8(c.nativeName)) << c.appLocale;
}

// Support shows only when both conditions hold: the user is signed in and the flag is on. The flag
// alone doesn't open it to a guest, and of the four combinations just the first gives the full
// list.
TEST(SettingsSections, GuestsAndTheSupportFlagDecideWhatShows) {
    using S = DesktopSettingsSection;
    const std::vector<S> withoutSupport{S::account, S::sources, S::categories, S::appearance, S::about};
    // Vectors compare element by element, so this also fixes the order on screen: support stands
    // before about, and leaving it out moves nothing else.
    const std::vector<S> all{S::account, S::sources, S::categories, S::appearance, S::support, S::about};
    const struct {
        bool guest, support;
        std::vector<S> shown;
    } cases[] = {{false, true, all}, {false, false, withoutSupport}, {true, true, withoutSupport},
                 {true, false, withoutSupport}};
    for (const auto &c : cases)
        EXPECT_EQ(visibleSettingsSections(c.guest, c.support), c.shown) << c.guest << c.support;
}

// The player settings and track choices in their boxes, through the use cases.
class PlayerSettingsStores : public test::StorageFixture {
protected:
    // The order counts: the two resolves at the end look up what the lines before them registered.
    // The track choice store and its JSON factory are registered by hand here, while
    // registerSettingsStores is relied on for the player settings' store.
    PlayerSettingsStores() {
        locator.registerInstance<BoxStorageService>(service);
        locator.registerLazy<PreferenceStore<TrackChoice>>([this] {
            return std::make_shared<PreferenceStore<TrackChoice>>(TrackChoice::kBoxName, service, locator);
        });
        registerJsonFactory<TrackChoice>(locator, TrackChoice::fromJson);
        registerSettingsStores(locator);
        store = std::make_shared<PlayerSettingsStore>(locator.resolve<PreferenceStore<PlayerSettings>>(),
                                                      locator.resolve<PreferenceStore<TrackChoice>>(), logger);
    }
    // Writes the stored text of the settings as it is, bypassing the record.
    void storeRaw(const char *json) {
        // A text store opened on the same box as the player settings. It can put in what a
        // PlayerSettings record could never write, such as a mistyped field or text that isn't
        // JSON at all.
        PreferenceStore<QString> raw(PlayerSettings::kBoxName, service, locator);
        runTask(raw.save(QString::fromUtf8(json)));
    }
    bool logged(const char *part) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); });
    }

    // Members are destroyed in reverse order, so store goes before the logger and locator it was
    // built from. Keep it last.
    ServiceLocator locator;
    std::shared_ptr<const AppLogger> logger = std::make_shared<AppLogger>();
    std::shared_ptr<PlayerSettingsStore> store;
};

// A field that is missing or null keeps its default, but one of the wrong type fails the whole
// load instead of being converted: autoPlayNext as 1 isn't read as true.
TEST_F(PlayerSettingsStores, LoadReadsStoredFieldsAndRefusesMistypedOnes) {
    LoadPlayerSettings load(store, logger);
    const struct {
        const char *stored;  // none: nothing stored
        std::optional<PlayerSettings> read;
    } cases[] = {
        {nullptr, PlayerSettings{}},
        {R"({"subtitleScale":2})", PlayerSettings{.subtitleScale = 2.0}},
        {R"({"aspect":"cover","lightMode":null})", PlayerSettings{.aspect = "cover"}},
        {R"({"subtitleScale":"big"})", std::nullopt},
        {R"({"autoPlayNext":1})", std::nullopt},
        {"not json", std::nullopt},
    };
    // The rows share one box. The row that stores nothing has to come first, while the box is
    // still empty, and each later text replaces the one before it: the aspect row expects the
    // default scale again, not the 2 stored just earlier.
    for (const auto &c : cases) {
        if (c.stored) storeRaw(c.stored);
        auto result = runTask(load.call());
        if (c.read) {
            ASSERT_TRUE(result.isSuccess()) << (c.stored ? c.stored : "none");
            EXPECT_EQ(result.value(), *c.read) << (c.stored ? c.stored : "none");
        } else {
            // An assert, not an expect, because failure() may only be asked of a result that
            // failed.
            ASSERT_TRUE(result.isFailure()) << c.stored;
            // The caller gets the same short message for a wrong type and for broken JSON. The log
            // line checked after the loop carries the fuller one.
            EXPECT_EQ(result.failure().message, "Settings unreadable");
        }
    }
    EXPECT_TRUE(logged("Player settings unreadable: "));
}

TEST_F(PlayerSettingsStores, TrackChoicesNeedAKeyAndKeepTheirDefaults) {
    LoadTrackChoice load(store, logger);
    SaveTrackChoice save(store, logger);
    // No key and an empty key are refused alike, so an empty string never becomes the name of an
    // entry.
    for (std::optional<QString> key : {std::optional<QString>(), std::optional<QString>("")}) {
        auto refused = runTask(load.call(key));
        ASSERT_TRUE(refused.isFailure());
        EXPECT_EQ(refused.failure().message, "Key required");
    }
    auto noRequest = runTask(save.call(std::nullopt));
    ASSERT_TRUE(noRequest.isFailure());
    EXPECT_EQ(noRequest.failure().message, "Key required");
    // Here the request exists but its key is empty, which gives the same answer as no request.
    EXPECT_EQ(runTask(save.call(TrackChoiceSaveRequest{"", TrackChoice{}})).failure().message, "Key required");

    // A key with nothing stored is a success holding the default choice, not a failure, so a title
    // opened for the first time needs no special case.
    EXPECT_EQ(runTask(load.call(QStringLiteral("movie:1"))).value(), TrackChoice{});
    // Writes one field under a single key, past the record. The load then has to fill the two
    // missing fields with their defaults.
    PreferenceStore<QString> raw(TrackChoice::kBoxName, service, locator);
    runTask(raw.write("series:9", R"({"audioLanguage":"tr"})"));
    EXPECT_EQ(runTask(load.call(QStringLiteral("series:9"))).value(), TrackChoice{.audioLanguage = "tr"});

    const TrackChoice chosen{.audioLanguage = "de", .subtitleLanguage = "en", .subtitleQualifier = "forced"};
    EXPECT_TRUE(runTask(save.call(TrackChoiceSaveRequest{TrackChoice::kGlobalKey, chosen})).value());
    EXPECT_EQ(runTask(load.call(TrackChoice::kGlobalKey)).value(), chosen);
    EXPECT_EQ(runTask(SavePlayerSettings(store, logger).call(std::nullopt)).failure().message, "Settings required");
}

TEST_F(PlayerSettingsStores, ControllerLoadsOnceAndAnEarlyChangeWins) {
    auto load = std::make_shared<LoadPlayerSettings>(store, logger);
    auto save = std::make_shared<SavePlayerSettings>(store, logger);
    storeRaw(R"({"aspect":"fill","autoPlayNext":false})");
    {
        // Each block builds a fresh controller over the same use cases, so what it shows has to
        // come from the box and not from an earlier controller's state.
        PlayerSettingsController controller(load, save);
        runTask(controller.loaded());
        EXPECT_EQ(controller.state(), (PlayerSettings{.autoPlayNext = false, .aspect = "fill"}));
    }
    {
        // A change before the stored value arrives: the stored one never shows.
        PlayerSettingsController controller(load, save);
        // Toggled before loaded() is awaited. The expected state holds both sides: lightMode true
        // from the toggle, autoPlayNext false and aspect fill from the box. The early change is
        // laid over the stored record and doesn't wipe the other fields.
        controller.toggleLightMode();
        runTask(controller.loaded());
        EXPECT_EQ(controller.state(), (PlayerSettings{.lightMode = true, .autoPlayNext = false, .aspect = "fill"}));
    }
    // Out-of-range or non-finite scales reach the screen as the default.
    for (const char *stored : {R"({"subtitleScale":9})", R"({"subtitleScale":0.1})", R"({"subtitleScale":1e400})"}) {
        // 9 is too large, 0.1 too small, and 1e400 lies beyond what a double can hold (about
        // 1.8e308). All three have to end as 1.0 and not as the nearest allowed value.
        storeRaw(stored);
        PlayerSettingsController controller(load, save);
        runTask(controller.loaded());
        EXPECT_EQ(controller.subtitleScale(), 1.0) << stored;
    }
}

TEST_F(PlayerSettingsStores, ControllerSavesChangesButNotAnUnchangedAspect) {
    auto load = std::make_shared<LoadPlayerSettings>(store, logger);
    auto save = std::make_shared<SavePlayerSettings>(store, logger);
    PlayerSettingsController controller(load, save);
    // Loading ends before the signal is connected, so the counter sees only changes made by the
    // setters below.
    runTask(controller.loaded());
    int changes = 0;
    QObject::connect(&controller, &PlayerSettingsController::stateChanged, [&] { ++changes; });

    // The box is empty and contain is already the aspect in force, so this sets the same value
    // again. There must be no signal and no write.
    controller.setAspect("contain");
    // Gives a save time to reach the box if one was started; without the wait the empty box would
    // prove nothing.
    test::spin(20ms);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(runTask(locator.resolve<PreferenceStore<PlayerSettings>>()->load()).has_value());

    controller.setSubtitleScale(1.25);
    controller.setAspect("cover");
    controller.setSubtitleBackground(true);
    EXPECT_EQ(changes, 3);  // at once, before any save ends
    // The saves finish later, so the box is polled until the background flag, the last change
    // made, has arrived. The whole record is compared afterwards, which shows that no later save
    // lost the scale or the aspect.
    test::spinUntil([&] {
        auto stored = runTask(locator.resolve<PreferenceStore<PlayerSettings>>()->load());
        return stored && stored->subtitleBackground;
    });
    EXPECT_EQ(*runTask(locator.resolve<PreferenceStore<PlayerSettings>>()->load()),
              (PlayerSettings{.subtitleScale = 1.25, .subtitleBackground = true, .aspect = "cover"}));
}

// The id must match exactly, capitals included: light gives the light theme, but Light, an unknown
// id and no id at all give dark.
TEST_F(PlayerSettingsStores, ThemeFollowsAnExactStoredId) {
    const struct {
        std::optional<const char *> stored;
        const char *variant;
    } cases[] = {{std::nullopt, "dark"}, {"light", "light"}, {"Light", "dark"}, {"dark", "dark"}, {"sepia", "dark"}};
    auto prefs = locator.resolve<ThemePrefsStore>();
    for (const auto &c : cases) {
        // A row without an id saves an empty record, which clears the id left by the row before.
        runTask(prefs->save(ThemePrefs{c.stored ? std::optional<QString>(*c.stored) : std::nullopt}));
        ThemeController theme(prefs);
        test::spinUntil([&] { return theme.loaded(); });
        EXPECT_EQ(theme.state().id, c.variant) << c.stored.value_or("none");
    }
}

// The settings page over the auth stack and the fake backend, with every outside action recorded.
class SettingsPageActions : public test::AuthFixture {
protected:
    // The callbacks capture the fixture and read its fields when called, so a test can change the
    // dialog answers, locale or remote texts after the page is built. The guest flag is copied
    // instead, which lets one test hold a guest page beside a signed-in one.
    std::unique_ptr<SettingsPage> page(bool guest) {
        SettingsPageDeps d;
        d.settings = {std::make_shared<GetCurrentUser>(service, logger), nullptr, logger};
        d.guest = [guest] { return guest; };
        d.supportEnabled = [] { return true; };
        d.locale = [this] { return locale; };
        d.changeLocale = [this](QString l) { locale = l; };
        d.push = [this](QString r) { pushed << r; };
        d.replaceAll = [this](QString r) { replaced << r; };
        // The coroutine reaches the fixture through its lambda object, so that object must live
        // until the task ends. The call is counted before the answer is given, so a dismissed
        // dialog counts too.
        d.signInRequired = [this]() -> QCoro::Task<bool> {
            ++signInDialogs;
            co_return chooseSignIn;
        };
        d.confirmLogout = [this]() -> QCoro::Task<bool> { co_return confirmLogout; };
        d.signOut = [this] { ++signOuts; };
        d.openLink = [this](QString link) { links << link; };
        d.remoteText = [this](QString key, QString fallback) { return remote.value(key, fallback); };
        return std::make_unique<SettingsPage>(d);
    }

    QString locale = QStringLiteral("en_US");
    QStringList pushed, replaced, links;
    QMap<QString, QString> remote;
    int signInDialogs = 0, signOuts = 0;
    bool chooseSignIn = false, confirmLogout = false;
};

TEST_F(SettingsPageActions, SignedInActionsPushAndAGuestGetsTheSignInDialog) {
    signInAs(test::kAnnEmail, test::kAnnPassword);
    auto signedIn = page(false);
    // The user arrives asynchronously; the email is checked only once loading is over.
    ASSERT_TRUE(test::spinUntil([&] { return !signedIn->loading(); }));
    EXPECT_EQ(signedIn->email(), test::kAnnEmail);
    EXPECT_TRUE(signedIn->supportShown());
    signedIn->openDeleteAccount();
    signedIn->openTvApproval();
    signedIn->openChangePassword();
    signedIn->openSupport();
    EXPECT_EQ(pushed, (QStringList{"delete-account", "approve-tv-login", "change-password", "support"}));
    EXPECT_EQ(signInDialogs, 0);

    // The session from above is still signed in. What makes this page a guest's is the flag alone,
    // and clearing the list lets the later check speak for the guest's actions only.
    pushed.clear();
    auto guest = page(true);
    EXPECT_FALSE(guest->supportShown());
    EXPECT_EQ(guest->sections().size(), 5);
    guest->openDeleteAccount();  // dismissed
    // Lets the first action finish with the dismissing answer before the answer is changed for the
    // second.
    test::spin(10ms);
    chooseSignIn = true;
    guest->openTvApproval();
    test::spin(10ms);
    EXPECT_TRUE(pushed.isEmpty());
    // Two dialogs but one move to login: the dismissed one leads nowhere. Login replaces the
    // screens and isn't pushed on top of them.
    EXPECT_EQ(signInDialogs, 2);
    EXPECT_EQ(replaced, QStringList{"login"});
}

TEST_F(SettingsPageActions, SignOutOnlyAfterConfirmationAndLinksFallBackToTheProductSite) {
    auto p = page(false);
    p->confirmSignOut();
    test::spin(10ms);
    EXPECT_EQ(signOuts, 0);
    confirmLogout = true;
    p->confirmSignOut();
    test::spin(10ms);
    EXPECT_EQ(signOuts, 1);
    EXPECT_EQ(replaced, QStringList{"login"});

    // Set after the page was built, and only for the terms. Privacy therefore opens the built-in
    // path while the terms take the remote address, so the text is looked up when the link is
    // opened.
    remote["terms_url"] = "https://example.org/terms";
    p->openPrivacy();
    p->openTerms();
    EXPECT_EQ(links, (QStringList{SettingsPage::kPrivacyPath, "https://example.org/terms"}));
}

TEST_F(SettingsPageActions, LanguageChipsFollowTheLocaleAndRefreshWaitsForTheRunningOne) {
    auto p = page(false);
    // Collects all the selected chips, not just the first, so comparing with a list of one also
    // shows that no second chip is marked.
    auto selected = [&] {
        QStringList out;
        for (const QVariant &v : p->languages())
            if (v.toMap().value("selected").toBool()) out << v.toMap().value("locale").toString();
        return out;
    };
    EXPECT_EQ(selected(), QStringList{"en_US"});
    int localeSignals = 0;
    QObject::connect(p.get(), &SettingsPage::localeChanged, [&] { ++localeSignals; });
    p->changeLocale("de_DE");
    EXPECT_EQ(locale, "de_DE");
    EXPECT_EQ(selected(), QStringList{"de_DE"});
    EXPECT_EQ(p->currentLanguageName(), "Deutsch");
    EXPECT_EQ(localeSignals, 1);
    // Changed behind the page's back. The chips are worked out anew on each call, and with no chip
    // for Portuguese none is selected, though the language name lookup would answer English.
    locale = "pt_BR";
    EXPECT_TRUE(selected().isEmpty());

    bool refreshing = false, loaded = false;
    int refreshes = 0, favourites = 0;
    // In order: is content loaded, is a refresh running, start a refresh, open the favourites. The
    // first two read local flags, so the steps below steer the page by flipping them. Of the two
    // calls to each action exactly one gets through: the refresh before refreshing is set, and the
    // favourites after loaded is set.
    p->setHome({[&] { return loaded; }, [&] { return refreshing; }, [&] { ++refreshes; }, [&] { ++favourites; }});
    p->openFavorites();  // nothing without loaded content
    p->refresh();
    refreshing = true;
    p->refresh();
    loaded = true;
    p->openFavorites();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(favourites, 1);
}

}  // namespace
}  // namespace brevlin
