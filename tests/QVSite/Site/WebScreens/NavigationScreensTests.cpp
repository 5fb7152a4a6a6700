/*
 * Drives site screens through links and scripts in their web views, then checks which controller
 * ends up with which address. Off-site main-frame navigation from a root screen pushes a
 * NoneNavViewController, a pushed screen hands the site URL to the root, frames stay inside their
 * page, and links with other schemes go to the application. The outcomes arrive asynchronously, so
 * the tests poll with waitFor before they check the stack and URLs. Screens a test creates for
 * pushing get environment.handTo before the push and are recorded in the fixture's screens.
 */
#include "QVSite/Site/NoneNavViewController.h"
#include "WebScreenTest.h"
#include "foundation/Url.h"
#include "ui/controllers/Application.h"

using namespace QVSite;
using testsupport::FakeSitePages;
using webscreens::WebScreenTest;

namespace {

// The root screen's kind, as the screen with the site's own chrome reports it.
class RootScreen : public QVViewController {
public:
    using QVViewController::QVViewController;
    // This override is the whole difference from QVViewController, so where a plain screen is
    // pushed above this one, any difference in how links are handled comes from this answer or
    // from the place in the stack.
    bool isRootScreen() const override { return true; }
};

// Appends a new anchor to the body and clicks it from script in place of a finger. The href lands
// unescaped in a single-quoted JavaScript literal, so it must hold no quote or backslash. No
// result is taken, so callers poll for the effect.
void tapLink(web::WebView& web, const std::string& href) {
    web.evaluateJavaScript("var a = document.createElement('a'); a.href = '" + href +
                           "'; document.body.appendChild(a); a.click();");
}

}  // namespace

TEST_F(WebScreenTest, TheRootScreenOpensOffSiteLinksInABarlessScreenWhoseBackWalksItsHistory) {
    auto root = showScreen(std::make_shared<RootScreen>(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitFor([&] { return firstPageShown; }));

    // The stack holds only the root here, so a count of 2 means that the link was moved to a
    // screen of its own.
    tapLink(*root->webView(), FakeSitePages::offsiteUrl());
    ASSERT_TRUE(waitFor([&] { return navigation->viewControllers().size() == 2; }));
    auto barless = std::dynamic_pointer_cast<NoneNavViewController>(navigation->topViewController());
    ASSERT_TRUE(barless);
    // The root pushed this screen itself, so the test adds it to screens only after finding it on
    // top of the stack.
    screens.push_back(barless);
    EXPECT_EQ(root->webView()->url(), FakeSitePages::pageUrl());
    ASSERT_TRUE(waitForPage(*barless, FakeSitePages::offsiteUrl()));
    EXPECT_NE(barless->navigationItem()->leftBarButtonItem(), nullptr);

    // Off-site links inside it load in place; back walks them, then pops.
    tapLink(*barless->webView(), FakeSitePages::offsiteUrl("site-frame.html"));
    ASSERT_TRUE(waitForPage(*barless, FakeSitePages::offsiteUrl("site-frame.html")));
    // Still 2: the second off-site link replaced the page in this screen, where the root would
    // have pushed another one.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    // The history is now the first off-site page, then site-frame.html. The first call steps back
    // one page and keeps the screen; the second finds nothing earlier and pops it, which takes the
    // stack from 2 to 1.
    barless->popViewController();
    ASSERT_TRUE(waitForPage(*barless, FakeSitePages::offsiteUrl()));
    barless->popViewController();
    settle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(WebScreenTest, APushedScreenGoesHomeForTheSiteUrl) {
    auto root = showScreen(std::make_shared<RootScreen>(FakeSitePages::pageUrl("index=0&title=root")));
    ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl()));
    auto pushed = QVViewController::create(FakeSitePages::pageUrl("index=0&title=pushed"));
    environment.handTo(pushed);
    screens.push_back(pushed);
    navigation->pushViewController(pushed, false);
    ASSERT_TRUE(waitForPage(*pushed, FakeSitePages::pageUrl()));

    tapLink(*pushed->webView(), FakeSitePages::siteUrl());
    settle();
    ASSERT_TRUE(waitFor([&] { return navigation->viewControllers().size() == 1; }));
    // The root screen loads the site URL.
    ASSERT_TRUE(waitFor([&] { return root->reloadURL == FakeSitePages::siteUrl(); }));
    // The address still carries title=pushed, so the pushed web view did not follow the link
    // itself before its screen was popped.
    EXPECT_EQ(pushed->webView()->url(), FakeSitePages::pageUrl("index=0&title=pushed"));
}

