/*
 * Checks the JSON forms of the small preference records and that their registered stores persist
 * them. The first half converts records to and from JSON without storage; the second resolves
 * stores through a locator, saves, simulates a process restart and reads back.
 */
#include "app/identity/SettingsStores.h"
#include "app/player/TrackChoiceStore.h"
#include "tests/boxstore/storage/StorageFixture.h"

namespace brevlin {
namespace {

using test::runTask;

TEST(PreferenceRecords, JsonFormsAndDefaults) {
    // Compared as text, which fixes key names, key order and default values.
    EXPECT_EQ(PlayerSettings{}.toJson().dump(),
              R"({"subtitleScale":1.0,"lightMode":false,"autoPlayNext":true,"subtitleBackground":false,"aspect":"contain"})");
    // A field of the wrong type falls back to its default without spoiling the others: "big" and 3
    // are ignored while lightMode is kept.
    EXPECT_EQ(PlayerSettings::fromJson(*parseJson(R"({"subtitleScale":"big","aspect":3,"lightMode":true})")),
              (PlayerSettings{.lightMode = true}));
    EXPECT_EQ(PlayerSettings::fromJson(*parseJson(R"({"subtitleScale":2})")).subtitleScale, 2.0);

    const TrackChoice choice{.audioLanguage = "de", .subtitleLanguage = std::nullopt, .subtitleQualifier = "forced",
                             .subtitlesOff = true};
    // An unset language is written as null, not left out.
    EXPECT_EQ(choice.toJson().dump(),
              R"({"audioLanguage":"de","subtitleLanguage":null,"subtitleQualifier":"forced","subtitlesOff":true})");
    EXPECT_EQ(TrackChoice::fromJson(choice.toJson()), choice);
    EXPECT_EQ(TrackChoice::fromJson(Json::object()), TrackChoice{});
    EXPECT_EQ(TrackChoice::seriesKey("7"), "series:7");

    EXPECT_EQ(ThemePrefs::fromJson(*parseJson(R"({"variantId":"light"})")).variantId, QStringLiteral("light"));
    EXPECT_EQ(ThemePrefs::fromJson(Json::object()), ThemePrefs{});
}

class PreferenceRecordStores : public test::StorageFixture {
protected:
    // The box service is registered before the stores that are kept in its boxes.
    PreferenceRecordStores() {
        locator.registerInstance<BoxStorageService>(service);
        registerTrackChoiceStore(locator);
        registerSettingsStores(locator);
    }
    ServiceLocator locator;
};

TEST_F(PreferenceRecordStores, RegisteredStoresKeepTheirRecordsInTheirBoxes) {
    auto tracks = locator.resolve<PreferenceStore<TrackChoice>>();
    runTask(tracks->write(TrackChoice::movieKey("12"), TrackChoice{.audioLanguage = "fr"}));
    runTask(locator.resolve<PreferenceStore<PlayerSettings>>()->save(PlayerSettings{.autoPlayNext = false}));
    runTask(locator.resolve<ThemePrefsStore>()->save(ThemePrefs{"light"}));
    // The stores opened these boxes themselves, so openProtected never noted them. restart()
    // closes just the names listed here, and must do so before the registry is replaced.
    opened = {"trackchoice", "playersettings", "themeprefs"};
    restart();
    // restart() made a new service. The locator still holds the old one and its stores, so it is
    // emptied and filled again.
    locator.TEST_reset();
    locator.registerInstance<BoxStorageService>(service);
    registerTrackChoiceStore(locator);
    registerSettingsStores(locator);
    // The literal key also pins the form that movieKey("12") gives.
    EXPECT_EQ(runTask(locator.resolve<PreferenceStore<TrackChoice>>()->read("movie:12"))->audioLanguage, "fr");
    EXPECT_FALSE(runTask(locator.resolve<PreferenceStore<PlayerSettings>>()->load())->autoPlayNext);
    EXPECT_EQ(runTask(locator.resolve<ThemePrefsStore>()->load())->variantId, "light");
    EXPECT_TRUE(QFile::exists(filePath("themeprefs.tarn")));
}

}  // namespace
}  // namespace brevlin
