/*
 * Runs a site screen around a web view: it sets up the placeholder, reload controls, banner and
 * notice, then keeps the title, back button and share data in step with the page. Scripts
 * evaluated in the page answer asynchronously, and their answers reach the screen through weak
 * references, so an answer for a closed screen is dropped. Messages sent by the page go first to
 * handlers registered on first use, and what they leave goes to the screen's own switch. The
 * helper objects are created lazily and kept, so the screen must already be owned by a shared_ptr
 * when they are asked for.
 */
#include "QVSite/Site/QVViewController.h"

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Chrome/HUDExtensions.h"
#include "QVSite/Chrome/NavigationBarHelpers.h"
#include "QVSite/Site/PageInfo.h"
#include "QVSite/Site/PageMessage.h"
#include "QVSite/Services/PluginService.h"
#include "QVSite/Chrome/PoweredByBanner.h"
#include "QVSite/Site/WebScreenFlags.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "kits/Reachability.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/Animation.h"
#include "ui/views/ConstraintMaker.h"
#include "ui/views/Constraints.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/controls/TapGestureRecognizer.h"

namespace QVSite {

namespace {

constexpr const char* kPageInfoScript = "TOLVARZ.api.page_info()";
constexpr const char* kShareInfoScript = "TOLVARZ.api.share_info()";

std::string displayName(foundation::Bundle& bundle) { return bundle.infoString("CFBundleDisplayName").value_or(""); }

bool networkReachable() { return kits::Reachability::reachabilityForInternetConnection()->isReachable(); }

}  // namespace

QVViewController::QVViewController(const std::string& url) : BaseViewController(url) {}

ui::Color QVViewController::reloadNormalColor() { return ui::Color(0.2, 0.2, 0.2, 1.0); }

ui::Color QVViewController::reloadPressedColor() { return ui::Color(0.2, 0.2, 0.2, 0.5); }

void QVViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The notice's link opens where this screen's links do.
    handOn(adNoticeVC);
    // The page services ask the site screens where they stand, never the window.
    pluginService().registerPage(sharedSiteScreen());
    setupViews();
}

// Presents a notice that presentAdvertiseNotice had to hold back. The flag is cleared before
// presenting, so the screen's next appearance does not bring the same notice up again.
void QVViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (!noticeWaiting_) return;
    noticeWaiting_ = false;
    present(adNoticeVC, true);
}

// The order sets the layering: the placeholder is added to the view before the reload picture and
// button, so those two lie above it. setupQVNav does nothing here and is a hook for subclasses.
void QVViewController::setupViews() {
    loadGif();
    setupPlaceHolder();
    setupReload();
    configService().fetchShareConfig();
    showAdvertiseNotice();
    setupQVNav();
    setupQVBanner();
}

void QVViewController::loadGif() { loadingIndicator_->attach(view(), configService().loadingAnimation()); }

void QVViewController::showAdvertiseNotice() {
    if (!noticeNotYetRequested) return;
    // Cleared before the request goes out rather than when it is answered, so a second call in
    // between does not ask again.
    noticeNotYetRequested = false;
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    configService().checkRemoteNotice(
        [weak](bool shown, const std::string& pictureUrl, const std::string& link, int64_t type) {
            if (auto screen = weak.lock()) screen->presentAdvertiseNotice(shown, pictureUrl, link, type);
        });
}

