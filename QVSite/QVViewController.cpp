/*
 * Runs a site screen built around a web view: it sets up the loading, placeholder, reload, notice
 * and banner views, and passes work between the page and the app. Scripts evaluated in the page
 * bring back page info, share info and cookies, which set the title, the back button, the share
 * data and the push binding. Messages from the page arrive in handleMessage(), which starts
 * log-in, logout, sharing, galleries or media picking. Log-in and logout keep the keychain, the
 * app's cookie storage and the web view's own data in step before the redirect page loads.
 */
#include "QVSite/QVViewController.h"

#include <algorithm>

#include "QVSite/AccessToken.h"
#include "QVSite/AccessTokenCookie.h"
#include "QVSite/AppFont.h"
#include "QVSite/CookieText.h"
#include "QVSite/HUDExtensions.h"
#include "QVSite/NavigationBarHelpers.h"
#include "QVSite/PageInfo.h"
#include "QVSite/PageMessage.h"
#include "QVSite/PluginService.h"
#include "QVSite/PoweredByBanner.h"
#include "QVSite/SiteLinks.h"
#include "QVSite/WebScreenFlags.h"
#include "QVSite/WindowExtensions.h"
#include "dispatch/WallClock.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/CookieStorage.h"
#include "foundation/Keychain.h"
#include "foundation/Url.h"
#include "kits/GalleryViewController.h"
#include "kits/ImageCache.h"
#include "kits/Reachability.h"
#include "ui/AlertController.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/ConstraintMaker.h"
#include "ui/Constraints.h"
#include "ui/Image.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/ProgressHUD.h"
#include "ui/TapGestureRecognizer.h"
#include "web/WebsiteDataType.h"

namespace QVSite {

namespace {

constexpr const char* kPageInfoScript = "TOLVARZ.api.page_info()";
constexpr const char* kShareInfoScript = "TOLVARZ.api.share_info()";

std::string displayName() { return foundation::Bundle::main().infoString("CFBundleDisplayName").value_or(""); }

bool networkReachable() { return kits::Reachability::reachabilityForInternetConnection()->isReachable(); }

}  // namespace

QVViewController::QVViewController(const std::string& url) : BaseViewController(url) {}

ui::Color QVViewController::reloadNormalColor() { return ui::Color(0.2, 0.2, 0.2, 1.0); }

// The normal gray at half opacity, so title and border fade while the button is held.
ui::Color QVViewController::reloadPressedColor() { return ui::Color(0.2, 0.2, 0.2, 0.5); }

void QVViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The notice's link opens where this screen's links do.
    adNoticeVC->setRouter(router());
    // The page services ask the site screens where they stand, never the window.
    PluginService::shared().registerPage(sharedSiteScreen());
    setupViews();
}

void QVViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (!noticeWaiting_) return;
    // Cleared before presenting, so the next time the screen appears it doesn't show the same
    // notice again.
    noticeWaiting_ = false;
    present(adNoticeVC, true);
}

void QVViewController::setupViews() {
    loadGif();
    setupPlaceHolder();
    setupReload();
    ConfigService::shared().fetchShareConfig();
    showAdvertiseNotice();
    setupQVNav();
    setupQVBanner();
}

void QVViewController::loadGif() {
    view()->addSubview(gifView);
    ConfigService::shared().fetchLoadingConfig(
        std::static_pointer_cast<LoadingAnimation::LoadingScreen>(sharedSiteScreen()));
}

// The type is stored for any value because showLoading() chooses by it; the picture and its size
// matter for type 1 alone.
void QVViewController::applyLoadingGif(int64_t type, std::shared_ptr<kits::AnimatedImage> image, double height,
                                       double width) {
    loadingType = type;
    if (type != 1) return;
    gifView->setAnimatedImage(std::move(image));
    const ui::Rect frame = view()->frame();
    // Centered, then raised by 32. In a view of 375 by 667, a gif 100 wide and 80 high lands at x
    // 137.5 and y 261.5.
    gifView->setFrame({{(frame.size.width - width) / 2, (frame.size.height - height) / 2 - 32}, {width, height}});
}

