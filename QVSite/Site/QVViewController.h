#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Chrome/AdvertiseViewController.h"
#include "QVSite/Site/BaseViewController.h"
#include "QVSite/Site/LoadingIndicator.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Site/LoginMessages.h"
#include "QVSite/Site/PageCallback.h"
#include "QVSite/Media/PageMediaMessages.h"
#include "QVSite/Media/PageMediaUploadObserver.h"
#include "QVSite/Media/PageMediaUploadService.h"
#include "QVSite/Site/PageMessageHandlers.h"
#include "QVSite/Media/PhotoGallery.h"
#include "QVSite/Chrome/PoweredByBanner.h"
#include "QVSite/Site/PushBindingCookies.h"
#include "QVSite/Site/QrCodeSave.h"
#include "foundation/Json.h"
#include "ui/controls/Button.h"
#include "ui/graphics/Color.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"

namespace QVSite {

// The site screen: a web screen on one page of the site with the loading
// indicator (LoadingIndicator), the placeholder before the first page of the run, the reload view
// after a failed load, the page's title and share information, the access-token
// cookie and the push binding, the page messages of the bridge, the remote
// notice (once per run), the powered-by banner, and the address of each
// recording, video and picture a page asked for, handed back to the page. The
// page messages of each concern go to that concern's handler, which the screen
// registers; the screen keeps the title, the bar colour, the share sheet and
// the forum navigation.
class QVViewController : public BaseViewController, public PageMediaUploadObserver {
public:
    explicit QVViewController(const std::string& url);
    static std::shared_ptr<QVViewController> create(const std::string& url) {
        return std::make_shared<QVViewController>(url);
    }

    std::string className() const override { return "QVViewController"; }

    // Fields.
    std::optional<std::string> siteID;
    std::string siteName;
    std::shared_ptr<ui::ImageView> reloadView = ui::ImageView::create();
    std::shared_ptr<ui::Button> reloadBtn = ui::Button::create();
    std::shared_ptr<ui::ImageView> placeHolderView = ui::ImageView::create();
    std::shared_ptr<AdvertiseViewController> adNoticeVC = std::make_shared<AdvertiseViewController>();
    std::shared_ptr<ui::Label> qvAdView = std::make_shared<ui::Label>();

    // The reload button's colours: #333333, pressed at half opacity.
    static ui::Color reloadNormalColor();
    static ui::Color reloadPressedColor();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    virtual void setupViews();
    virtual void showAdvertiseNotice();
    virtual void dismissNotice();
    virtual void setupPlaceHolder();
    virtual void setupReload();
    virtual void highlighted();
    virtual void unhighlighted();
    virtual void setupQVNav() {}
    virtual void setupQVBanner();
    // This screen's parts for the powered-by banner.
    BannerSite bannerSite();
    virtual void qvAdTapped();
    void popViewController() override;

    // Hooks.
    void loadGif() override;
    void showLoading() override;
    void hideLoading() override;
    void canBackward() override;
    void showReload() override;
    void hideReload() override;
    void hidePlaceHolder() override;
    void getPageInfo() override;
    void handleCookie() override;
    void handleMessage(const web::ScriptMessage& message) override;

    // What shows while a page loads.
    const std::shared_ptr<LoadingIndicator>& loadingIndicator() const { return loadingIndicator_; }

    // The page's answers.
    void handlePageInfoResult(const std::optional<foundation::Json>& result, const std::optional<web::WebError>& error);
    void handleShareInfoResult(const std::optional<foundation::Json>& result,
                               const std::optional<web::WebError>& error);
    virtual void updatePageInfo(const std::optional<foundation::Json>& data);
    virtual void updateBackButton();
    // Whether the back button stays when the site's index page shows: only on screens
    // that leave by it.
    virtual bool keepsBackButtonOnIndexPage() const { return false; }

    // The remote notice's callback.
    void presentAdvertiseNotice(bool shown, const std::string& pictureUrl, const std::string& link, int64_t type);

    // The screen's own page messages.
    virtual void setCommNav(int64_t type, const std::string& title, const std::string& forumLogo);
    virtual void setPageTitle(const std::string& title);

    // The concerns of the page messages, each made on first use.
    std::shared_ptr<PhotoGallery> photoGallery();
    std::shared_ptr<QrCodeSave> qrCodeSave();
    std::shared_ptr<LoginMessages> loginMessages();
    std::shared_ptr<PushBindingCookies> pushBinding();
    std::shared_ptr<PageMediaUploadService> mediaUploads();
    std::shared_ptr<PageMediaMessages> pageMedia();

    // PageMediaUploadObserver: the page function with the file's address, or the step's failure label.
    void mediaUploadFinished(const std::string& result, const PageCallback::UploadStep& step) override;

    // The share sheet for the page, animated.
    void sharePage() override;
    // A page's alert(): the page's script waits until "好的" is tapped.
    void runJavaScriptAlertPanel(web::WebView& webView, const std::string& message, const web::FrameInfo& frame,
                                 std::function<void()> completion) override;

    std::shared_ptr<QVViewController> sharedSiteScreen() {
        return std::static_pointer_cast<QVViewController>(shared_from_this());
    }

private:
    // Whether the screen may put up the standard back button after a page answered.
    bool mayShowBackButton() const;
    // The title of the page the web view shows, empty when it names none; none without a page.
    std::optional<std::string> webViewTitle();
    // The messages the screen answers itself.
    void handleScreenMessage(PageMessage::Name name, const foundation::Json& body);
    // A notice that came before the screen was in a window; presented once it appears.
    bool noticeWaiting_ = false;
    std::shared_ptr<LoadingIndicator> loadingIndicator_ = std::make_shared<LoadingIndicator>();
    PageMessageHandlers pageMessageHandlers_;
    std::shared_ptr<PhotoGallery> photoGallery_;
    std::shared_ptr<QrCodeSave> qrCodeSave_;
    std::shared_ptr<LoginMessages> loginMessages_;
    std::shared_ptr<PushBindingCookies> pushBinding_;
    std::shared_ptr<PageMediaUploadService> mediaUploads_;
    std::shared_ptr<PageMediaMessages> pageMedia_;
};

}  // namespace QVSite
