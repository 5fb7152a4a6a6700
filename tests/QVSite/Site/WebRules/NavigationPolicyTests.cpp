/*
 * Drives NavigationPolicy::decide with plain facts about one navigation and compares the single
 * rule it returns. The facts cover the address, the kind of screen, whether a first page was shown
 * and whether the main frame is the target; two callbacks answer whether another app can open the
 * address and whether it belongs to the site. Rules are tried in order, so a row also shows which
 * rule wins when several could fit. The last tests cover which rules cancel the load and which
 * schemes may go to other apps.
 */
#include <gtest/gtest.h>

#include "QVSite/Site/NavigationPolicy.h"

using namespace QVSite;
using Rule = NavigationPolicy::Rule;

namespace {

constexpr const char* kSite = "https://demo.quovanta.example/";

// The value plain means neither root nor forum: both screen facts are then false. No row describes
// a screen that is root and forum at once.
enum Screen { plain, root, forum };

struct Case {
    const char* name;
    std::optional<std::string> url;
    Screen screen;
    bool firstPageShown;
    bool mainFrame;
    bool canOpen;
    Rule expected;
};

class NavigationRules : public testing::TestWithParam<Case> {};

TEST_P(NavigationRules, FirstApplicableRuleDecides) {
    const Case& c = GetParam();
    NavigationPolicy::Facts facts;
    facts.url = c.url;
    facts.isRootScreen = c.screen == root;
    facts.isForumScreen = c.screen == forum;
    facts.firstPageShown = c.firstPageShown;
    facts.targetsMainFrame = c.mainFrame;
    facts.siteUrl = kSite;
    // Gives the row's fixed answer whatever the address. The tmall and mqq rows answer false, so a
    // scheme that may be handed over still ends in ignoreNonWeb instead of openInOtherApp.
    facts.canOpenURL = [&](const std::string&) { return c.canOpen; };
    // Counts as the site its exact URL, an address containing /auth/me, or one starting with the
    // passport host. By this test the site URL with ?a=1 is off-site; that row still loads in
    // place because its screen is plain, and pushBarless appears in the table just for the root
    // screen.
    facts.isSiteURL = [](const std::string& url) {
        return url == kSite || url.find("/auth/me") != std::string::npos ||
               url.starts_with("https://passport.quovanta.example");
    };
    EXPECT_EQ(NavigationPolicy::decide(facts), c.expected) << c.name;
}

const Case kCases[] = {
    {"no URL", std::nullopt, root, true, true, true, Rule::allowWithoutUrl},
    {"telephone opens the dialler", "tel:10086", plain, false, true, true, Rule::openInOtherApp},
    {"message app", "sms:10086", root, true, true, true, Rule::openInOtherApp},
    {"taobao", "taobao://item/1", plain, false, true, true, Rule::openInOtherApp},
    {"scheme in other case is not handed over", "TEL:10086", plain, false, true, true, Rule::ignoreNonWeb},
    {"app not installed fails quietly", "tmall://x", plain, false, true, false, Rule::ignoreNonWeb},
    {"another app's link on the root screen, not installed", "mqq://im/chat?uin=1", root, true, true, false,
     Rule::ignoreNonWeb},
    {"another app's link in a sub-frame, not installed", "mqq://im/chat?uin=1", root, true, false, false,
     Rule::ignoreNonWeb},
    {"a scheme nothing handles, even with a forum fragment", "weixin://x/club/forum/1", plain, true, true, true,
     Rule::ignoreNonWeb},
    {"a blank page for the whole screen", "about:blank", root, true, true, true, Rule::ignoreNonWeb},
    {"a frame's inline document", "about:srcdoc", root, true, false, true, Rule::allowInPlace},
    {"a frame's data document", "data:text/html,<p>x</p>", root, true, false, true, Rule::allowInPlace},
    {"a web address in capitals is still one", "HTTPS://elsewhere.example/", root, true, true, true, Rule::pushBarless},
    {"live link", "quovanta://live:42", plain, false, true, true, Rule::openLiveEntry},
    {"live link with nothing after the colon", "quovanta://live:", root, true, true, true, Rule::openLiveEntry},
    {"live link as the engine hands over \"quovanta://live:\"", "quovanta://live", plain, false, true, true,
     Rule::openLiveEntry},
    {"live link with a path, as the engine hands it over", "quovanta://live/rooms?a=1", root, true, true, true,
     Rule::openLiveEntry},
    {"another host that starts like the live link", "quovanta://livestream", plain, false, true, true,
     Rule::ignoreNonWeb},
    {"live host under another scheme", "quovantax://live:1", plain, false, true, true, Rule::ignoreNonWeb},
    {"site URL on a pushed screen goes home", kSite, plain, true, true, true, Rule::goHome},
    {"site URL on the root screen loads in place", kSite, root, true, true, true, Rule::allowInPlace},
    {"site URL without its slash is not home", "https://demo.quovanta.example", plain, true, true, true,
     Rule::allowInPlace},
    {"site URL with a query is not home", "https://demo.quovanta.example/?a=1", plain, true, true, true,
     Rule::allowInPlace},
    {"forum page on the root screen", "https://demo.quovanta.example/clubv2/forums/7", root, true, true, true,
     Rule::pushForum},
    {"forum page on a plain screen", "https://x.example/club/forum/1", plain, false, true, true, Rule::pushForum},
    {"forum API page", "https://x.example/club/apiv1/forums/1", plain, false, true, true, Rule::pushForum},
    {"forum page on a forum screen loads in place", "https://x.example/club/forum/1", forum, true, true, true,
     Rule::allowInPlace},
    {"site URL with a forum fragment is a forum page", "https://demo.quovanta.example/club/forum/", forum, true, true,
     true, Rule::allowInPlace},
    {"off-site before the first page", "https://elsewhere.example/", root, false, true, true, Rule::allowInPlace},
    {"off-site after the first page", "https://elsewhere.example/", root, true, true, true, Rule::pushBarless},
    {"off-site in a sub-frame", "https://elsewhere.example/", root, true, false, true, Rule::allowInPlace},
    {"site page after the first page", "https://demo.quovanta.example/auth/me", root, true, true, true,
     Rule::allowInPlace},
    {"passport page after the first page", "https://passport.quovanta.example/login", root, true, true, true,
     Rule::allowInPlace},
    {"off-site on a plain screen", "https://elsewhere.example/", plain, true, true, true, Rule::allowInPlace},
};

INSTANTIATE_TEST_SUITE_P(Table, NavigationRules, testing::ValuesIn(kCases));

TEST(NavigationPolicy, CancelsEveryRuleButTheTwoAllows) {
    EXPECT_FALSE(NavigationPolicy::isCancel(Rule::allowWithoutUrl));
    EXPECT_FALSE(NavigationPolicy::isCancel(Rule::allowInPlace));
    // These rules either deal with the address outside the current web view or drop it, so the
    // load must not also go on in place. A new rule has to be added to this list by hand.
    for (Rule rule : {Rule::openInOtherApp, Rule::openLiveEntry, Rule::ignoreNonWeb, Rule::goHome, Rule::pushForum,
                      Rule::pushBarless}) {
        EXPECT_TRUE(NavigationPolicy::isCancel(rule));
    }
}

// The scheme is compared whole, so telx does not pass as tel. In "/relative/tel:1" the text before
// the colon contains slashes and is no scheme, although it ends in tel. Whether an app is
// installed plays no part here; decide asks canOpenURL for that.
TEST(NavigationPolicy, SchemeTestNeedsAWellFormedScheme) {
    EXPECT_TRUE(NavigationPolicy::allowTransferApp("mqq://im/chat"));
    EXPECT_TRUE(NavigationPolicy::allowTransferApp("orpheus://song/1"));
    EXPECT_FALSE(NavigationPolicy::allowTransferApp("telx:1"));
    EXPECT_FALSE(NavigationPolicy::allowTransferApp("/relative/tel:1"));
    EXPECT_FALSE(NavigationPolicy::allowTransferApp(""));
}

}  // namespace