void QVViewController::showAdvertiseNotice() {
    if (!noticeNotYetRequested) return;
    // Dropped before the request goes out, so another call returns at once even while the answer
    // is pending.
    noticeNotYetRequested = false;
    // A weak pointer, so a slow answer doesn't keep a closed screen alive; if the screen is gone,
    // the answer is dropped.
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    ConfigService::shared().checkRemoteNotice(
        [weak](bool shown, const std::string& pictureUrl, const std::string& link, int64_t type) {
            if (auto screen = weak.lock()) screen->presentAdvertiseNotice(shown, pictureUrl, link, type);
        });
}

void QVViewController::presentAdvertiseNotice(bool shown, const std::string& pictureUrl, const std::string& link,
                                              int64_t type) {
    if (!shown) return;
    adNoticeVC->noticeImage = pictureUrl;
    adNoticeVC->noticeLink = link;
    adNoticeVC->noticeType = type;
    // The half-clear black works together with OverCurrentContext below, which leaves the page
    // visible behind the notice.
    adNoticeVC->view()->setBackgroundColor(ui::Color(0, 0, 0, 0.5));
    adNoticeVC->setModalPresentationStyle(ui::ModalPresentationStyle::OverCurrentContext);
    adNoticeVC->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // A tap on the notice closes it through dismissNotice().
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

// Lays the placeholder picture over the web view's area, where it stays until hidePlaceHolder()
// fades it out.
void QVViewController::setupPlaceHolder() {
    placeHolderView->setFrame(webView()->frame());
    view()->addSubview(placeHolderView);
    placeHolderView->setImage(ui::Image::named("placeholder"));
}

void QVViewController::setupReload() {
    auto root = view();
    root->addSubview(reloadView);
    // Picture and button are placed around the vertical center. In a view 600 high the picture
    // spans 161 to 300 and the button 320 to 352.
    ui::Constraints::make(reloadView, [](ui::ConstraintMaker& make) {
        make.bottom().equalToSuperview(ui::LayoutAttribute::CenterY);
        make.centerX().equalToSuperview();
        make.width().equalTo(100);
        make.height().equalTo(139);
    });
    reloadView->setImage(ui::Image::named("loadFailed"));
    reloadView->setHidden(true);

    root->addSubview(reloadBtn);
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
    // Releasing outside or a cancelled touch must restore the color too, or the button would stay
    // faded after the finger has gone.
    reloadBtn->addTarget(self, &QVViewController::unhighlighted,
                         ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);
    if (auto label = reloadBtn->titleLabel()) {
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setFont(appFont(16));
    }
    reloadBtn->layer().borderColor = reloadNormalColor();
    reloadBtn->layer().borderWidth = 0.5;
    reloadBtn->layer().cornerRadius = 3;
    // This second target for a release inside does the actual reload; unhighlighted() on the same
    // event just restores the look.
    reloadBtn->addTarget(std::static_pointer_cast<BaseViewController>(self), &BaseViewController::popoverRefresh,
                         ui::ControlEventTouchUpInside);
    // Picture and button start hidden and come up together in showReload().
    reloadBtn->setHidden(true);
}

// The color of the normal state itself is changed, so it stays faded until unhighlighted() sets it
// back.
void QVViewController::highlighted() {
    reloadBtn->setTitleColor(reloadPressedColor(), ui::ControlStateNormal);
    reloadBtn->layer().borderColor = reloadPressedColor();
}

void QVViewController::unhighlighted() {
    reloadBtn->setTitleColor(reloadNormalColor(), ui::ControlStateNormal);
    reloadBtn->layer().borderColor = reloadNormalColor();
}

BannerSite QVViewController::bannerSite() {
    // The tap closure holds the screen weakly, so a banner that keeps the closure doesn't keep the
    // screen alive.
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    return {*this, qvAdView, webView(), [weak] {
                if (auto screen = weak.lock()) screen->qvAdTapped();
            }};
}

void QVViewController::setupQVBanner() { ConfigService::shared().setupBanner(bannerSite()); }

void QVViewController::qvAdTapped() { ConfigService::shared().openGeneralAppLink(*this); }

// Swaps the web view for the reload picture and button. The three flags change together here and
// in hideReload(), so the page and the reload views don't show at once.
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

// Type 1 shows the gif and type 0 the progress HUD on the main window; any other type shows
// neither and leaves a console line. The web view fades out in each case.
void QVViewController::showLoading() {
    if (loadingType == 1) {
        gifView->setHidden(false);
    } else if (loadingType == 0) {
        if (auto window = mainWindow()) ui::ProgressHUD::showHUDAddedTo(window, true);
    } else {
        foundation::Console::print("no loading");
    }
    auto web = webView();
    auto placeholder = placeHolderView;
    // Once a first page has been shown the placeholder is taken out for good and the web view
    // fades alone. Before that, the placeholder fades in as the web view fades out.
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
    // From here on showLoading() no longer brings the placeholder back.
    firstPageShown = true;
    auto web = webView();
    auto placeholder = placeHolderView;
    ui::animate(0.2, 0, ui::AnimationOptions::CurveEaseOut, [web, placeholder] {
        placeholder->setAlpha(0);
        web->setAlpha(1);
    });
}

// Both indicators are hidden without looking at loadingType, which may have changed in between: if
// the HUD went up at type 0 and applyLoadingGif() then set 1, the HUD must still go.
void QVViewController::hideLoading() {
    if (auto window = mainWindow()) ui::ProgressHUD::hideHUDForView(window, true);
    gifView->setHidden(true);
}

// Returns nothing itself: the page is asked for its info, and handlePageInfoResult() sets the
// title and back button when the answer comes.
void QVViewController::canBackward() {
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    webView()->evaluateJavaScript(kPageInfoScript,
                                  [weak](std::optional<foundation::Json> result, std::optional<web::WebError> error) {
                                      if (auto screen = weak.lock()) screen->handlePageInfoResult(result, error);
                                  });
}

// The answer ends up in shareSite, which sharePage() uses later, so this has to run before the
// user shares.
void QVViewController::getPageInfo() {
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    webView()->evaluateJavaScript(kShareInfoScript,
                                  [weak](std::optional<foundation::Json> result, std::optional<web::WebError> error) {
                                      if (auto screen = weak.lock()) screen->handleShareInfoResult(result, error);
                                  });
}

void QVViewController::handleCookie() {
    if (cookieHandled) return;
    // A strong pointer, unlike in the two calls above: the screen stays alive until the script
    // answers, so the push binding is settled even if the screen has been closed.
    auto self = sharedSiteScreen();
    webView()->evaluateJavaScript(PluginService::pageCookieScript,
                                  [self](std::optional<foundation::Json> result, std::optional<web::WebError>) {
                                      self->handleCookieResult(result);
                                  });
}

// A root screen has nothing to return to, and a forum screen is left without the button as well.
bool QVViewController::mayShowBackButton() const { return !isRootScreen() && !isForumScreen(); }

// An answer from the page supplies title and button through updatePageInfo(). After a script error
// the title comes from the web view or the app's display name. The left menu is put right after
// either path.
void QVViewController::handlePageInfoResult(const std::optional<foundation::Json>& result,
                                            const std::optional<web::WebError>& error) {
    if (!error) {
        updatePageInfo(result);
    } else {
        // A web view that shows a document has its title, empty when the document names none.
        auto web = webView();
        auto title = web->url().empty() ? std::nullopt : std::optional<std::string>(web->title());
        setupTitleViewWithTitle(*this, PageInfo::fallbackTitle(title, displayName()));
        if (mayShowBackButton() && networkReachable()) setupBackButton(*this);
    }
    fixLeftMenu();
}

void QVViewController::updatePageInfo(const std::optional<foundation::Json>& data) {
    if (!data) return;
    PageInfo info = PageInfo::fromJson(*data);
    siteName = info.siteName;
    setupTitleViewWithTitle(*this, info.pageTitle);
    // The first site id read is kept, and later pages are measured against it.
    if (!siteID) siteID = info.siteId;
    // An index page counts as home when its site matches the kept id. If siteID is "a" and the
    // page reports "b", the code goes on to updateBackButton() like for an inner page.
    if (info.isIndexPage && *siteID == info.siteId) {
        if (!keepsBackButtonOnIndexPage()) navigationItem()->setLeftBarButtonItem(nullptr);
        // Reaching home counts as a first page shown, so the next showLoading() drops the
        // placeholder.
        firstPageShown = true;
        return;
    }
    updateBackButton();
}

void QVViewController::updateBackButton() {
    if (mayShowBackButton() && networkReachable()) setupBackButton(*this);
}

void QVViewController::handleShareInfoResult(const std::optional<foundation::Json>& result,
                                             const std::optional<web::WebError>& error) {
    // An answer that yields no site leaves the earlier shareSite in place.
    if (auto site = PageInfo::shareSiteForAnswer(result, error.has_value(), webView()->title())) shareSite = site;
}

void QVViewController::handleCookieResult(const std::optional<foundation::Json>& result) {
    // Set before the checks, so an answer without a result also counts as handled and
    // handleCookie() doesn't ask again.
    cookieHandled = true;
    if (!result) return;
    // Only the site's own pages speak for the member's push binding.
    auto page = foundation::Url::parse(webView()->url());
    auto site = foundation::Url::parse(ConfigService::shared().siteUrl());
    // Hosts must match exactly, so a subdomain of the site doesn't count. The test for an empty
    // host comes first because two URLs without a host would otherwise compare equal.
    if (!page || !site || page->host().empty() || page->host() != site->host()) return;
    // A page of the site without the binding cookie means no member is signed in there, so the
    // push binding is removed.
    if (auto cookie = CookieText(result->rawString()).pushBindingCookie()) {
        ConfigService::shared().bindPushToCurrentUser({{cookie->first, cookie->second}});
    } else {
        ConfigService::shared().unbindPushUser();
    }
}

// Goes back within the page history rather than closing the screen. With no earlier page left, the
// back button is taken away.
void QVViewController::popViewController() {
    auto web = webView();
    if (web->canGoBack()) {
        // Raised before goBack(), so it is already set when the older page starts to load.
        isGoingBack = true;
        web->goBack();
        return;
    }
    navigationItem()->setLeftBarButtonItem(nullptr);
}

// Sends each known message to the method that handles it; an unknown name is ignored. The
// PageMessage helpers return nothing when a part of the body is missing or unfit, and the action
// is then skipped.
void QVViewController::handleMessage(const web::ScriptMessage& message) {
    auto name = PageMessage::named(message.name);
    if (!name) return;
    const foundation::Json& body = message.body;
    using Name = PageMessage::Name;
    switch (*name) {
        case Name::wxLogin: {
            auto appId = PageMessage::keyText(body, "appid");
            auto redirect = PageMessage::keyText(body, "redirect");
            // Both parts are needed: appId opens the log-in, and redirect is the page loaded after
            // it succeeds.
            if (appId && redirect) wechatLogin(*appId, *redirect);
            break;
        }
        case Name::logout:
            if (auto redirect = PageMessage::bodyText(body)) logout(*redirect);
            break;
        case Name::navBarColor:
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
            if (title && logo) setCommNav(PageMessage::keyInteger(body, "pageType"), *title, *logo);
            break;
        }
        case Name::nativePost:
            foundation::Console::print("native post");
            break;
        case Name::showPictures:
            // The start index comes from the page as it is; showPhotoGallery() brings it into
            // range.
            if (auto pictures = PageMessage::pictures(body)) showPhotos(pictures->urls, pictures->startIndex);
            break;
        case Name::wechatScan:
            if (auto url = PageMessage::bodyText(body)) wechatScan(*url);
            break;
        case Name::record:
            chooseAudio();
            break;
        case Name::videoOperate:
            chooseVideo();
            break;
        case Name::pictureOperate:
            choosePhoto();
            break;
    }
}