// Fills the notice screen and either presents it or leaves it for viewDidAppear. When shown is
// false nothing is touched, and no notice is left waiting.
void QVViewController::presentAdvertiseNotice(bool shown, const std::string& pictureUrl, const std::string& link,
                                              int64_t type) {
    if (!shown) return;
    adNoticeVC->noticeImage = pictureUrl;
    adNoticeVC->noticeLink = link;
    adNoticeVC->noticeType = type;
    adNoticeVC->view()->setBackgroundColor(ui::Color(0, 0, 0, 0.5));
    // This style keeps the screen beneath in place, so the page shows dimmed through the
    // half-transparent black background.
    adNoticeVC->setModalPresentationStyle(ui::ModalPresentationStyle::OverCurrentContext);
    adNoticeVC->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(sharedSiteScreen(), &QVViewController::dismissNotice);
    adNoticeVC->view()->addGestureRecognizer(tap);
    // A screen still being set up is in no window yet; it shows the notice when it appears.
    if (isAppearing() && view()->window<ui::View>()) {
        present(adNoticeVC, true);
    } else {
        noticeWaiting_ = true;
    }
}

void QVViewController::dismissNotice() { adNoticeVC->dismiss(false); }

void QVViewController::setupPlaceHolder() {
    // Copies the web view's frame as it is now; no constraint ties the two, so a later change of
    // that frame is not followed here.
    placeHolderView->setFrame(webView()->frame());
    view()->addSubview(placeHolderView);
    placeHolderView->setImage(ui::Image::named("placeholder"));
}

// Both controls are added to the screen's root view, not to the web view, so they stay visible
// when showReload hides the web view. Each is added before its constraints are made, because those
// refer to the superview.
void QVViewController::setupReload() {
    auto root = view();
    root->addSubview(reloadView);
    ui::Constraints::make(reloadView, [](ui::ConstraintMaker& make) {
        make.bottom().equalToSuperview(ui::LayoutAttribute::CenterY);
        make.centerX().equalToSuperview();
        make.width().equalTo(100);
        make.height().equalTo(139);
    });
    reloadView->setImage(ui::Image::named("loadFailed"));
    reloadView->setHidden(true);

    root->addSubview(reloadBtn);
    // The picture ends at the vertical centre and the button starts 20 below it. In a root view
    // 600 high, the picture spans 161 to 300 and the button 320 to 352.
    ui::Constraints::make(reloadBtn, [](ui::ConstraintMaker& make) {
        make.top().equalToSuperview(ui::LayoutAttribute::CenterY).offset(20);
        make.centerX().equalToSuperview();
        make.width().equalTo(98);
        make.height().equalTo(32);
    });
    reloadBtn->setTitle("重新加载", ui::ControlStateNormal);
    reloadBtn->setTitleColor(reloadNormalColor(), ui::ControlStateNormal);
    auto self = sharedSiteScreen();
    reloadBtn->addTarget(self, &QVViewController::highlighted, ui::ControlEventTouchDown);
    // Release inside, release outside and cancellation each restore the colours, so a finger that
    // slides off does not leave the button faded.
    reloadBtn->addTarget(self, &QVViewController::unhighlighted,
                         ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);
    if (auto label = reloadBtn->titleLabel()) {
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(appFont(16));
    }
    reloadBtn->layer().borderColor = reloadNormalColor();
    reloadBtn->layer().borderWidth = 0.5;
    reloadBtn->layer().cornerRadius = 3;
    // A second action for the same release: a tap inside both restores the colours and starts the
    // refresh. The cast gives the target the class that popoverRefresh belongs to.
    reloadBtn->addTarget(std::static_pointer_cast<BaseViewController>(self), &BaseViewController::popoverRefresh,
                         ui::ControlEventTouchUpInside);
    reloadBtn->setHidden(true);
}

// The layer's border has a single colour with no pressed variant, so title and border are switched
// together by hand; unhighlighted must undo both.
void QVViewController::highlighted() {
    reloadBtn->setTitleColor(reloadPressedColor(), ui::ControlStateNormal);
    reloadBtn->layer().borderColor = reloadPressedColor();
}

void QVViewController::unhighlighted() {
    reloadBtn->setTitleColor(reloadNormalColor(), ui::ControlStateNormal);
    reloadBtn->layer().borderColor = reloadNormalColor();
}