TEST_F(WebScreenTest, FramesAScriptAddsStayInTheRootScreensPageAndItsOwnNavigationLeavesIt) {
    auto root = showScreen(std::make_shared<RootScreen>(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitFor([&] { return firstPageShown; }));
    auto web = root->webView();

    // An outside advertisement and an inline document, added once the page has loaded.
    const std::string advert = FakeSitePages::offsiteUrl("basic.html");
    // The closing 0 is the script's result. Without it the value would be the element that
    // appendChild returns, which is not plain data.
    evaluate(*web, "var ad = document.createElement('iframe'); ad.src = '" + advert +
                       "'; document.body.appendChild(ad);"
                       "var inline = document.createElement('iframe'); inline.id = 'inline';"
                       "inline.srcdoc = '<p>inline</p>'; document.body.appendChild(inline); 0");
    const std::string advertPath = "/pages/basic.html";
    // A request at the other host shows that the advertisement was really fetched. Without this
    // wait the stack check below could pass before the frame had done anything.
    ASSERT_TRUE(waitFor([&] { return requested(QVSite::Hosts::statsHost, advertPath); }));
    // A srcdoc frame shares the page's origin, so the page may read its contentDocument. Until the
    // body exists the script yields an empty text and the polling goes on.
    ASSERT_TRUE(waitFor([&] {
        return evaluateText(*web,
                            "var d = document.getElementById('inline').contentDocument;"
                            "d && d.body ? d.body.textContent : ''") == "inline";
    }));
    // Neither frame counts as the page leaving: no screen was pushed, the address is unchanged and
    // the web view is still fully opaque.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(web->url(), FakeSitePages::pageUrl());
    EXPECT_EQ(web->alpha(), 1.0);

    // The page's script sends the page itself elsewhere: that is the whole page's navigation.
    evaluate(*web, "location.href = '" + FakeSitePages::offsiteUrl() + "'; 0");
    ASSERT_TRUE(waitFor([&] { return navigation->viewControllers().size() == 2; }));
    auto barless = std::dynamic_pointer_cast<NoneNavViewController>(navigation->topViewController());
    ASSERT_TRUE(barless);
    screens.push_back(barless);
    EXPECT_EQ(barless->siteUrlString, FakeSitePages::offsiteUrl());
    // The navigation was moved, not copied: the new screen has the off-site address while the root
    // keeps its page.
    EXPECT_EQ(web->url(), FakeSitePages::pageUrl());
}

TEST_F(WebScreenTest, AnInlineFrameAddedAfterGoingBackWithinThePageShowsInIt) {
    auto root = showScreen(std::make_shared<RootScreen>(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl()));
    const std::string page = FakeSitePages::pageUrl("index=0&title=pushed");
    auto pushed = QVViewController::create(page);
    environment.handTo(pushed);
    screens.push_back(pushed);
    navigation->pushViewController(pushed, false);
    ASSERT_TRUE(waitForPage(*pushed, page));
    auto web = pushed->webView();

    // Changing the hash adds a history entry without loading a new document, so canGoBack becomes
    // true while the page and its elements stay.
    evaluate(*web, "location.hash = 'a'; 0");
    ASSERT_TRUE(waitFor([&] { return evaluateText(*web, "location.hash") == "#a" && web->canGoBack(); }));
    // With #a in the history, this walks back to the plain address instead of leaving. The stack
    // count of 2 at the end confirms that the screen stayed.
    pushed->popViewController();
    ASSERT_TRUE(waitFor([&] { return evaluateText(*web, "location.hash").empty(); }));
    // The frame is added straight after a back step within the same document, and its own load
    // must still go through.
    evaluate(*web,
             "var inline = document.createElement('iframe'); inline.id = 'inline';"
             "inline.srcdoc = '<p>inline</p>'; document.body.appendChild(inline); 0");
    ASSERT_TRUE(waitFor([&] {
        return evaluateText(*web,
                            "var d = document.getElementById('inline').contentDocument;"
                            "d && d.body ? d.body.textContent : ''") == "inline";
    }));
    EXPECT_EQ(web->url(), page);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(WebScreenTest, AFrameFromAnotherHostThatAsksForAWindowAsItLoadsOpensNothing) {
    // The site's index and another of its pages, each with an advertisement from another host
    // that asks for a window as it loads, with nobody tapping.
    const std::string html = "<!DOCTYPE html><html><body><iframe src=\"" + FakeSitePages::offsiteUrl("opener.html") +
                             "\"></iframe></body></html>";
    // The handler keeps its own copy of html, so it does not depend on this local variable when a
    // request comes in.
    auto advertised = [html](const testsupport::CapturedRequest&, testsupport::FakeReply& reply) {
        reply.body = html;
        reply.contentType = "text/html; charset=utf-8";
    };
    fixture->platform().route(QVSite::Hosts::webHost, "GET", "/", advertised);
    fixture->platform().route(QVSite::Hosts::webHost, "GET", "/advertised", advertised);
    // Counts the requests to /window-asked at the other host, which tell that the frame's script
    // has run. Each comparison adds 1 or 0.
    auto asked = [&] {
        size_t count = 0;
        for (const auto& request : fixture->platform().requests())
            count += request.host == QVSite::Hosts::statsHost && request.path == "/window-asked";
        return count;
    };
    auto root = showScreen(std::make_shared<RootScreen>(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitFor([&] { return firstPageShown; }));

    struct Case {
        const char* name;
        bool pushed;
        std::string url;
    };
    const Case cases[] = {
        {"a pushed screen", true, FakeSitePages::siteUrl() + "advertised"},
        {"the root screen", false, FakeSitePages::siteUrl()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request log is not cleared between the cases, so each one measures from its own
        // start: if the first leaves a count of 1, the second waits for 2.
        const size_t askedBefore = asked();
        std::shared_ptr<QVViewController> screen = root;
        if (c.pushed) {
            screen = QVViewController::create(c.url);
            environment.handTo(screen);
            screens.push_back(screen);
            navigation->pushViewController(screen, false);
        } else {
            // The root loads the address in place, so its expected stack is 1 screen, against 2
            // for the pushed case.
            root->loadURLText(c.url);
        }
        // Until the frame has asked, finding no new window proves nothing.
        ASSERT_TRUE(waitFor([&] { return asked() > askedBefore; }));
        // A window given to the frame would be loading by now; let that end first.
        ASSERT_TRUE(waitFor([&] { return !screen->webView()->isLoading(); }));
        settle();
        EXPECT_EQ(screen->webView()->url(), c.url);
        EXPECT_EQ(navigation->viewControllers().size(), c.pushed ? 2u : 1u);
        navigation->popToRootViewController(false);
        settle();
    }
}

TEST_F(WebScreenTest, LinksToOtherAppsOpenThemOrFailQuietly) {
    struct Case {
        const char* link;
        bool installed;
    };
    const Case cases[] = {
        {"tel:10086", true},
        {"mqq://im/chat?uin=1", false},
        {"mqq://im/chat?uin=1", true},
    };
    auto root = showScreen(std::make_shared<RootScreen>(FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitForPage(*root, FakeSitePages::pageUrl()));
    ASSERT_TRUE(waitFor([&] { return firstPageShown; }));
    auto web = root->webView();
    auto& application = ui::Application::shared();

    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + (c.installed ? ", installed" : ", not installed"));
        // The application object is shared, so the schemes are set afresh for each case. Otherwise
        // one added as installed could still count in a later case.
        application.setOpenableSchemes({"http", "https", "tel", "sms"});
        if (c.installed) application.addOpenableScheme(foundation::Url::parse(c.link)->scheme());
        // The list of opened URLs is compared with its length before the tap, so a link opened by
        // an earlier case is not counted again.
        const size_t openedBefore = application.openedURLs().size();

        tapLink(*web, c.link);
        // An off-site link after it: its bar-less screen shows that the first link has been decided.
        tapLink(*web, FakeSitePages::offsiteUrl());
        // Waiting for at least 2 lets a wrongly pushed extra screen end the wait too. With 3
        // screens the exact count below then fails with a clear number, rather than the wait
        // timing out.
        ASSERT_TRUE(waitFor([&] { return navigation->viewControllers().size() >= 2; }));
        auto barless = std::dynamic_pointer_cast<NoneNavViewController>(navigation->topViewController());
        ASSERT_TRUE(barless);
        EXPECT_EQ(barless->siteUrlString, FakeSitePages::offsiteUrl());
        EXPECT_EQ(navigation->viewControllers().size(), 2u);
        EXPECT_EQ(application.openedURLs().size(), openedBefore + (c.installed ? 1 : 0));
        if (c.installed) {
            EXPECT_EQ(application.openedURLs().back(), c.link);
        }
        // Whether the link was opened or refused, the page must be left as it was, with no load
        // pending and the web view not faded.
        EXPECT_EQ(web->url(), FakeSitePages::pageUrl());
        EXPECT_FALSE(web->isLoading());
        EXPECT_EQ(web->alpha(), 1.0);

        navigation->popToRootViewController(false);
        settle();
    }
}
