/*
 * Checks the pure functions that turn what a user typed into portal requests. An address becomes
 * an ordered list of endpoints to try, or an empty list when it is refused, and a MAC becomes
 * request headers, or nothing when it is malformed. No network is used, so the expected strings
 * pin exactly what would be sent.
 */
#include "app/sources/stalker/PortalAddress.h"

#include <gtest/gtest.h>

using namespace brevlin;

TEST(PortalAddress, EndpointCandidates) {
    // Under origin + "/c", the origin and origin + "/stalker_portal"; the origin's third ending and
    // the last base's second are the same address, so eight remain.
    const QStringList expected{
        "http://p.example/c/portal.php", "http://p.example/c/server/load.php", "http://p.example/c/stalker_portal/server/load.php",
        "http://p.example/portal.php", "http://p.example/server/load.php", "http://p.example/stalker_portal/server/load.php",
        "http://p.example/stalker_portal/portal.php", "http://p.example/stalker_portal/stalker_portal/server/load.php"};
    EXPECT_EQ(portalEndpointCandidates("p.example/c/"), expected);

    // Pasting a full endpoint gives the same list as its bare origin: the known ending is cut off
    // before candidates are built.
    EXPECT_EQ(portalEndpointCandidates("http://p.example/stalker_portal/server/load.php"), portalEndpointCandidates("http://p.example"));
    const auto ported = portalEndpointCandidates("https://p.example:8443/c");
    ASSERT_FALSE(ported.isEmpty());
    for (const auto &c : ported) EXPECT_TRUE(c.startsWith("https://p.example:8443/")) << c.toStdString();
    EXPECT_LE(ported.size(), 12);
    // A host without a dot passes when it is localhost; "intranet" below is refused.
    EXPECT_EQ(portalEndpointCandidates("http://localhost:88/c/").first(), "http://localhost:88/c/portal.php");

    // In order: nothing typed, a blank inside the path, a host of one label, no host at all, and
    // two schemes other than http and https.
    for (const char *refused : {"", "p.example/c/ x", "http://intranet/c/", "http:///c/", "ftp://p.example/c/", "file:///c/portal.php"})
        EXPECT_TRUE(portalEndpointCandidates(refused).isEmpty()) << refused;
}

TEST(PortalAddress, MacAndPortalChecks) {
    struct Mac {
        const char *text;
        bool ok;
    };
    // Blanks around the address are tolerated, but a line break followed by more text is not,
    // since the MAC ends up in a header line.
    for (const Mac &m : {Mac{"00:1A:79:AB:CD:EF", true}, Mac{" 00:1a:79:ab:cd:ef ", true}, Mac{"00:1A:79:AB:CD", false},
                         Mac{"00-1A-79-AB-CD-EF", false}, Mac{"00:1A:79:AB:CD:EG", false}, Mac{"00:1A:79:AB:CD:EF\r\nX: y", false}})
        EXPECT_EQ(isMacAddress(m.text), m.ok) << m.text;

    struct Portal {
        const char *text;
        bool ok;
    };
    // Scheme and path are matched without regard to case. The path has to look like a portal's, so
    // player_api.php fails although the address itself is well formed.
    for (const Portal &p : {Portal{"p.example/c/", true}, Portal{"HTTP://P.EXAMPLE/C", true}, Portal{"http://p.example/stalker_portal/", true},
                            Portal{"https://p.example/portal.php", true}, Portal{"http://p.example/server/load.php", true},
                            Portal{"http://p.example/player_api.php", false}, Portal{"ftp://p.example/c/", false}})
        EXPECT_EQ(isPortalUrl(p.text), p.ok) << p.text;
}

TEST(PortalAddress, HeadersCarryTheCheckedMacAsWritten) {
    // The result is kept in a named variable because looping over value() of a temporary would
    // read a destroyed object. The map keeps the last value if a header name came twice.
    const auto byName = [](const char *mac) {
        QMap<QByteArray, QByteArray> out;
        const auto headers = portalHeaders(mac, QString("tok"));
        for (const auto &[k, v] : headers.value()) out.insert(k, v);
        return out;
    };
    const auto headers = byName("00:1A:79:AB:CD:EF");
    EXPECT_EQ(headers["User-Agent"], kMagUserAgent);
    // Portals take the cookie's value for the MAC itself: "00%3A1A..." would be another box.
    EXPECT_EQ(headers["Cookie"], "mac=00:1A:79:AB:CD:EF; stb_lang=en; timezone=Europe/Istanbul");
    EXPECT_EQ(byName(" 00:1a:79:ab:cd:ef ")["Cookie"], "mac=00:1a:79:ab:cd:ef; stb_lang=en; timezone=Europe/Istanbul");
    EXPECT_EQ(headers["Authorization"], "Bearer tok");
    // Without a token the header must be left out, not sent with an empty value.
    EXPECT_FALSE(portalHeaders("00:1A:79:AB:CD:EF", std::nullopt)->contains({"Authorization", "Bearer "}));
    EXPECT_FALSE(portalHeaders("00:1A:79:AB:CD:EF; admin=1", std::nullopt)) << "a MAC that is not one never reaches the cookie";
    EXPECT_FALSE(portalHeaders("00:1A:79:AB:CD:EF", QString("tok\r\nHost: evil"))) << "a token cannot add header lines";
    EXPECT_EQ(magUserAgentHeaders(), (QMap<QString, QString>{{"User-Agent", QString::fromLatin1(kMagUserAgent)}}));
}
