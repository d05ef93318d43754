/*
 * Checks how the interface language is chosen, stored and used to look up texts. A saved locale
 * comes before the device's, and a text missing in the current language falls back to English and
 * then to its own key. Some tests write small JSON files to a temporary folder; others read the
 * shipped translations, found through the BREVLIN_SOURCE_DIR environment variable. An in-memory
 * store takes the place of saved settings, and starting or changing a language also sets Qt's
 * default locale for the process.
 */
#include "app/core/Localization.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevlin;

namespace {
// An empty value means that no choice was saved. It is held by shared pointer, so two Translations
// objects can use one store as two runs of the program would.
struct MemoryLocaleStore : LocaleStore {
    std::optional<QString> value;
    std::optional<QString> readLocale() const override { return value; }
    void writeLocale(const QString &l) override { value = l; }
};
}  // namespace

TEST(Localization, StartChoice) {
    struct Case {
        std::optional<QString> saved;
        QString device;
        QString expected;
    };
    // The device locale is tried in full first, then by language alone, and en_US is the last
    // resort. A hyphen counts like an underscore, so it-IT finds it_IT.
    const Case cases[] = {
        {std::nullopt, "de_DE", "de_DE"},
        {std::nullopt, "ja_JP", "en_US"},
        {QString("tr_TR"), "de_DE", "tr_TR"},
        {QString("xx_YY"), "fr_FR", "fr_FR"},  // an unsupported saved value counts as none
        {std::nullopt, "es_MX", "es_ES"},      // right language, other country
        {std::nullopt, "it-IT", "it_IT"},
    };
    for (const auto &c : cases) EXPECT_EQ(chooseStartLocale(c.saved, c.device), c.expected) << c.device.toStdString();
}

TEST(Localization, LanguageTableOrder) {
    QStringList order;
    for (const auto &l : languageTable()) order << l.locale;
    EXPECT_EQ(order, (QStringList{"tr_TR", "en_US", "de_DE", "es_ES", "fr_FR", "it_IT"}));
}

TEST(Localization, LooksUpWithFallbackAndPlaceholders) {
    QTemporaryDir dir;
    // ASSERT_TRUE returns without a value, so it compiles only because the lambda returns nothing.
    // A failure leaves the lambda, not the test.
    auto write = [&](const char *name, const char *json) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    };
    write("en_US.json", R"({"hello":"Hello {name}","only_en":"English only"})");
    write("de_DE.json", R"({"hello":"Hallo {name}"})");
    auto store = std::make_shared<MemoryLocaleStore>();
    Translations t(dir.path(), store);
    t.start("de_DE");
    EXPECT_EQ(t.text("hello", {{"name", "Ada"}}), "Hallo Ada");
    EXPECT_EQ(t.text("only_en"), "English only");
    EXPECT_EQ(t.text("missing_key"), "missing_key");
    EXPECT_FALSE(store->value.has_value());  // start does not store a choice

    // There is no tr_TR.json in the folder, yet the choice is stored.
    t.changeLocale("tr_TR");
    EXPECT_EQ(store->value, QString("tr_TR"));
    Translations next(dir.path(), store);
    // The saved tr_TR wins over the device's de_DE.
    next.start("de_DE");
    EXPECT_EQ(next.locale(), "tr_TR");
}

TEST(Localization, ShippedFilesHaveTheSameKeys) {
    const QString dir = qEnvironmentVariable("BREVLIN_SOURCE_DIR") + "/assets/translations";
    auto keys = [&](const QString &locale) {
        QFile f(dir + "/" + locale + ".json");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << locale.toStdString();
        auto json = parseJson(f.readAll());
        EXPECT_TRUE(json && json->is_object()) << locale.toStdString();
        QStringList out;
        if (json)
            for (auto it = json->begin(); it != json->end(); ++it) out << QString::fromStdString(it.key());
        // Sorting makes the comparison about which keys exist, not about their order in the file.
        out.sort();
        return out;
    };
    const QStringList reference = keys("en_US");
    for (const auto &l : languageTable()) EXPECT_EQ(keys(l.locale), reference) << l.locale.toStdString();
}

TEST(Localization, CountedTextsTakeEachLanguagesSingular) {
    const QString dir = qEnvironmentVariable("BREVLIN_SOURCE_DIR") + "/assets/translations";
    struct Case {
        const char *locale;
        int n;
        const char *expected;
    };
    // French uses the singular for 0 as well as 1. German 11 and Italian 21 are plural although
    // they contain a one, and the Turkish noun stays the same after a number.
    const Case cases[] = {
        {"en_US", 0, "0 results"},   {"en_US", 1, "1 result"},     {"en_US", 2, "2 results"},
        {"fr_FR", 0, "0 résultat"},  {"fr_FR", 1, "1 résultat"},   {"fr_FR", 2, "2 résultats"},
        {"de_DE", 1, "1 Ergebnis"},  {"de_DE", 11, "11 Ergebnisse"}, {"es_ES", 1, "1 resultado"},
        {"es_ES", 0, "0 resultados"}, {"it_IT", 1, "1 risultato"}, {"it_IT", 21, "21 risultati"},
        {"tr_TR", 1, "1 sonuç"},     {"tr_TR", 3, "3 sonuç"},
    };
    for (const auto &c : cases) {
        Translations t(dir, std::make_shared<MemoryLocaleStore>());
        t.start(c.locale);
        // countedKey only picks between the plain key and its _one form; the number itself is
        // filled in by text.
        const QString key = countedKey(t, "desktop_search_result_count", c.n);
        EXPECT_EQ(t.text(key, {{"n", QString::number(c.n)}}), QString::fromUtf8(c.expected)) << c.locale << " " << c.n;
    }
    Translations t(dir, std::make_shared<MemoryLocaleStore>());
    t.start("en_US");
    EXPECT_EQ(countedKey(t, "search_hint", 1), "search_hint");  // a key without a singular form stays

    // Every text that counts things has its singular in every language.
    for (const auto &l : languageTable()) {
        Translations each(dir, std::make_shared<MemoryLocaleStore>());
        each.start(l.locale);
        for (const char *key : {"desktop_search_result_count", "home_refresh_new_items", "message_account_save_success_channels",
                                "message_account_update_success_channels", "guest_migration_complete_description"})
            EXPECT_EQ(countedKey(each, key, 1), QString::fromLatin1(key) + "_one") << l.locale.toStdString() << " " << key;
    }
}

// Numbers and dates on screen are written in the interface language, whatever the system's.
TEST(Localization, TheInterfaceLanguageIsTheDefaultLocale) {
    const QString dir = qEnvironmentVariable("BREVLIN_SOURCE_DIR") + "/assets/translations";
    Translations t(dir, std::make_shared<MemoryLocaleStore>());
    t.start("de_DE");
    // QLocale() is the process default, so this shows that start changed it: German groups
    // thousands with a point.
    EXPECT_EQ(QLocale().toString(7172), "7.172");
    t.changeLocale("en_US");
    EXPECT_EQ(QLocale().toString(7172), "7,172");
    t.changeLocale("fr_FR");
    EXPECT_EQ(QLocale().name(), "fr_FR");
    // The default locale outlives this test, so English is set again for whatever runs after it.
    t.changeLocale("en_US");
}
