/*
 * Runs site screens in the web engine against a fake platform and checks what reaches the user,
 * the page and the server. A case typically builds a screen for a fake address, shows it through
 * the fixture, waits for the page, and then acts through page script, a link, a button or a direct
 * call. Page answers, requests and transitions come in later on the main queue, so a wait has to
 * come before the expectations that read their results. Keychain, cookie storage and the
 * first-page flag are shared by the whole process; the fixture clears them first, so a case that
 * needs a stored token saves it itself.
 */
#include "QVSite/App/Hosts.h"
#include "QVSite/Live/List/QVLiveController.h"
#include "QVSite/Site/NoneNavViewController.h"
#include "QVSite/Site/PageCallback.h"
#include "QVSite/Site/QVCommController.h"
#include "WebScreenTest.h"
#include "foundation/Console.h"
#include "kits/ShareKit.h"
#include "support/LoopbackPlatform.h"
#include "support/app/FakeWechatApi.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/Application.h"
#include "ui/controls/Control.h"

using namespace QVSite;
using testsupport::FakeSitePages;
using webscreens::WebScreenTest;

namespace {

// A site screen that also notes the titles it was asked to show.
class TitleRecordingScreen : public QVViewController {
public:
    using QVViewController::QVViewController;
    // Holds the titles in call order, with empty and repeated ones kept, so a test can count
    // calls; the bar would show just the latest.
    std::vector<std::string> titles;
    // Notes the title before passing it on, so the bar still changes as it does on a plain screen.
    void setPageTitle(const std::string& title) override {
        titles.push_back(title);
        QVViewController::setPageTitle(title);
    }
};

std::string findCookieRequest(const testsupport::LoopbackPlatform& platform, const std::string& host,
                              const std::string& path) {
    for (const auto& request : platform.requests()) {
        if (request.host != host || request.path != path) continue;
        auto cookie = request.cookies.find("access_token");
        return cookie == request.cookies.end() ? std::string("<none>") : cookie->second;
    }
    return "<no request>";
}

// A link of the page followed as a tap would.
void tapLink(web::WebView& web, const std::string& href) {
    // The address is pasted between single quotes, so it must contain neither a quote nor a
    // backslash. The link is added to the document's body, so the page has to be loaded first, and
    // the call does not wait for the click's effect: callers wait for that themselves.
    web.evaluateJavaScript("var a = document.createElement('a'); a.href = '" + href +
                           "'; document.body.appendChild(a); a.click();");
}

}  // namespace

TEST_F(WebScreenTest, FirstPageLoadShowsThePageTellsItsShareInfoAndBindsThePushRegistration) {
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl("token=tok-page")));
    // waitForPage compares prefixes, so the bare page address also matches the one loaded here
    // with a token in its query.
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // The finished load is not enough: the title and the cookie come from later answers, and the
    // share info on the next line has a wait of its own. The description and logo are read without
    // waiting once the share title is there.
    ASSERT_TRUE(waitFor([&] { return screen->pushBinding()->cookieHandled && titleOf(*screen) == "首页"; }));
    ASSERT_TRUE(waitFor([&] { return screen->shareSite->shareTitle == "分享 首页"; }));
    EXPECT_EQ(screen->shareSite->shareDescr, "Demo share");
    EXPECT_EQ(screen->shareSite->shareLogoUrl, "https://cdn.example/logo.png");
    EXPECT_EQ(screen->siteID, "10001");
    EXPECT_EQ(screen->siteName, "Demo");
    // The site's own index page: no back button, and the run has shown its first page.
    EXPECT_TRUE(firstPageShown);
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_EQ(screen->webView()->alpha(), 1.0);
    EXPECT_EQ(screen->placeHolderView->alpha(), 0.0);
    EXPECT_TRUE(screen->reloadBtn->isHidden());

    // Every request of the page names the app.
    bool pageRequest = false;
    // A loop over no matching request would pass without checking anything, so pageRequest records
    // that at least one was seen. A request without the header counts as an empty text and fails
    // the expectation.
    for (const auto& request : fixture->platform().requests()) {
        if (request.host != Hosts::webHost || request.path != "/page") continue;
        pageRequest = true;
        EXPECT_NE(request.header("User-Agent").value_or("").find(QVSite::SiteConfigCache::nativeUserAgent),
                  std::string::npos);
    }
    EXPECT_TRUE(pageRequest);
    // The page's access-token cookie goes to the passport for the push binding.
    ASSERT_TRUE(waitFor([&] { return requested(Hosts::webHost, "/passport/main/api/app/users/me"); }));
    // The value is the token from the query of the first load: it went from the address into the
    // page's cookie and from there into this request.
    EXPECT_EQ(findCookieRequest(fixture->platform(), Hosts::webHost, "/passport/main/api/app/users/me"), "tok-page");
}

