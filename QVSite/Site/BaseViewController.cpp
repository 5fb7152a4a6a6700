/*
 * Runs one web view for a screen and turns what it reports into hook calls and navigation. Loading
 * the view builds the web view, attaches the delegates and starts the first request; each
 * navigation action is then judged by NavigationPolicy, and the load events drive the hooks. Menu
 * actions and pages that ask for a new window come back to the same web view through loadURLText.
 * Environment and services must be handed in before the view loads, since the bar set-up throws
 * without them; a missing router only leaves some actions without effect.
 */
#include "QVSite/Site/BaseViewController.h"

#include "QVSite/Site/BridgeOrigin.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Chrome/HUDExtensions.h"
#include "QVSite/Chrome/NavigationBarHelpers.h"
#include "QVSite/Site/PageMessage.h"
#include "QVSite/Services/PluginService.h"
#include "QVSite/Chrome/PopoverTableView.h"
#include "QVSite/Services/SiteIdentity.h"
#include "QVSite/Site/SiteLinks.h"
#include "QVSite/Site/WebScreenFlags.h"
#include "QVSite/Chrome/WindowExtensions.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/Url.h"
#include "kits/PopoverView.h"
#include "ui/controllers/Application.h"
#include "ui/graphics/Color.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Window.h"
#include "web/PolicyDecision.h"
#include "web/UserContentController.h"
#include "web/WebViewConfiguration.h"

