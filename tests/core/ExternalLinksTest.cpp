/*
 * Runs two link filters over similar tables: isLaunchableLink admits https and app store schemes,
 * while isWebLink admits https alone. Both must ignore surrounding spaces and refuse an https link
 * with an empty host.
 */
#include "app/core/ExternalLinks.h"

#include <gtest/gtest.h>

using namespace brevlin;

TEST(ExternalLinks, OnlyHttpsWithAHostAndStoreLinksAreLaunchable) {
    struct Case {
        const char *link;
        bool ok;
    };
    const Case cases[] = {{"https://example.com/x", true}, {" https://example.com ", true}, {"https:///nohost", false},
                          {"http://example.com", false},   {"market://details?id=x", true}, {"itms-apps://a", true},
                          {"itms-appss://a", true},        {"javascript:alert(1)", false},  {"file:///etc/passwd", false}};
    for (const auto &c : cases) EXPECT_EQ(isLaunchableLink(c.link), c.ok) << c.link;
}

TEST(ExternalLinks, WebLinksAreHttpsWithAHostAndNoUserPartAndNoStoreScheme) {
    // Store links that pass the launch filter fail here, and so does an https link with a user and
    // password before the host.
    const std::pair<const char *, bool> cases[] = {
        {"https://example.com/x", true}, {" https://example.com ", true}, {"https:///nohost", false},
        {"http://example.com", false},   {"market://details?id=x", false}, {"itms-appss://a", false},
        {"https://u:p@example.com", false}, {"file:///etc/passwd", false}, {"data:text/html,x", false}};
    for (const auto &[text, ok] : cases) EXPECT_EQ(isWebLink(QString::fromUtf8(text)), ok) << text;
}