TEST_F(WebScreenTest, APageThatIsNoIndexGetsTheBackButtonAndBackWalksTheHistory) {
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl("index=0&title=A")));
    ASSERT_TRUE(waitFor([&] { return titleOf(*screen) == "A"; }));
    EXPECT_NE(screen->navigationItem()->leftBarButtonItem(), nullptr);

    // A second load in the same web view gives it a history entry, so the first pop below has a
    // page to return to.
    screen->webView()->load(FakeSitePages::pageUrl("index=0&title=B"));
    ASSERT_TRUE(waitFor([&] { return titleOf(*screen) == "B"; }));
    screen->popViewController();
    // The flag is set at once by the pop, before page A is back; the next wait needs both the
    // title and the cleared flag, as either could change first.
    EXPECT_TRUE(screen->isGoingBack);
    ASSERT_TRUE(waitFor([&] { return titleOf(*screen) == "A" && !screen->isGoingBack; }));
    // No history left: the back button goes and the screen stays.
    ASSERT_TRUE(waitFor([&] { return !screen->webView()->isLoading(); }));
    // Page A is the oldest entry, so this pop finds nothing to go back to. The screen is also the
    // root of its navigation controller, which is why it must still be on top afterwards.
    screen->popViewController();
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(WebScreenTest, WithoutTheNetworkAFailedPageInfoSetsTheTitleButNoBackButton) {
    // Set before the screen exists, so its first load already sees this status. The override
    // changes the reported status and not the connection: the page still loads, and its title
    // still arrives.
    reachable.set(kits::NetworkStatus::notReachable);
    auto screen = showScreen(QVViewController::create(FakeSitePages::offsiteUrl()));
    ASSERT_TRUE(waitFor([&] { return titleOf(*screen) == "Elsewhere"; }));
    ASSERT_TRUE(waitFor([&] { return screen->shareSite->shareTitle == "Elsewhere"; }));
    EXPECT_EQ(screen->shareSite->shareDescr, "");
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), nullptr);
}

TEST_F(WebScreenTest, AnOffSitePageWithAnEmptyTitleGetsAnEmptyBarTitle) {
    auto screen = showScreen(QVViewController::create(FakeSitePages::offsiteUrl("site-untitled.html")));
    // The name comes from CFBundleDisplayName in the fixture's bundle. Checking it first gives the
    // last wait its meaning: the title has to turn from this text to empty, and was not empty from
    // the start.
    EXPECT_EQ(titleOf(*screen), "演示站") << "the display name until a page says otherwise";
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::offsiteUrl("site-untitled.html")));
    ASSERT_TRUE(waitFor([&] { return titleOf(*screen).empty(); }));
}

TEST_F(WebScreenTest, AnOffSitePageWithAnEmptyTitleSharesItsOwnEmptyTitleNotThePreviousPages) {
    auto screen = showScreen(NoneNavViewController::create(FakeSitePages::pageUrl("index=0&title=A")));
    // Page A must have filled in its share info before the next load. Otherwise the empty values
    // expected at the end could simply be the initial ones.
    ASSERT_TRUE(waitFor([&] { return screen->shareSite->shareTitle == "分享 A"; }));
    const auto untitled = FakeSitePages::offsiteUrl("site-untitled.html");
    screen->webView()->load(untitled);
    ASSERT_TRUE(waitForPage(*screen, untitled));
    // The page answered neither: the bar shows its empty title ...
    ASSERT_TRUE(waitFor([&] { return titleOf(*screen).empty(); }));
    // ... and the share answer, asked right after the page answer, has come once a later script's has.
    evaluate(*screen->webView(), "1");
    EXPECT_EQ(screen->shareSite->shareTitle, "");
    EXPECT_EQ(screen->shareSite->shareDescr, "");
    EXPECT_EQ(screen->shareSite->shareLogoUrl, "");
}