// The tap callback holds the screen weakly, so keeping the callback does not keep the screen
// alive.
BannerSite QVViewController::bannerSite() {
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    return {*this, qvAdView, webView(), [weak] {
                if (auto screen = weak.lock()) screen->qvAdTapped();
            }};
}

void QVViewController::setupQVBanner() { configService().setupBanner(bannerSite()); }

void QVViewController::qvAdTapped() { configService().openGeneralAppLink(*this); }

// Works on the web view's hidden flag, while showLoading and hidePlaceHolder work on its alpha.
// The two are independent: after a failed load the page is visible again only when hideReload has
// cleared the flag and hidePlaceHolder has raised the alpha.
void QVViewController::showReload() {
    webView()->setHidden(true);
    reloadView->setHidden(false);
    reloadBtn->setHidden(false);
}

void QVViewController::hideReload() {
    webView()->setHidden(false);
    reloadView->setHidden(true);
    reloadBtn->setHidden(true);
}

// Until a first page has shown, the placeholder fades in as the web view fades out; afterwards the
// placeholder is taken out of the view and only the web view fades. The animations capture the
// views themselves, so they do not depend on the screen.
void QVViewController::showLoading() {
    loadingIndicator_->show(environment().application);
    auto web = webView();
    auto placeholder = placeHolderView;
    if (firstPageShown) {
        placeholder->removeFromSuperview();
        ui::animate(0.2, 0, ui::AnimationOptions::CurveEaseIn, [web] { web->setAlpha(0); });
    } else {
        ui::animate(0.2, 0, ui::AnimationOptions::CurveEaseIn, [web, placeholder] {
            web->setAlpha(0);
            placeholder->setAlpha(1);
        });
    }
}

void QVViewController::hidePlaceHolder() {
    // Switches showLoading to its other branch. In the first load the placeholder fades in and
    // then out here; the next showLoading removes it for good.
    firstPageShown = true;
    auto web = webView();
    auto placeholder = placeHolderView;
    ui::animate(0.2, 0, ui::AnimationOptions::CurveEaseOut, [web, placeholder] {
        placeholder->setAlpha(0);
        web->setAlpha(1);
    });
}

void QVViewController::hideLoading() { loadingIndicator_->hide(); }

// Returns nothing itself: it asks the page to describe itself, and handlePageInfoResult settles
// the title and back button when the answer comes.
void QVViewController::canBackward() {
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    webView()->evaluateJavaScript(kPageInfoScript,
                                  [weak](std::optional<foundation::Json> result, std::optional<web::WebError> error) {
                                      if (auto screen = weak.lock()) screen->handlePageInfoResult(result, error);
                                  });
}

// The answer ends up in shareSite, which sharePage later hands to the share sheet, so a share
// before the answer uses the earlier value.
void QVViewController::getPageInfo() {
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    webView()->evaluateJavaScript(kShareInfoScript,
                                  [weak](std::optional<foundation::Json> result, std::optional<web::WebError> error) {
                                      if (auto screen = weak.lock()) screen->handleShareInfoResult(result, error);
                                  });
}

void QVViewController::handleCookie() { pushBinding()->handleCookie(); }

// Forum screens are left out because their left-hand items are laid out by setCommNav, and a
// standard back button would disturb them.
bool QVViewController::mayShowBackButton() const { return !isRootScreen() && !isForumScreen(); }

// An evaluation error, such as a page that does not define the function, leads to a fallback title
// and the same back button test as updateBackButton. An answer with neither error nor data changes
// neither title nor button. fixLeftMenu runs last in each case, after the left item has been
// settled.
void QVViewController::handlePageInfoResult(const std::optional<foundation::Json>& result,
                                            const std::optional<web::WebError>& error) {
    if (!error) {
        updatePageInfo(result);
    } else {
        setupTitleViewWithTitle(*this, PageInfo::fallbackTitle(webViewTitle(), displayName(environment().bundle)),
                                *configService().siteConfig());
        if (mayShowBackButton() && networkReachable()) setupBackButton(*this);
    }
    fixLeftMenu();
}