void QVViewController::sharePage() {
    // Hands over the shareSite last kept by handleShareInfoResult(); a screen without a router
    // shows nothing.
    if (router()) present(router()->shareScreen(shareSite), true);
}

namespace {

constexpr const char* kQrSaveFailed = "保存失败,请再次保存二维码";

// Only web pictures are fetched for the page.
bool isWebPictureURL(const std::string& text) {
    auto url = foundation::Url::parse(text);
    return url && url->isHttp() && !url->host().empty();
}

}  // namespace

// Works in three steps: fetch the QR picture, save it to the photo album, then open WeChat from
// imageWithImage(). A failure in any of them up to the save shows the same "save failed" text.
void QVViewController::wechatScan(const std::string& urlString) {
    if (!isWebPictureURL(urlString)) {
        showTextInWindow(kQrSaveFailed);
        return;
    }
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    kits::ImageCache::shared().fetch(
        urlString,
        [weak](std::shared_ptr<ui::Image> image) {
            // The picture is saved even when the screen has gone; only the answer needs it.
            kits::PhotoAlbum::shared().writeImageToSavedPhotosAlbum(
                std::move(image),
                [weak](std::shared_ptr<ui::Image> saved, std::optional<kits::PhotoAlbum::Error> error) {
                    if (auto screen = weak.lock()) screen->imageWithImage(saved, error);
                });
        },
        [](const std::string&) { showTextInWindow(kQrSaveFailed); });
}