TEST_F(WebScreenTest, WechatLogInStoresTheTokenWritesTheCookieAndLoadsTheRedirectWithIt) {
    const char* appId = "wx3d9e0a7c51b6f248";
    // The same app id is used as the app's URL scheme, in the page's message and in the address
    // WeChat is opened with, so the three have to agree. This and the openable WeChat scheme are
    // set up before the page posts its request.
    testsupport::ScratchBundle schemes{{{"CFBundleURLTypes", testsupport::ScratchBundle::urlSchemes({appId})}}};
    ui::Application::shared().addOpenableScheme(kits::ShareKit::wechatScheme);
    testsupport::FakeWechatApi wechat(fixture->platform());
    // Ties the code in WeChat's answer to the token expected below in the keychain, the cookie and
    // the welcome request.
    wechat.acceptCode("code-1", "token-abc");

    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // The page asks to come back through the passport to a welcome page.
    const std::string back = FakeSitePages::passportUrl("/passport/return?to=") +
                             foundation::percentEncode(FakeSitePages::pageUrl("index=0&title=welcome"),
                                                       foundation::CharacterSet::formValueAllowed);
    // The welcome address is encoded twice: once as the "to" value inside the passport address,
    // and once more here with that whole address as the message's redirect. With a single layer,
    // its own "?" and "&" could be read as belonging to the outer address.
    const std::string redirect = foundation::percentEncode(back, foundation::CharacterSet::formValueAllowed);
    evaluate(*screen->webView(),
             "post('wxLogin', {appid: '" + std::string(appId) + "', redirect: '" + redirect + "'})");
    // WeChat is opened with the request's state, and answers with it.
    const std::string request = std::string("weixin://app/") + appId + "/auth/?scope=snsapi_userinfo&state=";
    // Finds the opened address that starts with the expected request and returns what follows
    // "state=". It is empty until WeChat has been opened, so the wait below must succeed before
    // the value is dereferenced.
    auto state = [&]() -> std::optional<std::string> {
        for (const auto& url : ui::Application::shared().openedURLs()) {
            if (url.starts_with(request)) return url.substr(request.size());
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitFor([&] { return state().has_value(); }));
    // WeChat answers the configuration service's log-in through the case's share kit.
    ASSERT_TRUE(environment.shareKit.handleOpenURL(std::string(appId) + "://oauth?code=code-1&state=" + *state()));

    ASSERT_TRUE(waitFor([&] { return titleOf(*screen) == "welcome"; }));
    EXPECT_EQ(foundation::Keychain::shared().load(accessTokenKey()), "token-abc");
    auto cookies = foundation::CookieStorage::shared().cookiesForUrl(*foundation::Url::parse(FakeSitePages::siteUrl()));
    // The fixture emptied the cookie storage, so a count of one shows that the log-in wrote this
    // cookie and no other for the site.
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].value, "token-abc");
    // The welcome page was asked for with the new token, and its script sees it.
    EXPECT_EQ(findCookieRequest(fixture->platform(), Hosts::webHost, "/page"), "<none>");
    // findCookieRequest answered for the first /page request, made before the log-in and so
    // without a cookie. The later one has to be picked out by "welcome" in its query.
    bool welcomed = false;
    for (const auto& request : fixture->platform().requests()) {
        if (request.path == "/page" && request.query.find("welcome") != std::string::npos) {
            welcomed = true;
            EXPECT_EQ(request.cookies.count("access_token") ? request.cookies.at("access_token") : "", "token-abc");
        }
    }
    EXPECT_TRUE(welcomed);
    EXPECT_NE(evaluateText(*screen->webView(), "document.cookie").find("access_token=token-abc"), std::string::npos);
}

TEST_F(WebScreenTest, ATokenThatIsNoCookieValueFailsTheLogIn) {
    // An old token is stored first, so finding none afterwards proves a removal and not just that
    // nothing was saved.
    foundation::Keychain::shared().save(accessTokenKey(), "old");
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // A semicolon ends a cookie's value, so this text would be cut to "tok" with a second
    // attribute behind it. The false says that the log-in itself succeeded, in contrast to the
    // true in the second call; the token is refused for its content.
    screen->loginMessages()->wechatLoginCompletion("tok; evil=1", false, FakeSitePages::pageUrl("title=never"));
    EXPECT_FALSE(foundation::Keychain::shared().load(accessTokenKey()));
    EXPECT_TRUE(foundation::CookieStorage::shared().allCookies().empty());
    // A failed log-in also removes the stored token.
    foundation::Keychain::shared().save(accessTokenKey(), "old");
    screen->loginMessages()->wechatLoginCompletion("取消", true, FakeSitePages::pageUrl("title=never"));
    EXPECT_FALSE(foundation::Keychain::shared().load(accessTokenKey()));
}