void QVViewController::updatePageInfo(const std::optional<foundation::Json>& data) {
    if (!data) return;
    PageInfo info = PageInfo::fromJson(*data);
    siteName = info.siteName;
    setupTitleViewWithTitle(*this, info.pageTitle, *configService().siteConfig());
    // The first answer fixes the screen's site unless it was set before, and it must be stored
    // before the next line dereferences it. Say the first page reports site A: siteID becomes A. A
    // later index page of site A loses the back button, while an index page of site B fails the
    // comparison and goes on to updateBackButton.
    if (!siteID) siteID = info.siteId;
    if (info.isIndexPage && *siteID == info.siteId) {
        if (!keepsBackButtonOnIndexPage()) navigationItem()->setLeftBarButtonItem(nullptr);
        // An index page counts as the first page shown even if hidePlaceHolder has not run yet, so
        // the next showLoading removes the placeholder.
        firstPageShown = true;
        return;
    }
    updateBackButton();
}

// Only ever adds the button; when the test fails, the left item stays as it was.
void QVViewController::updateBackButton() {
    if (mayShowBackButton() && networkReachable()) setupBackButton(*this);
}

void QVViewController::handleShareInfoResult(const std::optional<foundation::Json>& result,
                                             const std::optional<web::WebError>& error) {
    // When no share data can be derived from the answer, the previous shareSite is kept rather
    // than cleared.
    if (auto site = PageInfo::shareSiteForAnswer(result, error.has_value(), webViewTitle())) shareSite = site;
}

// A web view that shows a document has its title, empty when the document names none.
std::optional<std::string> QVViewController::webViewTitle() {
    auto web = webView();
    if (web->url().empty()) return std::nullopt;
    return web->title();
}

// Steps back in the web history and leaves the navigation stack alone. With no history left, it
// only removes the left bar button. isGoingBack is set before goBack, so it already holds when the
// navigation starts.
void QVViewController::popViewController() {
    auto web = webView();
    if (web->canGoBack()) {
        isGoingBack = true;
        web->goBack();
        return;
    }
    navigationItem()->setLeftBarButtonItem(nullptr);
}

// This and the getters below that pass sharedSiteScreen cannot run in the constructor:
// shared_from_this needs an owning shared_ptr, which does not exist until construction is over.
std::shared_ptr<PhotoGallery> QVViewController::photoGallery() {
    if (!photoGallery_) photoGallery_ = PhotoGallery::create(environment().images, sharedSiteScreen());
    return photoGallery_;
}

std::shared_ptr<QrCodeSave> QVViewController::qrCodeSave() {
    if (!qrCodeSave_) qrCodeSave_ = QrCodeSave::create(environment());
    return qrCodeSave_;
}

std::shared_ptr<LoginMessages> QVViewController::loginMessages() {
    if (!loginMessages_) loginMessages_ = LoginMessages::create(environment(), services().config, sharedSiteScreen());
    return loginMessages_;
}

std::shared_ptr<PushBindingCookies> QVViewController::pushBinding() {
    if (!pushBinding_) pushBinding_ = PushBindingCookies::create(services().config, sharedSiteScreen());
    return pushBinding_;
}

std::shared_ptr<PageMediaUploadService> QVViewController::mediaUploads() {
    if (!mediaUploads_) {
        mediaUploads_ = PageMediaUploadService::create(environment().mainQueue, services());
        // Set once, right after creation, so finished uploads come back to mediaUploadFinished on
        // this screen.
        mediaUploads_->setObserver(std::static_pointer_cast<PageMediaUploadObserver>(sharedSiteScreen()));
    }
    return mediaUploads_;
}

// Also creates the upload service and the gallery if needed. It receives the same gallery object
// that handleMessage registers, so both work on one instance.
std::shared_ptr<PageMediaMessages> QVViewController::pageMedia() {
    if (!pageMedia_) pageMedia_ = PageMediaMessages::create(sharedSiteScreen(), mediaUploads(), photoGallery());
    return pageMedia_;
}