namespace QVSite {

namespace {

// A member id for the console: its first two characters.
std::string masked(const std::string& id) { return id.size() <= 2 ? std::string("**") : id.substr(0, 2) + "***"; }

}  // namespace

// siteUrlString is declared before urlRequest in the class and so is ready when urlRequest copies
// it. Swapping the two fields would copy a string not yet constructed.
BaseViewController::BaseViewController(const std::string& url)
    : siteUrlString(SiteLinks::screenUrl(url)), urlRequest(siteUrlString) {}

BaseViewController::~BaseViewController() {
    // Uses the field and not webView(), which would build a web view for a screen that is being
    // destroyed.
    if (!webView_) return;
    webView_->stopLoading();
    webView_->removeProgressObserver(progressObserver_);
}

std::shared_ptr<web::WebView> BaseViewController::webView() {
    if (webView_) return webView_;
    // Loading the view runs setupWebView, which comes back here and builds it.
    auto root = view();
    // If view() has just loaded the view, the nested call has already built the web view. Without
    // this second look, the outer call would build another and put it on top.
    if (webView_) return webView_;

    auto configuration = web::WebViewConfiguration::create();
    configuration->websiteDataStore = websiteDataStore();
    configuration->mediaPlaybackRequiresUserAction = true;
    auto self = sharedWebScreen();
    for (const auto& name : PageMessage::names()) {
        configuration->userContentController->addScriptMessageHandler(
            std::static_pointer_cast<web::ScriptMessageHandler>(self), name);
    }
    const ui::Rect bounds = root->bounds();
    // The height is 64 less than the root's: bounds of 375 by 667 give a web view of 375 by 603.
    webView_ = web::WebView::create({{0, 0}, {bounds.size.width, bounds.size.height - 64}}, configuration);
    // The screen owns the web view, which calls this observer, so a strong capture would tie the
    // two into a cycle. The lock fails once the screen is gone, and the report is then ignored.
    std::weak_ptr<BaseViewController> weak = self;
    progressObserver_ = webView_->addProgressObserver([weak](double progress) {
        if (auto screen = weak.lock()) screen->observeProgress(progress);
    });
    root->addSubview(webView_);
    return webView_;
}

void BaseViewController::viewDidLoad() {
    AppViewController::viewDidLoad();
    setupWebView();
    setupNavBar();
}

void BaseViewController::setupWebView() {
    auto web = webView();
    web->setBackgroundColor(ui::Color(242 / 255.0, 242 / 255.0, 242 / 255.0, 1));
    auto self = sharedWebScreen();
    // Both delegates are attached before the load at the end, so that the first request already
    // passes through the navigation policy and its load events reach the hooks.
    web->setUIDelegate(std::static_pointer_cast<web::UIDelegate>(self));
    web->setNavigationDelegate(std::static_pointer_cast<web::NavigationDelegate>(self));
    // Before the first request, so that every request of the page carries it.
    web->setApplicationNameForUserAgent(SiteConfigCache::nativeUserAgent);
    loadURLText(urlRequest);
}

// Only the bar's own colours depend on a navigation controller; title and right button are set
// with or without one. A bundle without a display name gives an empty title.
void BaseViewController::setupNavBar() {
    if (auto navigation = navigationController()) {
        auto bar = navigation->navigationBar();
        bar->setTranslucent(false);
        bar->setBarTintColor(ui::Color::fromHexString(configService().siteConfig()->themeColor));
    }
    setupTitleViewWithTitle(*this, environment().bundle.infoString("CFBundleDisplayName").value_or(""),
                            *configService().siteConfig());
    setupRightButtonWithImage(*this, ui::Image::named("moreNormal"), ui::Image::named("morePressed"),
                              *configService().siteConfig());
}

// True means that the request was handed to the web view, not that the page arrived; success or
// failure comes later through the navigation delegate.
bool BaseViewController::loadURLText(const std::string& text) {
    auto url = foundation::Url::parse(text);
    if (!url || !url->isHttp()) {
        foundation::Console::print("not loaded, no web address: " + text.substr(0, 200));
        return false;
    }
    webView()->load(url->absoluteString());
    return true;
}

bool BaseViewController::loadLink(const std::string& text) {
    auto url = foundation::Url::parse(text);
    if (!url) {
        foundation::Console::print("not loaded, no URL: " + text.substr(0, 200));
        return false;
    }
    webView()->load(url->absoluteString());
    return true;
}

void BaseViewController::rightNavTappedWithSender(ui::Button& sender) {
    auto menu = PopoverTableView::create({{0, 0}, {140, 176}}, ui::TableViewStyle::Plain);
    menu->popoverDelegate = std::static_pointer_cast<PopoverDelegate>(sharedWebScreen());
    menu->setBackgroundColor(ui::Color(1, 0, 0, 1));
    kits::PopoverView::Options options;
    options.color = ui::Color(0.5, 0.5, 0.5, 1);
    // The old pop-over is closed before its pointer is overwritten, because the menu actions can
    // dismiss only the one held in the field.
    if (popover) popover->dismiss();
    popover = kits::PopoverView::create(options);
    popover->setBorderWidth(1.0);
    auto window = environment().application.keyWindow();
    auto anchor = std::static_pointer_cast<ui::View>(sender.shared_from_this());
    // With no key window the new pop-over is kept in the field but not shown.
    if (window) popover->show(menu, anchor, window);
}

void BaseViewController::popoverHome() {
    if (popover) popover->dismiss();
    loadURLText(configService().siteUrl());
}

void BaseViewController::popoverShare() {
    if (popover) popover->dismiss();
    // Without a router the tap still closes the menu, and nothing is presented.
    if (!router()) return;
    auto sheet = router()->shareScreen(shareSite);
    sheet->view()->setBackgroundColor(ui::Color(0, 0, 0, 0.5));
    present(sheet, false);
}

void BaseViewController::popoverSetting() {
    if (popover) popover->dismiss();
    if (router()) present(ui::NavigationController::create(router()->settingsScreen()), true);
}

void BaseViewController::popoverRefresh() {
    if (popover) popover->dismiss();
    // pageLoaded fills reloadURL, so it is unset until a first load has finished or failed with a
    // reported error. Until then, or when the web view had no URL to give, refreshing means going
    // to the site URL.
    if (!reloadURL || reloadURL->empty()) {
        popoverHome();
        return;
    }
    loadURLText(*reloadURL);
}

void BaseViewController::personalPage() { loadURLText(SiteLinks::personalPage(configService().siteUrl())); }

void BaseViewController::handleMessage(const web::ScriptMessage&) {}

// Shared by a finished load and a reported failure, so overrides of the hooks called here must not
// assume that the page arrived.
void BaseViewController::pageLoaded() {
    reloadURL = webView()->url();
    hideLoading();
    canBackward();
    hidePlaceHolder();
}

void BaseViewController::handleLoadError(const web::WebError& error) {
    if (!error.isUrlError()) return;
    // Returning here skips pageLoaded as well: reloadURL keeps its former value and no hook runs.
    if (error.code == web::WebError::cancelled || error.code == 102 || error.code == web::WebError::unsupportedUrl) {
        return;
    }
    // The loading signs and the placeholder are cleared first, and the reload view is shown after
    // that. In didFinishNavigation the same call is followed by hideReload instead.
    pageLoaded();
    showReload();
}

// Exactly 0.7 does nothing, 0.71 acts. Each further report above the limit calls both hooks again,
// and pageLoaded calls them once more, so overrides must bear repeated calls.
void BaseViewController::observeProgress(double progress) {
    if (progress <= 0.7) return;
    hidePlaceHolder();
    hideLoading();
    foundation::Console::print("progress " + std::to_string(progress));
}

// An action without a target frame, such as a link that asks for a new window, counts as not aimed
// at the main frame.
bool BaseViewController::isTargetMainFrame(const web::NavigationAction& action) {
    return action.targetFrame && action.targetFrame->isMainFrame;
}

bool BaseViewController::redirectFromNav(const std::string& url) {
    return isRootScreen() && !isSiteURL(url) && firstPageShown;
}

bool BaseViewController::isSiteURL(const std::string& url) {
    auto& config = configService();
    // The screen's own items are asked first; the configuration is consulted only when they do not
    // claim the URL.
    return isOwnItemURL(url) || config.isSiteURL(*config.siteConfig(), url);
}

// Collects the facts and leaves the choice to NavigationPolicy, with no side effect of its own
// here. The two callbacks borrow the application and this screen, so the facts must not outlive
// the call.
NavigationPolicy::Rule BaseViewController::decidePolicy(const web::NavigationAction& action) {
    NavigationPolicy::Facts facts;
    if (!action.url.empty()) facts.url = action.url;
    facts.isRootScreen = isRootScreen();
    facts.isForumScreen = isForumScreen();
    facts.targetsMainFrame = isTargetMainFrame(action);
    facts.firstPageShown = firstPageShown;
    facts.siteUrl = configService().siteUrl();
    facts.canOpenURL = [&application = environment().application](const std::string& url) {
        return application.canOpenURL(url);
    };
    facts.isSiteURL = [this](const std::string& url) { return isSiteURL(url); };
    return NavigationPolicy::decide(facts);
}

// Carries out the rule's side effect first and then answers the decision once, at the end. A new
// rule needs a case in the switch and a matching answer from NavigationPolicy::isCancel.
void BaseViewController::decidePolicyForNavigationAction(web::WebView&, const web::NavigationAction& action,
                                                         std::shared_ptr<web::PolicyDecision> decision) {
    using Rule = NavigationPolicy::Rule;
    Rule rule = decidePolicy(action);
    // Going home from the bottom of the stack would send this screen home again and again:
    // the site URL loads here instead.
    if (rule == Rule::goHome && isBottomOfStack()) rule = Rule::allowInPlace;
    switch (rule) {
        case Rule::allowWithoutUrl:
        case Rule::allowInPlace:
        case Rule::ignoreNonWeb:
            break;
        case Rule::openInOtherApp:
            environment().application.openURL(action.url);
            break;
        case Rule::openLiveEntry: {
            // The screen is held until the member lookup has answered.
            auto self = sharedWebScreen();
            pluginService().withCurrentUserId([self](const std::string& memberId) { self->openLiveEntry(memberId); });
            break;
        }
        case Rule::goHome:
            goHome();
            break;
        case Rule::pushForum:
            // Without a navigation controller or router nothing is pushed, yet the decision below
            // is still answered according to the rule.
            if (auto navigation = navigationController(); navigation && router()) {
                navigation->pushViewController(router()->forumScreen(action.url), false);
            }
            break;
        case Rule::pushBarless:
            if (auto navigation = navigationController(); navigation && router()) {
                navigation->pushViewController(router()->barlessScreen(action.url), false);
            }
            break;
    }
    if (NavigationPolicy::isCancel(rule)) {
        decision->cancel();
    } else {
        decision->allow();
    }
}

// Compares object identity within this screen's own navigation controller; a screen without one is
// not at the bottom.
bool BaseViewController::isBottomOfStack() const {
    auto navigation = navigationController();
    return navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() == this;
}

// The bottom screen is told to load the site before the pop uncovers it. A bottom screen that is
// not a web screen is merely uncovered.
void BaseViewController::goHome() {
    auto navigation = navigationController();
    if (!navigation) return;
    const auto& stack = navigation->viewControllers();
    if (!stack.empty()) {
        if (auto bottom = std::dynamic_pointer_cast<BaseViewController>(stack.front())) bottom->popoverHome();
    }
    navigation->popToRootViewController(true);
}

// Checks member, site id, then navigation and router, and stops at the first one missing. Only a
// missing member is told to the user, with a request to log in; a missing site id goes to the
// console.
void BaseViewController::openLiveEntry(const std::string& memberId) {
    if (memberId.empty()) {
        showTextInWindow(environment().application, "请在登录后使用直播");
        return;
    }
    auto siteId = SiteIdentity::appConfigSiteId(environment().bundle);
    if (!siteId || siteId->empty()) {
        // Every live request names the site; without it the room list could show nothing.
        foundation::Console::print("live entry without a site id for member " + masked(memberId));
        return;
    }
    auto navigation = navigationController();
    if (!navigation || !router()) return;
    auto rooms = router()->liveRoomsScreen(*siteId, memberId);
    navigation->present(ui::NavigationController::create(rooms), true);
}

void BaseViewController::didStartProvisionalNavigation(web::WebView&) { showLoading(); }

// Matters only for a step back, whose loading sign ends at commit instead of at finish. The flag
// is cleared so that the next commit is not taken for another step back.
void BaseViewController::didCommitNavigation(web::WebView&) {
    if (!isGoingBack) return;
    isGoingBack = false;
    hideLoading();
    canBackward();
}

// pageLoaded comes first and records the URL; hideReload then removes a reload view that an
// earlier failure may have left.
void BaseViewController::didFinishNavigation(web::WebView&) {
    pageLoaded();
    hideReload();
    getPageInfo();
    handleCookie();
}

void BaseViewController::didFailProvisionalNavigation(web::WebView&, const web::WebError& error) {
    handleLoadError(error);
}

void BaseViewController::didFailNavigation(web::WebView&, const web::WebError& error) { handleLoadError(error); }

// Answers no web view in either case, so no second one is opened. A request without a main-frame
// target is loaded in this screen's web view, if its URL is http(s).
std::shared_ptr<web::WebView> BaseViewController::createWebView(web::WebView&, const web::NavigationAction& action) {
    if (isTargetMainFrame(action)) return nullptr;
    loadURLText(action.url);
    return nullptr;
}

bool BaseViewController::acceptsScriptMessage(const web::FrameInfo& frame) {
    // The site URL is read for each message, so a changed configuration counts from the next one.
    return BridgeOrigin::accepts(frame.isMainFrame, frame.url, configService().siteUrl());
}

void BaseViewController::didReceiveScriptMessage(web::UserContentController&, const web::ScriptMessage& message) {
    handleMessage(message);
}

// Looks at the application's main stack, whereas isBottomOfStack looks at the controller this
// screen sits in. With a single screen on the main stack, both this and isMainStackTop are true.
bool BaseViewController::isMainStackRoot() const {
    auto stack = mainNavigationStack(environment().application);
    return stack && !stack->viewControllers().empty() && stack->viewControllers().front().get() == this;
}

bool BaseViewController::isMainStackTop() const {
    auto stack = mainNavigationStack(environment().application);
    return stack && !stack->viewControllers().empty() && stack->viewControllers().back().get() == this;
}

// Goes through webView(), so asking before the view is loaded loads it and starts the first
// request.
std::string BaseViewController::pageURL() { return webView()->url(); }

void BaseViewController::evaluatePageScript(const std::string& script,
                                            std::function<void(const std::optional<foundation::Json>&)> completion) {
    // The error is not passed on; the completion sees only the result, which may be none. It must
    // hold a function, as calling an empty one throws.
    webView()->evaluateJavaScript(
        script, [completion = std::move(completion)](std::optional<foundation::Json> result,
                                                     std::optional<web::WebError>) { completion(result); });
}

}  // namespace QVSite
