/*
 * Tests how a web screen reacts to its web view. HookRecorder replaces the screen's hooks with
 * ones that note their names, so the first test can fire navigation events directly and compare
 * which hooks ran and in what order. The remaining tests check how the web view is set up, what
 * happens to a text that is not a valid address, and that a new window opens in the same web view.
 * They use real loads of the fake site's pages and wait for the resulting address.
 */
#include "WebScreenTest.h"

using namespace QVSite;
using testsupport::FakeSitePages;
using webscreens::WebScreenTest;

namespace {

// A web screen whose hooks only note that they ran.
class HookRecorder : public BaseViewController {
public:
    using BaseViewController::BaseViewController;
    // Names in the order of the calls. Hooks from an ordinary load are noted here as well, so
    // clear it before firing the event under test.
    std::vector<std::string> hooks;
    void showLoading() override { hooks.push_back("showLoading"); }
    void hideLoading() override { hooks.push_back("hideLoading"); }
    void canBackward() override { hooks.push_back("canBackward"); }
    void showReload() override { hooks.push_back("showReload"); }
    void hideReload() override { hooks.push_back("hideReload"); }
    void hidePlaceHolder() override { hooks.push_back("hidePlaceHolder"); }
    void getPageInfo() override { hooks.push_back("getPageInfo"); }
    void handleCookie() override { hooks.push_back("handleCookie"); }
};

web::WebError error(const char* domain, int code) { return {domain, code, "", ""}; }

}  // namespace

TEST_F(WebScreenTest, LoadEventsRunTheirHooksInOrder) {
    auto screen = showScreen(std::make_shared<HookRecorder>(FakeSitePages::pageUrl()));
    // The screen's own first load must be over, or its hooks would mix with those of the events
    // fired below.
    ASSERT_TRUE(waitFor([&] { return !screen->webView()->isLoading() && screen->reloadURL; }));
    auto& web = *screen->webView();

    using Hooks = std::vector<std::string>;
    const Hooks finish = {"hideLoading", "canBackward", "hidePlaceHolder", "hideReload", "getPageInfo", "handleCookie"};
    // Same start as a finished load, but the reload view is shown instead of hidden, and neither
    // page info nor cookies are read.
    const Hooks failed = {"hideLoading", "canBackward", "hidePlaceHolder", "showReload"};
    struct Case {
        const char* name;
        std::function<void()> event;
        Hooks hooks;
    };
    // Of the errors, just the two connection failures, -1009 and -1004, offer a reload. A
    // cancelled load or a policy change also arrives as a failure, for instance when the app
    // itself stops a navigation, and the page on screen is still usable, so no hook runs. The
    // progress threshold is exclusive: 0.7 does nothing, while 0.71 removes the placeholder and
    // the loading view before the load has finished.
    const Case cases[] = {
        {"start", [&] { screen->didStartProvisionalNavigation(web); }, {"showLoading"}},
        {"commit", [&] { screen->didCommitNavigation(web); }, {}},
        {"commit going back",
         [&] {
             // Without this flag a commit runs no hook, as the row before shows. Going back, the
             // loading view is removed at the commit already, without waiting for the finish.
             screen->isGoingBack = true;
             screen->didCommitNavigation(web);
         },
         {"hideLoading", "canBackward"}},
        {"finish", [&] { screen->didFinishNavigation(web); }, finish},
        {"offline", [&] { screen->didFailProvisionalNavigation(web, error(web::WebError::urlErrorDomain, -1009)); },
         failed},
        {"cannot connect", [&] { screen->didFailNavigation(web, error(web::WebError::urlErrorDomain, -1004)); },
         failed},
        {"cancelled", [&] { screen->didFailNavigation(web, error(web::WebError::urlErrorDomain, -999)); }, {}},
        {"unsupported URL",
         [&] { screen->didFailProvisionalNavigation(web, error(web::WebError::urlErrorDomain, -1002)); },
         {}},
        {"policy change", [&] { screen->didFailNavigation(web, error(web::WebError::webKitErrorDomain, 102)); }, {}},
        {"other domain", [&] { screen->didFailNavigation(web, error(web::WebError::javaScriptErrorDomain, 4)); }, {}},
        {"progress 0.7", [&] { screen->observeProgress(0.7); }, {}},
        {"progress 0.71", [&] { screen->observeProgress(0.71); }, {"hidePlaceHolder", "hideLoading"}},
    };
    for (const auto& c : cases) {
        screen->hooks.clear();
        c.event();
        EXPECT_EQ(screen->hooks, c.hooks) << c.name;
    }
    // The test sets the flag but does not clear it, so one of the screen's handlers has to;
    // otherwise later commits would still count as going back.
    EXPECT_FALSE(screen->isGoingBack);
}

TEST_F(WebScreenTest, TheWebViewIsMadeOnceWithTheTwelveNamesAndTheAppsName) {
    auto screen = showScreen(std::make_shared<HookRecorder>(""));
    auto web = screen->webView();
    // A second call returns the same object, so the message handlers below are registered on one
    // web view only.
    EXPECT_EQ(screen->webView(), web);
    EXPECT_EQ(
        web->configuration()->userContentController->scriptMessageHandlerNames(),
        (std::vector<std::string>{"wxLogin", "logout", "navBarColor", "setTitle", "share", "wechatScan", "setCommNav",
                                  "nativePost", "record", "showPictures", "videoOperate", "pictureOperate"}));
    EXPECT_EQ(web->applicationNameForUserAgent(), QVSite::SiteConfigCache::nativeUserAgent);
    // A screen made for a text that is no http link opens the mobile site.
    EXPECT_EQ(screen->siteUrlString, Hosts::mobileRoot);
}

TEST_F(WebScreenTest, ATextThatLooksLikeALinkButIsNoURLOpensNothing) {
    // The text starts with http, so it is not replaced by the mobile site as an empty text is, but
    // the blank in the host makes it no valid URL and nothing is loaded.
    auto screen = showScreen(std::make_shared<HookRecorder>("http://bad host/"));
    settle();
    EXPECT_EQ(screen->webView()->url(), "");
    // The failed start leaves the screen usable: a later request builds its address from the site
    // URL, not from the bad text.
    screen->personalPage();
    ASSERT_TRUE(waitFor([&] { return screen->webView()->url() == FakeSitePages::siteUrl() + "auth/me"; }));
}

TEST_F(WebScreenTest, ALinkForANewWindowOpensInTheSameWebView) {
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // The query differs from the first page's, so the wait below can succeed only if this very web
    // view has moved to the new address.
    evaluate(*screen->webView(), "window.open('" + FakeSitePages::pageUrl("index=0&title=popup") + "')");
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl("index=0&title=popup")));
}
