#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QVSite/App/Environment.h"
#include "QVSite/Share/ShareSite.h"
#include "kits/ShareKit.h"
#include "ui/graphics/Color.h"
#include "ui/views/Constraints.h"
#include "ui/controls/Control.h"
#include "ui/graphics/Geometry.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/ViewController.h"

namespace ui {
class Button;
}

namespace QVSite {

class PluginService;

// The title colour of share buttons: grey 0.6.
const ui::Color& shareButtonTitleColor();

// The share sheet: a white panel at the bottom with WeChat, Moments and Weibo
// above, QQ, QZone and copy link below, and a cancel bar. It shares its
// ShareSite with shareUrl, or with the URL of the page in front when no link
// was set. It closes without animation on cancel, on a tap outside the panel,
// and as soon as a share button has handed its message to the share kit; the
// result only flashes "分享成功" or "分享失败". Main thread.
class SiteShareViewController : public ui::ViewController, public ui::TransitioningDelegate {
public:
    // Button tags, which pick the share's target.
    static constexpr long momentsTag = 0;
    static constexpr long wechatTag = 1;
    static constexpr long weiboTag = 2;
    static constexpr long qqTag = 3;
    static constexpr long qzoneTag = 4;
    // The side of the box a logo thumbnail fits in, and the picture used without a logo.
    static constexpr double thumbnailSide = 150;
    static constexpr const char* appIconName = "AppIcon60x60";

    // The logos come through the environment's image cache, the shares go out through its
    // share kit; the page services name the page in front.
    SiteShareViewController(const Environment& environment, std::shared_ptr<PluginService> plugins,
                            std::shared_ptr<ShareSite> shareSite);
    // The sheet, in the custom presentation with itself as transition delegate.
    static std::shared_ptr<SiteShareViewController> create(const Environment& environment,
                                                           std::shared_ptr<PluginService> plugins,
                                                           std::shared_ptr<ShareSite> shareSite);

    std::string className() const override { return "SiteShareViewController"; }

    // Fields.
    std::shared_ptr<ui::View> shareViewBg;
    std::shared_ptr<ui::ConstraintGroup> group;
    std::optional<std::string> shareUrl;
    std::shared_ptr<ShareSite> shareSite;

    void viewDidLoad() override;
    void commonInit();
    void dismissWithSender();
    void setupShareView();
    void fixButtonStyleWithButton(ui::Button& button);
    void pasteUrl();
    // The logo's thumbnail, or the app icon; the callback runs once, on the main thread.
    void getImageDataWithUrl(const std::string& url, std::function<void(std::shared_ptr<ui::Image>)> callback);
    // Scaled to fit `targetSize`, one pixel per point.
    static std::shared_ptr<ui::Image> resizeImageWithImage(const ui::Image& image, ui::Size targetSize);
    void doShareWithSender(ui::Control& sender);
    std::string getShareUrl();
    void startShareWithSender(long tag, kits::ShareKit::ShareMessage msg);

    std::shared_ptr<SiteShareViewController> sharedSheet() {
        return std::static_pointer_cast<SiteShareViewController>(shared_from_this());
    }

private:
    kits::ImageCache& images_;
    kits::ShareKit& shareKit_;
    ui::Application& application_;
    std::shared_ptr<PluginService> plugins_;
};

}  // namespace QVSite
