#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QVSite/Site/AppViewController.h"
#include "QVSite/Site/NavigationPolicy.h"
#include "QVSite/Chrome/PopoverDelegate.h"
#include "QVSite/Share/ShareSite.h"
#include "QVSite/Site/SiteDataStore.h"
#include "QVSite/Site/SitePage.h"
#include "web/NavigationDelegate.h"
#include "web/ScriptMessageHandler.h"
#include "web/UIDelegate.h"
#include "web/WebView.h"
#include "web/WebsiteDataStore.h"

namespace kits {
class PopoverView;
}

namespace QVSite {

// The base of every screen that shows a page of the site: its one web view with
// the page messages of the bridge, the app's name in the user agent, the load
// events, the bar's dress and the navigation policy. What differs between web
// screens is reached through the hooks, which do nothing here.
class BaseViewController : public AppViewController,
                           public web::NavigationDelegate,
                           public web::UIDelegate,
                           public web::ScriptMessageHandler,
                           public PopoverDelegate,
                           public SitePage {
public:
    // The only way to make a web screen: url when it starts with "http", else the
    // mobile-site root.
    explicit BaseViewController(const std::string& url);
    ~BaseViewController() override;

    std::string className() const override { return "BaseViewController"; }

    // The store every web screen's web view keeps its data in.
    static std::shared_ptr<web::WebsiteDataStore> websiteDataStore() { return SiteDataStore::current(); }
    using DataStoreOverride = SiteDataStore::Override;

    // Fields.
    std::string siteUrlString;
    std::optional<std::string> reloadURL;
    std::string urlRequest;
    std::shared_ptr<ShareSite> shareSite = std::make_shared<ShareSite>();
    bool isGoingBack = false;
    // The More menu's pop-over; a new one replaces it at each tap.
    std::shared_ptr<kits::PopoverView> popover;

    // Built on first access, then the same one for the screen's life.
    std::shared_ptr<web::WebView> webView();

    void viewDidLoad() override;
    virtual void setupWebView();
    virtual void setupNavBar();

    // The More button: the menu in a pop-over pointing at the button, in the key window.
    void rightNavTappedWithSender(ui::Button& sender) override;

    // Menu actions; each closes the pop-over first.
    void popoverHome() override;
    void popoverRefresh() override;
    // The share sheet for shareSite over a dimmed screen, without animation.
    void popoverShare() override;
    void popoverSetting() override;
    virtual void personalPage();

    // Hooks, called at fixed points of the load cycle.
    virtual void loadGif() {}
    virtual void showLoading() {}
    virtual void hideLoading() {}
    virtual void canBackward() {}
    virtual void showReload() {}
    virtual void hideReload() {}
    virtual void hidePlaceHolder() {}
    virtual void getPageInfo() {}
    virtual void handleCookie() {}
    virtual void sharePage() {}
    virtual void handleMessage(const web::ScriptMessage& message);
    virtual void fixLeftMenu() {}

    // The screen kinds the navigation policy tells apart.
    virtual bool isRootScreen() const { return false; }
    virtual bool isForumScreen() const { return false; }
    // Whether the URL is the link of an item this screen shows; such a page is the site's own
    // even when a newer configuration no longer lists it.
    virtual bool isOwnItemURL(const std::string&) const { return false; }

    // Keeps the web view's URL for popoverRefresh; then hideLoading, canBackward, hidePlaceHolder.
    void pageLoaded();
    // Cancellations and errors outside URL loading leave the page; any other failure shows the reload view.
    void handleLoadError(const web::WebError& error);
    // The progress watch: above 0.7, hidePlaceHolder and hideLoading.
    void observeProgress(double progress);

    // The policy's pieces.
    static bool isTargetMainFrame(const web::NavigationAction& action);
    bool redirectFromNav(const std::string& url);
    // The site's own pages: those of the newest configuration and this screen's items.
    bool isSiteURL(const std::string& url);
    // The live link's continuation, on the main queue, with the member id ("" for nobody).
    virtual void openLiveEntry(const std::string& memberId);

    // Loads an http(s) URL in the web view; a text that is no such URL loads nothing. Answers whether it loaded.
    bool loadURLText(const std::string& text);
    // Loads a URL of any scheme in the web view, where the navigation policy decides it as
    // any link of the page: another app's, the live rooms'. A text that is no URL loads nothing.
    bool loadLink(const std::string& text);

    // web::NavigationDelegate
    void decidePolicyForNavigationAction(web::WebView& webView, const web::NavigationAction& action,
                                         std::shared_ptr<web::PolicyDecision> decision) override;
    void didStartProvisionalNavigation(web::WebView& webView) override;
    void didCommitNavigation(web::WebView& webView) override;
    void didFinishNavigation(web::WebView& webView) override;
    void didFailProvisionalNavigation(web::WebView& webView, const web::WebError& error) override;
    void didFailNavigation(web::WebView& webView, const web::WebError& error) override;

    // web::UIDelegate
    std::shared_ptr<web::WebView> createWebView(web::WebView& webView, const web::NavigationAction& action) override;

    // web::ScriptMessageHandler: messages from frames the bridge does not trust are dropped unread.
    bool acceptsScriptMessage(const web::FrameInfo& frame) override;
    void didReceiveScriptMessage(web::UserContentController& controller, const web::ScriptMessage& message) override;

    // SitePage
    bool isMainStackRoot() const override;
    bool isMainStackTop() const override;
    std::string pageURL() override;
    void evaluatePageScript(const std::string& script,
                            std::function<void(const std::optional<foundation::Json>&)> completion) override;

    std::shared_ptr<BaseViewController> sharedWebScreen() {
        return std::static_pointer_cast<BaseViewController>(shared_from_this());
    }

private:
    NavigationPolicy::Rule decidePolicy(const web::NavigationAction& action);
    void goHome();
    bool isBottomOfStack() const;

    std::shared_ptr<web::WebView> webView_;
    int progressObserver_ = 0;
};

}  // namespace QVSite