// The first message registers the handlers; later ones find the list filled and do not add them
// twice. A message that a handler takes stops there. The rest reach handleScreenMessage only if
// their name is known, and unknown names are dropped.
void QVViewController::handleMessage(const web::ScriptMessage& message) {
    if (pageMessageHandlers_.empty()) {
        pageMessageHandlers_.add(loginMessages());
        pageMessageHandlers_.add(photoGallery());
        pageMessageHandlers_.add(qrCodeSave());
        pageMessageHandlers_.add(pageMedia());
    }
    if (pageMessageHandlers_.dispatch(message)) return;
    if (auto name = PageMessage::named(message.name)) handleScreenMessage(*name, message.body);
}

void QVViewController::handleScreenMessage(PageMessage::Name name, const foundation::Json& body) {
    using Name = PageMessage::Name;
    switch (name) {
        case Name::navBarColor:
            // A body without text, or a screen outside a navigation controller, leaves the bar
            // colour unchanged.
            if (auto text = PageMessage::bodyText(body)) {
                if (auto navigation = navigationController()) {
                    navigation->navigationBar()->setBarTintColor(ui::Color::fromHexString(*text));
                }
            }
            break;
        case Name::setTitle:
            if (auto title = PageMessage::bodyText(body)) setPageTitle(*title);
            break;
        case Name::share:
            sharePage();
            break;
        case Name::setCommNav: {
            auto title = PageMessage::keyText(body, "pageTitle");
            auto logo = PageMessage::keyText(body, "forumLogo");
            // Both texts must be present; if either key is missing, the bar keeps its current
            // layout.
            if (title && logo) setCommNav(PageMessage::keyInteger(body, "pageType"), *title, *logo);
            break;
        }
        case Name::nativePost:
            foundation::Console::print("native post");
            break;
        default:
            // The registered handlers answer the others.
            break;
    }
}

void QVViewController::sharePage() {
    if (router()) present(router()->shareScreen(shareSite), true);
}

// Does nothing on an ordinary site screen; QVCommController overrides it to build the forum bar.
void QVViewController::setCommNav(int64_t, const std::string&, const std::string&) {}

void QVViewController::setPageTitle(const std::string& title) {
    setupTitleViewWithTitle(*this, title, *configService().siteConfig());
}

// A script from uploadScript is run in the page. When there is none, the page is not called and
// the user sees the step's failure text instead.
void QVViewController::mediaUploadFinished(const std::string& result, const PageCallback::UploadStep& step) {
    if (auto script = PageCallback::uploadScript(step, result)) {
        webView()->evaluateJavaScript(*script);
    } else {
        showTextInWindow(environment().application, std::string(step.failureText));
    }
}

void QVViewController::runJavaScriptAlertPanel(web::WebView& webView, const std::string& message, const web::FrameInfo&,
                                               std::function<void()> completion) {
    std::optional<std::string> title;
    // An empty page title becomes no title at all, not a blank line above the message.
    if (!webView.title().empty()) title = webView.title();
    auto alert = ui::AlertController::create(title, message, ui::AlertController::Style::Alert);
    // The completion must run exactly once, or the page's script stays blocked. It is shared by
    // the button's action and the check after presenting, and whichever runs first empties it, so
    // the other finds nothing to call.
    auto done = std::make_shared<std::function<void()>>(std::move(completion));
    alert->addAction(ui::AlertAction::create("好的", ui::AlertAction::Style::Cancel, [done](const ui::AlertAction&) {
        if (*done) (*done)();
        *done = nullptr;
    }));
    present(alert, true);
    // A screen that cannot show the alert lets the page go on at once.
    if (presentedViewController() != alert && *done) {
        (*done)();
        *done = nullptr;
    }
}

}  // namespace QVSite