// The saved picture isn't needed; the error alone decides what follows.
void QVViewController::imageWithImage(const std::shared_ptr<ui::Image>&,
                                      const std::optional<kits::PhotoAlbum::Error>& error) {
    if (error) {
        showTextInWindow(kQrSaveFailed);
        return;
    }
    auto& application = ui::Application::shared();
    // Asked first so that a phone without WeChat gets the text telling the user to install it.
    if (application.canOpenURL(wechatScanURL)) {
        application.openURL(wechatScanURL);
    } else {
        showTextInWindow("请先安装微信");
    }
}

void QVViewController::showPhotos(const std::vector<std::string>& photos, int64_t fromIndex) {
    showPhotoGallery(*this, {}, photos, fromIndex);
}

// Fills photoItems with the ready images first and the URLs after them, then opens a gallery that
// reads from that list. startIndex counts over both: with 2 images and 3 URLs, index 2 is the
// first URL.
void QVViewController::showPhotoGallery(ui::ViewController& vc, const std::vector<std::shared_ptr<ui::Image>>& images,
                                        const std::vector<std::string>& photos, int64_t startIndex) {
    // The gallery reads this member through the data source methods, so entries of an earlier
    // gallery must go first.
    photoItems.clear();
    for (const auto& image : images) {
        auto view = ui::ImageView::create();
        view->setImage(image);
        // The closure takes its own copy of the pointer, so the picture outlives the caller's
        // vector.
        photoItems.push_back(
            {view, kits::GalleryItem::image([image](kits::GalleryItem::Completion completion) { completion(image); })});
    }
    for (const auto& url : photos) {
        photoItems.push_back(
            {ui::ImageView::create(), kits::GalleryItem::image([url](kits::GalleryItem::Completion completion) {
                 // A URL that is no web address, or a failed download, gives no picture.
                 if (!isWebPictureURL(url)) return;
                 kits::ImageCache::shared().fetch(
                     url, [completion](std::shared_ptr<ui::Image> image) { completion(std::move(image)); });
             })});
    }
    const int count = static_cast<int>(photoItems.size());
    // With 5 items, 9 becomes 4 and -1 becomes 0. An empty list is handled apart, since clamp()
    // needs its upper bound not to be below the lower one. Clamping happens in 64 bits, so a huge
    // index can't wrap in the cast to int.
    const int start = count == 0 ? 0 : static_cast<int>(std::clamp<int64_t>(startIndex, 0, count - 1));
    // This screen is both data sources, one for the items and one for the views they open from, so
    // photoItems must stay unchanged while the gallery is in use.
    auto self = sharedSiteScreen();
    auto gallery =
        kits::GalleryViewController::create(start, std::static_pointer_cast<kits::GalleryItemsDataSource>(self),
                                            std::static_pointer_cast<kits::GalleryDisplacedViewsDataSource>(self));
    gallery->presentFrom(vc);
}