TEST_F(WebScreenTest, LogOutForgetsTheTokenAndLoadsTheRedirectOnlyAfterThePagesDataIsGone) {
    foundation::Keychain::shared().save(accessTokenKey(), "tok-out");
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl("token=tok-out")));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // Shows that the page really holds the cookie before the log-out; without this, the empty
    // document.cookie at the end would prove nothing.
    ASSERT_NE(evaluateText(*screen->webView(), "document.cookie").find("tok-out"), std::string::npos);

    const std::string redirect = std::string(Hosts::passportHost) + "/passport/logout";
    evaluate(*screen->webView(), "post('logout', '" + redirect + "')");
    // The posted redirect is the passport's log-out address, yet the wait is for the site with
    // "?bye=1", so the load has to pass through the passport and come back.
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::siteUrl() + "?bye=1"));
    EXPECT_FALSE(foundation::Keychain::shared().load(accessTokenKey()));
    EXPECT_EQ(findCookieRequest(fixture->platform(), Hosts::passportHost, "/passport/logout"), "<none>");
    EXPECT_EQ(evaluateText(*screen->webView(), "document.cookie"), "");
}

TEST_F(WebScreenTest, LogOutWithARedirectThatIsNoAddressGoesToTheSite) {
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl("index=0&title=x")));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // The message body is an object where the other log-out case posts a plain text, so the
    // address inside it is not used and the screen falls back to the site's own URL.
    evaluate(*screen->webView(), "post('logout', {redirect: 'ignored'})");
    ASSERT_TRUE(waitFor([&] { return screen->reloadURL == FakeSitePages::siteUrl(); }));
}

TEST_F(WebScreenTest, TheLiveLinkWithoutAMemberFlashesTheLogInHint) {
    // The passport knows this member, but the keychain holds no token, so the hint comes from the
    // missing log-in and not from an unknown member.
    passport->addMember("tok-member", "u-2001");
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // Taken after the page has loaded and before the tap, so the comparison below counts just the
    // requests recorded from here on.
    const size_t before = fixture->platform().requestCount();
    tapLink(*screen->webView(), "quovanta://live:8080/rooms");
    // Searches from the window down, so the hint is found wherever in the view tree it is shown.
    auto hint = [&] { return showsText(window, "请在登录后使用直播"); };
    ASSERT_TRUE(waitFor(hint));
    EXPECT_GT(fixture->platform().requestCount(), before);
    // The page stays where it was.
    EXPECT_EQ(screen->webView()->url(), FakeSitePages::pageUrl());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(WebScreenTest, TheLiveLinkWithAMemberLooksTheMemberUpWithTheStoredToken) {
    passport->addMember("tok-member", "u-2001");
    // Saved before the screen is made. It is the token the passport links to u-2001, so the user
    // ID checked below shows which token the lookup used.
    foundation::Keychain::shared().save(accessTokenKey(), "tok-member");
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    tapLink(*screen->webView(), "quovanta://live:8080/rooms");
    // The room list comes up in its own navigation controller, for the site and the member.
    std::shared_ptr<ui::NavigationController> presented;
    // The list appears some time after the tap. The cast gives null while nothing, or something
    // other than a navigation controller, is presented, so the wait goes on until presented can be
    // used.
    ASSERT_TRUE(waitFor([&] {
        presented = std::dynamic_pointer_cast<ui::NavigationController>(
            screen->navigationController()->presentedViewController());
        return presented != nullptr;
    }));
    auto rooms = std::dynamic_pointer_cast<QVLiveController>(presented->topViewController());
    ASSERT_TRUE(rooms);
    EXPECT_EQ(rooms->siteID, "10001");
    EXPECT_EQ(rooms->user->ID, "u-2001");
    EXPECT_EQ(screen->webView()->url(), FakeSitePages::pageUrl());
}

TEST_F(WebScreenTest, AFailedLoadShowsTheReloadViewWhoseButtonReloads) {
    // The site's server closes the connection without a reply.
    fixture->platform().drop(Hosts::webHost, "GET", "/page");
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl("index=0&title=back")));
    ASSERT_TRUE(waitFor([&] { return !screen->reloadBtn->isHidden(); }));
    EXPECT_FALSE(screen->reloadView->isHidden());
    EXPECT_TRUE(screen->webView()->isHidden());
    EXPECT_EQ(screen->reloadBtn->titleForState(ui::ControlStateNormal), "重新加载");
    // Frames are valid only after a layout pass, so one is forced before they are read.
    screen->view()->layoutIfNeeded();
    const ui::Rect bounds = screen->view()->bounds();
    // The reload view ends at the middle of the screen and the button starts 20 below it. With a
    // height of 800, the view's top is at 400 - 139 = 261 and the button's at 420.
    EXPECT_EQ(screen->reloadView->frame().size, (ui::Size{100, 139}));
    EXPECT_EQ(screen->reloadView->frame().origin.y + 139, bounds.size.height / 2);
    EXPECT_EQ(screen->reloadBtn->frame().origin.y, bounds.size.height / 2 + 20);

    // The server is back; the button shows its pressed colour while held, and releasing inside reloads.
    testsupport::FakeSitePages again(fixture->platform());
    // The reload goes to the page the web view still names, else home.
    const bool named = screen->reloadURL && !screen->reloadURL->empty();
    // Which page to expect was settled before the press, because the reload may itself change
    // reloadURL. If it named the failed page, the title becomes "back"; otherwise the home page's
    // title is expected.
    screen->reloadBtn->sendActions(ui::ControlEventTouchDown);
    EXPECT_EQ(screen->reloadBtn->titleColorForState(ui::ControlStateNormal), QVViewController::reloadPressedColor());
    screen->reloadBtn->sendActions(ui::ControlEventTouchUpInside);
    EXPECT_EQ(screen->reloadBtn->titleColorForState(ui::ControlStateNormal), QVViewController::reloadNormalColor());
    ASSERT_TRUE(waitFor([&] { return screen->reloadBtn->isHidden() && !screen->webView()->isHidden(); }));
    ASSERT_TRUE(waitFor([&] { return titleOf(*screen) == (named ? "back" : "首页"); }));
}

