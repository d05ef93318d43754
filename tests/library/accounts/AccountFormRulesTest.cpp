/*
 * Checks the pure rules behind the account form: fields to an input or an error, endpoint failures
 * to message keys, and a list of accounts to the active one. No server or controller takes part;
 * the tests pass plain values to free functions and compare what comes back. The field table
 * compares whole outcomes, so a case also fixes the parts its name does not mention, such as the
 * empty username of a playlist.
 */
#include "app/library/accounts/AccountFormRules.h"

#include <gtest/gtest.h>

namespace brevlin {
namespace {

FormOutcome err(const char *key) { return FormOutcome::error(QString::fromLatin1(key)); }
// The name is optional because a blank one, like the two spaces in the dotted host case, is
// expected back as nullopt.
FormOutcome in(std::optional<QString> name, const char *user, const char *pass, const char *url, AccountSourceType type) {
    return FormOutcome::of({std::move(name), user, pass, url, type});
}

TEST(AccountFormRules, FieldsBecomeOneInputOrTheFirstError) {
    using T = AccountSourceType;
    // These two serve as the account being edited. With the playlist under edit, empty username
    // and password are accepted and the server field is read as the playlist address.
    const IptvAccount playlist{"1", "P", AccountCredentials{"", "", "http://p.example/a.m3u", T::m3u}, DateTime::now(), {}};
    const IptvAccount portal{"2", "S", AccountCredentials{"00:1A:79:AA:BB:CC", "", "http://portal.example/c/", T::stalker},
                             DateTime::now(), {}};
    struct Case {
        const char *name;
        FormFields fields;
        FormOutcome expected;
    };
    // Leaves the mode and the portal switch at their defaults, unlike single below.
    const auto manual = [](QString user, QString pass, QString url, QString name = {}) {
        FormFields f;
        f.username = user, f.password = pass, f.serverUrl = url, f.name = name;
        return f;
    };
    // Puts everything into the one playlist field, from which the rules must work out whether it
    // is a portal, a panel link or a playlist.
    const auto single = [](QString url, bool portals = true) {
        FormFields f;
        f.mode = AccountInputMode::m3u, f.playlistUrl = url, f.portalsEnabled = portals;
        return f;
    };
    auto editedPlaylist = manual("", "", " http://p.example/b.m3u ");
    editedPlaylist.editing = playlist;
    // The ftp scheme is what makes this address fail, as the http edit above is accepted once its
    // outer spaces are trimmed.
    auto editedPlaylistBad = manual("", "", "ftp://p.example/b.m3u");
    editedPlaylistBad.editing = playlist;
    auto editedPortal = manual("00:1a:79:aa:bb:cc", "", "http://portal.example/c/", "S");
    editedPortal.editing = portal;
    // With portals off the MAC counts as an ordinary username, so the missing password is what
    // gets reported.
    auto manualPortalOff = manual("00:1a:79:aa:bb:cc", "", "http://portal.example/c/");
    manualPortalOff.portalsEnabled = false;

    const std::vector<Case> cases = {
        {"everything empty", manual("", "", ""), err("validation_username_required")},
        {"blank password", manual("u", "   ", "panel.example"), err("validation_password_required")},
        {"no server", manual("u", "p", ""), err("validation_server_url_required")},
        {"host without a dot", manual("u", "p", "http://panel"), err("validation_server_url_invalid")},
        {"dotted host without scheme kept as typed", manual(" u ", " p ", " panel.example:8080 ", "  "),
         in(std::nullopt, "u", "p", "panel.example:8080", T::xtream)},
        {"edited portal stays a portal", editedPortal, in("S", "00:1A:79:AA:BB:CC", "", "http://portal.example/c/", T::stalker)},
        {"portal login in the fields with portals off", manualPortalOff, err("validation_password_required")},
        {"edited playlist keeps its URL in the server field", editedPlaylist,
         in(std::nullopt, "", "", "http://p.example/b.m3u", T::m3u)},
        {"edited playlist must stay a web URL", editedPlaylistBad, err("validation_m3u_url_invalid")},
        {"single field empty", single("  "), err("validation_m3u_url_required")},
        {"portal and lower-case MAC with a comma", single("http://portal.example/c/ , 00:1a:79:aa:bb:cc"),
         in(std::nullopt, "00:1A:79:AA:BB:CC", "", "http://portal.example/c/", T::stalker)},
        {"portal text with portals off is a playlist URL", single("http://portal.example/c/ 00:1a:79:aa:bb:cc", false),
         err("validation_m3u_url_invalid")},
        {"a MAC alone", single("00:1a:79:aa:bb:cc"), err("validation_m3u_url_invalid")},
        {"xtream link keeps scheme, host and port", single("http://panel.example:8080/get.php?username=a&password=b&type=m3u"),
         in(std::nullopt, "a", "b", "http://panel.example:8080", T::xtream)},
        {"link without password is a playlist", single("http://panel.example/get.php?username=a"),
         in(std::nullopt, "", "", "http://panel.example/get.php?username=a", T::m3u)},
        {"guide address", single("https://epg.example/guide.XML.gz"), err("validation_m3u_is_epg_url")},
        {"m3u8 playlist", single("https://cdn.example/list.m3u8"), in(std::nullopt, "", "", "https://cdn.example/list.m3u8", T::m3u)},
        {"short path", single("https://cdn.example/x"), in(std::nullopt, "", "", "https://cdn.example/x", T::m3u)},
        {"ftp", single("ftp://cdn.example/list.m3u"), err("validation_m3u_url_invalid")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collectFormInput(c.fields), c.expected);
    }
}

TEST(AccountFormRules, EndpointFailuresMapToTheFormsKeys) {
    // These keys already name a message and pass through unchanged.
    for (const char *key : {"error_endpoint_auth_failed", "error_endpoint_unreachable", "error_endpoint_inactive",
                            "validation_server_url_invalid"})
        EXPECT_EQ(endpointErrorMessageKey(QString::fromLatin1(key)), key);
    // Other text, or no error at all, falls back to the general key, so internal text such as "Use
    // case threw: x" is not used as a message key.
    for (const std::optional<QString> &other : {std::optional<QString>("Use case threw: x"), std::optional<QString>()})
        EXPECT_EQ(endpointErrorMessageKey(other), "message_account_save_failed");
}

TEST(AccountFormRules, ActiveAccountIsTheFirstWithTheLatestUse) {
    // One hour is 3,600,000,000 microseconds, so at(10) is 36,000,000,000.
    const auto at = [](int h) { return DateTime::fromMicros(int64_t(h) * 3'600'000'000LL); };
    // The creation time is the same for all, so it cannot decide the result.
    const auto acc = [](const char *id, std::optional<DateTime> used) {
        return IptvAccount{id, id, AccountCredentials{}, DateTime::fromMicros(0), used};
    };
    // A and C tie at hour 10 and the earlier entry wins, so a later one must be strictly newer to
    // replace it. B, never used, is passed over.
    EXPECT_EQ(activeAccountId({acc("A", at(10)), acc("B", std::nullopt), acc("C", at(10))}), "A");
    EXPECT_EQ(activeAccountId({acc("A", at(9)), acc("B", at(10))}), "B");
    // Without any use there is no active account; the first entry is not taken as a substitute.
    EXPECT_EQ(activeAccountId({acc("A", std::nullopt)}), std::nullopt);
}

}  // namespace
}  // namespace brevlin