int QVViewController::itemCount() { return static_cast<int>(photoItems.size()); }

kits::GalleryItem QVViewController::provideGalleryItem(int index) {
    // An index out of range gives an item with an empty closure instead of reading past the
    // vector.
    if (index < 0 || index >= itemCount()) return kits::GalleryItem::image({});
    return photoItems[static_cast<size_t>(index)].galleryItem;
}

std::shared_ptr<ui::ImageView> QVViewController::provideDisplacementItem(int index) {
    if (index < 0 || index >= itemCount()) return nullptr;
    return photoItems[static_cast<size_t>(index)].imageView;
}

void QVViewController::setCommNav(int64_t, const std::string&, const std::string&) {}

void QVViewController::setPageTitle(const std::string& title) { setupTitleViewWithTitle(*this, title); }

// The redirect is copied into the closure because the log-in answers later; on success the message
// it brings is the access token.
void QVViewController::wechatLogin(const std::string& appId, const std::string& url) {
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    ConfigService::shared().wechatLogin(
        appId, [weak, url](const std::string& message, std::optional<WechatLogin::LoginError> error) {
            if (auto screen = weak.lock()) screen->wechatLoginCompletion(message, error.has_value(), url);
        });
}

void QVViewController::wechatLoginCompletion(const std::string& message, bool failed, const std::string& redirect) {
    // A token that cannot travel as one cookie value fails the log-in like any other failure.
    if (failed || !AccessTokenCookie::isAcceptableToken(message)) {
        if (!failed) foundation::Console::print("微信登录失败: the token is no cookie value");
        // A failed log-in also clears a token kept from an earlier one, so the member ends up
        // signed out.
        deleteAccessToken();
        return;
    }
    // Stored before the redirect is decoded: text that can't be decoded stops the page from
    // loading, but the member stays logged in.
    writeAccessToken(message);
    auto decoded = foundation::percentDecode(redirect);
    if (!decoded) return;
    setAccessToken(message, *decoded);
}