TEST_F(WebScreenTest, AForumLinkPushesTheForumScreenWhosePageLaysOutTheBar) {
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // The page navigates by script, but the forum opens in a second screen on the stack, and the
    // first web view has to keep its address.
    evaluate(*screen->webView(), "location.href = '" + FakeSitePages::forumUrl() + "'");
    ASSERT_TRUE(waitFor([&] { return navigation->viewControllers().size() == 2; }));
    auto forum = std::dynamic_pointer_cast<QVCommController>(navigation->topViewController());
    ASSERT_TRUE(forum);
    EXPECT_EQ(screen->webView()->url(), FakeSitePages::pageUrl());
    // The forum page asks for its layout by a message that arrives after the push, so the bar is
    // read only once both the page type and the three right items are in place.
    ASSERT_TRUE(
        waitFor([&] { return forum->pageType == 1 && forum->navigationItem()->rightBarButtonItems().size() == 3; }));
    auto left = forum->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(left.size(), 3u);
    // Item 0 is checked for its width alone. The views sit at 1 and 2, as they do on the right,
    // where 1 is the menu and 2 the search button.
    EXPECT_EQ(left[0]->width(), -7);
    EXPECT_EQ(left[1]->customView(), forum->logo);
    EXPECT_EQ(left[2]->customView(), forum->titleBtn);
    EXPECT_EQ(forum->titleBtn->titleForState(ui::ControlStateNormal), "论坛首页");
    auto right = forum->navigationItem()->rightBarButtonItems();
    EXPECT_EQ(right[1]->customView(), forum->menu);

    // The menu and search buttons call back into the page.
    forum->menu->sendActions(ui::ControlEventTouchUpInside);
    // The search button is reached through its bar item, so the item's view must be a control for
    // this call to work.
    std::dynamic_pointer_cast<ui::Control>(right[2]->customView())->sendActions(ui::ControlEventTouchUpInside);
    // The page keeps the callbacks in order of arrival, so the joined text checks the order of the
    // two presses as well as their names.
    ASSERT_TRUE(waitFor([&] { return evaluateText(*forum->webView(), "received.join()") == "rightMenu,search"; }));

    ASSERT_TRUE(waitFor([&] { return titleOf(*forum) == "论坛"; }));
    // Layout 2 on the same screen: arrow and logo, no search, the standard title.
    evaluate(*forum->webView(), "window.webkit.messageHandlers.setCommNav.postMessage({pageType: 2, pageTitle: 'T2'})");
    ASSERT_TRUE(waitFor([&] { return forum->pageType == 2; }));
    // The search button accounts for the difference from the three items of layout 1.
    EXPECT_EQ(forum->navigationItem()->rightBarButtonItems().size(), 2u);
    EXPECT_EQ(forum->navigationItem()->leftBarButtonItems()[1]->customView(), forum->arrow);
    EXPECT_EQ(titleOf(*forum), "T2");
    // With no page history, the logo pops the forum screen.
    forum->commLeftBtnAction();
    // Lets the pop's transition finish before the stack is counted.
    settle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(WebScreenTest, APageAlertWaitsForTheButton) {
    auto screen = showScreen(QVViewController::create(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // The engine reports the title on its own schedule; the alert is titled with it.
    ASSERT_TRUE(waitFor([&] { return screen->webView()->title() == "Site page"; }));
    // The callback holds this variable by reference and runs only when the script has returned, so
    // the case has to wait for it before it ends.
    bool finished = false;
    screen->webView()->evaluateJavaScript(
        "raise('你好')", [&](std::optional<foundation::Json>, std::optional<web::WebError>) { finished = true; });
    ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() != nullptr; }));
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Site page");
    EXPECT_EQ(alert->message(), "你好");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "好的");
    // Gives the script time to finish too early; without this pause, the expectation that it has
    // not would pass even if the alert did not hold it up.
    settle();
    // The page's script waits for the button.
    EXPECT_FALSE(finished);
    EXPECT_TRUE(alert->tapAction("好的"));
    settle();
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(evaluateText(*screen->webView(), "alerted.join()"), "你好");
}

