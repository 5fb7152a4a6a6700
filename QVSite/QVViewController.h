#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/AdvertiseViewController.h"
#include "QVSite/BaseViewController.h"
#include "QVSite/ConfigService.h"
#include "QVSite/DataItem.h"
#include "QVSite/PageCallback.h"
#include "QVSite/PoweredByBanner.h"
#include "foundation/Json.h"
#include "kits/AudioRecorderControllerDelegate.h"
#include "kits/GalleryDataSource.h"
#include "kits/GifView.h"
#include "kits/MediaPickerController.h"
#include "kits/PhotoAlbum.h"
#include "kits/PhotoPickerControllerDelegate.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

namespace QVSite {

// The site screen: a web screen on one page of the site with the loading
// indicator, the placeholder before the first page of the run, the reload view
// after a failed load, the page's title and share information, the access-token
// cookie and the push binding, the page messages of the bridge, the remote
// notice (once per run), the powered-by banner, and the recordings, videos and
// pictures that pages ask for, uploaded and handed back to the page.
class QVViewController : public BaseViewController,
                         public LoadingAnimation::LoadingScreen,
                         public kits::PhotoPickerControllerDelegate,
                         public kits::MediaPickerControllerDelegate,
                         public kits::AudioRecorderControllerDelegate,
                         public kits::GalleryItemsDataSource,
                         public kits::GalleryDisplacedViewsDataSource {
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
    int64_t loadingType = -1;
    std::shared_ptr<kits::GifView> gifView = kits::GifView::create();
    bool cookieHandled = false;
    std::shared_ptr<ui::ImageView> placeHolderView = ui::ImageView::create();
    std::shared_ptr<AdvertiseViewController> adNoticeVC = std::make_shared<AdvertiseViewController>();
    std::shared_ptr<ui::Label> qvAdView = std::make_shared<ui::Label>();
    // The pictures of the gallery this screen showed last, pictures before URLs.
    std::vector<DataItem> photoItems;

    // WeChat's scanner, opened once a QR code is saved.
    static constexpr const char* wechatScanURL = "weixin://dl/scan";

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

    // LoadingAnimation::LoadingScreen
    void setLoadingType(int64_t type) override { loadingType = type; }
    void applyLoadingGif(int64_t type, std::shared_ptr<kits::AnimatedImage> image, double height,
                         double width) override;

    // The page's answers.
    void handlePageInfoResult(const std::optional<foundation::Json>& result, const std::optional<web::WebError>& error);
    void handleShareInfoResult(const std::optional<foundation::Json>& result,
                               const std::optional<web::WebError>& error);
    void handleCookieResult(const std::optional<foundation::Json>& result);
    virtual void updatePageInfo(const std::optional<foundation::Json>& data);
    virtual void updateBackButton();
    // Whether the back button stays when the site's index page shows: only on screens
    // that leave by it.
    virtual bool keepsBackButtonOnIndexPage() const { return false; }

    // The remote notice's callback.
    void presentAdvertiseNotice(bool shown, const std::string& pictureUrl, const std::string& link, int64_t type);

    // Messages and the access token.
    virtual void setCommNav(int64_t type, const std::string& title, const std::string& forumLogo);
    virtual void setPageTitle(const std::string& title);
    virtual void wechatLogin(const std::string& appId, const std::string& url);
    void wechatLoginCompletion(const std::string& message, bool failed, const std::string& redirect);
    virtual void logout(const std::string& redirect);
    virtual void setAccessToken(const std::string& token, const std::string& redirect);
    virtual void writeAccessToken(const std::string& token);
    virtual void deleteAccessToken();

    // Page media: pick or record, upload, and call the page back with the file's address.
    inline static const std::string audioMimeType = "audio/*";
    inline static const std::string videoMimeType = "video/*";
    // The longest voice recording a page gets, in seconds.
    static constexpr double maximumRecordingSeconds = 60;
    virtual void chooseAudio();
    virtual void chooseVideo();
    virtual void videoPicker(kits::MediaPickerController::SourceType type);
    virtual void choosePhoto();
    void uploadAudio(const std::string& filePath);
    void uploadPickedVideo(kits::MediaPickerController& picker, const kits::MediaInfo& info);
    void uploadPickedPicture(std::shared_ptr<const ui::Image> picture);
    // Moves an upload's result to the main queue and reports it there.
    void deliverUploadResult(const std::string& result, const PageCallback::UploadStep& step);
    // The page function with the file's address, or the step's failure label.
    void sendUploadCallback(const std::string& result, const PageCallback::UploadStep& step);
    // "file://" and the path, percent-encoded, so that any path makes a URL.
    static std::string fileUrlForPath(const std::string& path);

    // kits::AudioRecorderControllerDelegate
    void audioRecorderControllerDidFinish(kits::AudioRecorderController& recorder, const std::string& path) override;
    void audioRecorderControllerDidCancel(kits::AudioRecorderController& recorder) override;
    // kits::MediaPickerControllerDelegate (a cancel is left to the picker)
    void mediaPickerControllerDidFinishPicking(kits::MediaPickerController& picker,
                                               const kits::MediaInfo& info) override;
    // kits::PhotoPickerControllerDelegate
    void photoPickerControllerDidFinishPicking(kits::PhotoPickerController& picker,
                                               const kits::PickedPictures& pictures) override;
    void photoPickerControllerDidCancel(kits::PhotoPickerController& picker) override;
    // The stack of chosen pictures opens them in the gallery, over the picker.
    void photoPickerControllerDidTapStack(kits::PhotoPickerController& picker,
                                          const kits::PickedPictures& pictures) override;

    // The share sheet for the page, animated.
    void sharePage() override;
    // Saves the QR picture at an http(s) URL to the photo album, then opens WeChat's scanner.
    virtual void wechatScan(const std::string& urlString);
    // The album's answer to the QR save.
    void imageWithImage(const std::shared_ptr<ui::Image>& image, const std::optional<kits::PhotoAlbum::Error>& error);

    // The gallery: pictures first, then the pictures at the URLs, from startIndex
    // (brought into range), presented by vc.
    void showPhotoGallery(ui::ViewController& vc, const std::vector<std::shared_ptr<ui::Image>>& images,
                          const std::vector<std::string>& photos, int64_t startIndex);
    void showPhotos(const std::vector<std::string>& photos, int64_t fromIndex);

    // kits::GalleryItemsDataSource
    int itemCount() override;
    kits::GalleryItem provideGalleryItem(int index) override;
    // kits::GalleryDisplacedViewsDataSource
    std::shared_ptr<ui::ImageView> provideDisplacementItem(int index) override;

    // A page's alert(): the page's script waits until "好的" is tapped.
    void runJavaScriptAlertPanel(web::WebView& webView, const std::string& message, const web::FrameInfo& frame,
                                 std::function<void()> completion) override;

    std::shared_ptr<QVViewController> sharedSiteScreen() {
        return std::static_pointer_cast<QVViewController>(shared_from_this());
    }

private:
    // Whether the screen may put up the standard back button after a page answered.
    bool mayShowBackButton() const;
    // A notice that came before the screen was in a window; presented once it appears.
    bool noticeWaiting_ = false;
};

}  // namespace QVSite