// Puts the token into the app's cookie storage, then copies that storage's cookies for the site
// into the web view, and loads the redirect last.
void QVViewController::setAccessToken(const std::string& token, const std::string& redirect) {
    const std::string siteUrl = ConfigService::shared().siteUrl();
    auto& storage = foundation::CookieStorage::shared();
    if (auto cookie = AccessTokenCookie::make(token, siteUrl, dispatch::WallClock::now())) {
        storage.setCookie(*cookie);
    }
    // The redirect page reads the token from its own cookies, which live in the engine's jar.
    std::vector<foundation::Cookie> cookies;
    if (auto site = foundation::Url::parse(siteUrl)) cookies = storage.cookiesForUrl(*site);
    std::weak_ptr<QVViewController> weak = sharedSiteScreen();
    // Loading waits for the cookies to be set; started earlier, the page could be requested
    // without the token.
    webView()->websiteDataStore().httpCookieStore().setCookies(cookies, [weak, redirect] {
        if (auto screen = weak.lock()) screen->loadURLText(redirect);
    });
}

// Clears from the inside out: keychain token, the app's cookies for the site, the web view's data,
// its cached responses, and then the redirect loads.
void QVViewController::logout(const std::string& redirect) {
    deleteAccessToken();
    const std::string siteUrl = ConfigService::shared().siteUrl();
    if (auto site = foundation::Url::parse(siteUrl)) foundation::CookieStorage::shared().deleteCookiesForUrl(*site);
    const std::string target = SiteLinks::logoutRedirect(redirect, siteUrl);
    using web::WebsiteDataType;
    auto types = WebsiteDataType::cookies | WebsiteDataType::diskCache | WebsiteDataType::memoryCache |
                 WebsiteDataType::localStorage | WebsiteDataType::sessionStorage | WebsiteDataType::webSQLDatabases |
                 WebsiteDataType::indexedDBDatabases | WebsiteDataType::offlineWebApplicationCache;
    // Held strongly through both steps, so the clearing and the final load finish even if the
    // screen is closed meanwhile.
    auto self = sharedSiteScreen();
    auto store = websiteDataStore();
    // The redirect loads only once the page's data is gone.
    store->removeData(types, std::chrono::system_clock::time_point{}, [self, store, target] {
        store->removeAllCachedResponses([self, target] { self->loadURLText(target); });
    });
}

void QVViewController::writeAccessToken(const std::string& token) {
    foundation::Keychain::shared().save(accessTokenKey(), token);
}

void QVViewController::deleteAccessToken() { foundation::Keychain::shared().remove(accessTokenKey()); }

// Shows a page's JavaScript alert as a native one. The page's script waits until completion is
// called, so each way out has to reach it.
void QVViewController::runJavaScriptAlertPanel(web::WebView& webView, const std::string& message, const web::FrameInfo&,
                                               std::function<void()> completion) {
    std::optional<std::string> title;
    // An empty page title leaves the alert without a title rather than with a blank one.
    if (!webView.title().empty()) title = webView.title();
    auto alert = ui::AlertController::create(title, message, ui::AlertController::Style::Alert);
    // Button and fallback share this one holder: whichever runs first calls the completion and
    // empties it, so the other finds nothing to call.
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