TEST_F(WebScreenTest, MessagesFromASubFrameOrAnotherSiteAreDropped) {
    // Built directly because the recording subclass is needed, while create is the plain screen's
    // factory.
    auto screen = std::make_shared<TitleRecordingScreen>(fixture->pageUrl("site-framed.html"));
    showScreen(screen);
    ASSERT_TRUE(waitFor([&] {
        return std::find(screen->titles.begin(), screen->titles.end(), "from the page") != screen->titles.end();
    }));
    // Read after the page's own title has arrived, so messages are known to reach this screen and
    // the zero is not due to a silent page.
    EXPECT_EQ(std::count(screen->titles.begin(), screen->titles.end(), "from the frame"), 0);

    auto offsite = std::make_shared<TitleRecordingScreen>(FakeSitePages::offsiteUrl());

    // The steps of showScreen are done by hand here, because it would replace the navigation
    // controller and the window. Adding the screen to screens lets the fixture follow it until it
    // is released.
    environment.handTo(offsite);
    navigation->pushViewController(offsite, false);
    screens.push_back(offsite);
    ASSERT_TRUE(waitFor([&] { return titleOf(*offsite) == "Elsewhere"; }));
    // The bar title did change to "Elsewhere", yet not through setPageTitle, so an empty list
    // shows that no title message got through.
    EXPECT_TRUE(offsite->titles.empty());
}

TEST_F(WebScreenTest, MessagesOfTheSitePageAreDispatched) {
    auto screen = std::make_shared<TitleRecordingScreen>(FakeSitePages::pageUrl("index=0&title=x"));
    showScreen(screen);
    ASSERT_TRUE(waitForPage(*screen, FakeSitePages::pageUrl()));
    // Kept from before the messages, to compare with the items afterwards.
    const auto rightItems = screen->navigationItem()->rightBarButtonItems();
    // Has to exist before the script runs, or the line logged for nativePost would be missed.
    foundation::Console::Capture console;
    evaluate(*screen->webView(),
             "post('setTitle', '标题'); post('navBarColor', '#ff0000'); post('nativePost', 1);"
             "post('setTitle', {a: 1}); post('showPictures', {pictureUrls: ['x'], startPicIndex: '0'});"
             "post('setCommNav', {pageType: 2})");
    // Two titles are expected because the setTitle with an object also counts as a call. The
    // script posts nativePost between the two, and its sign is the console line.
    ASSERT_TRUE(waitFor([&] { return screen->titles.size() == 2 && console.contains("native post"); }));
    EXPECT_EQ(screen->titles[0], "标题");
    // The object {a: 1} is no text, so the title falls back to the empty string and the message is
    // not dropped.
    EXPECT_EQ(screen->titles[1], "");
    EXPECT_EQ(navigation->navigationBar()->barTintColor(), ui::Color::fromHexString("#ff0000"));
    // setCommNav means nothing to a screen that is no forum screen.
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItems(), rightItems);
}
