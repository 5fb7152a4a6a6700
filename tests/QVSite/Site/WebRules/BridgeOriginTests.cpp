/*
 * Runs BridgeOrigin::accepts over a table of frame URLs against one fixed site URL, then again
 * with a site text that yields no host. A frame passes when it is a main frame and its host is the
 * site's, the mobile site's or the passport's. The host decides for the site, so http passes as
 * well as https.
 */
#include <gtest/gtest.h>

#include "QVSite/Site/BridgeOrigin.h"
#include "QVSite/App/Hosts.h"

using namespace QVSite;

namespace {

constexpr const char* kSite = "https://demo.quovanta.example/";

struct Case {
    const char* name;
    bool mainFrame;
    std::string frameUrl;
    bool accepted;
};

class BridgeOrigins : public testing::TestWithParam<Case> {};

TEST_P(BridgeOrigins, OnlyTheSitesMainFrames) {
    const Case& c = GetParam();
    EXPECT_EQ(BridgeOrigin::accepts(c.mainFrame, c.frameUrl, kSite), c.accepted) << c.name;
}

// Hosts must match whole: the suffix row starts with the site's host and the subdomain row ends
// with it, yet both are refused. In the user info row the text before @ is a user name, so the
// host is evil.example.
const Case kCases[] = {
    {"site page", true, "https://demo.quovanta.example/page", true},
    {"site page over http", true, "http://demo.quovanta.example/", true},
    {"host in other case", true, "https://DEMO.quovanta.example/", true},
    {"mobile site", true, std::string(Hosts::mobileRoot) + "/club/", true},
    {"passport", true, std::string("https://") + Hosts::passportHost + "/login", true},
    {"sub-frame of the site", false, "https://demo.quovanta.example/frame", false},
    {"other host", true, "https://evil.example/", false},
    {"site host as a suffix", true, "https://demo.quovanta.example.evil.example/", false},
    {"site host as a subdomain", true, "https://x.demo.quovanta.example/", false},
    {"user info trick", true, "https://demo.quovanta.example@evil.example/", false},
    {"no URL", true, "", false},
    {"file page", true, "file:///tmp/demo.quovanta.example/a.html", false},
    {"data page", true, "data:text/html,hi", false},
};

INSTANTIATE_TEST_SUITE_P(Table, BridgeOrigins, testing::ValuesIn(kCases));

TEST(BridgeOrigin, ASiteUrlWithoutAHostTrustsOnlyThePlatformsHosts) {
    // The table accepts this same site address; here the site text supplies no host to match it
    // against.
    EXPECT_FALSE(BridgeOrigin::accepts(true, "https://demo.quovanta.example/", "not a url"));
    EXPECT_TRUE(BridgeOrigin::accepts(true, std::string(Hosts::mobileRoot) + "/", "not a url"));
}

}  // namespace
