/*
 * Builds a bottom share sheet and sends the shared page's title, text, link and thumbnail to the
 * target that was tapped. Creation has two steps, with create() wiring the transition delegate
 * after construction, and the controls are built when the view loads. A tap on a share button goes
 * from its tag through the logo fetch and scaling to a message, which is handed to the share kit
 * before the sheet closes. Copying the link skips that path and leaves the sheet open. Both take
 * their link from getShareUrl.
 */
#include "QVSite/Share/SiteShareViewController.h"

#include <algorithm>
#include <vector>

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Chrome/HUDExtensions.h"
#include "QVSite/Share/QVShareButton.h"
#include "QVSite/Services/PluginService.h"
#include "kits/ImageCache.h"
#include "ui/controls/Button.h"
#include "ui/graphics/Painter.h"
#include "ui/controls/Pasteboard.h"

namespace QVSite {

namespace {

// The heights have to fit together: the lower row spans 65 to 145 points above the panel's bottom
// (45 for the cancel bar plus 20), the upper row 165 to 245, which leaves 15 of the 260 free at
// the top. A change here also needs a look at the offsets in setupShareView.
constexpr double kButtonWidth = 60;
constexpr double kButtonHeight = 80;
constexpr double kPanelHeight = 260;
constexpr double kCancelHeight = 45;
constexpr double kMargin = 10;

}  // namespace

const ui::Color& shareButtonTitleColor() {
    static const ui::Color color(0.6, 0.6, 0.6, 1);
    return color;
}

// A null site becomes an empty one, so doShareWithSender has fields to read. The constraint group
// starts empty because the panel has no superview yet; setupShareView fills it.
SiteShareViewController::SiteShareViewController(const Environment& environment, std::shared_ptr<PluginService> plugins,
                                                 std::shared_ptr<ShareSite> site)
    : shareViewBg(std::make_shared<ui::View>()),
      shareSite(site ? std::move(site) : std::make_shared<ShareSite>()),
      images_(environment.images),
      shareKit_(environment.shareKit),
      application_(environment.application),
      plugins_(std::move(plugins)) {
    group = ui::Constraints::make(shareViewBg, {});
}

std::shared_ptr<SiteShareViewController> SiteShareViewController::create(const Environment& environment,
                                                                         std::shared_ptr<PluginService> plugins,
                                                                         std::shared_ptr<ShareSite> shareSite) {
    auto sheet = std::make_shared<SiteShareViewController>(environment, std::move(plugins), std::move(shareSite));
    sheet->commonInit();
    return sheet;
}

// Kept apart from the constructor because sharedSheet works only once a shared_ptr owns the
// object; create() calls it right after make_shared.
void SiteShareViewController::commonInit() {
    setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    setTransitioningDelegate(std::static_pointer_cast<ui::TransitioningDelegate>(sharedSheet()));
}

void SiteShareViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setupShareView();
}

void SiteShareViewController::dismissWithSender() { dismiss(false); }

void SiteShareViewController::setupShareView() {
    auto root = view();
    const double width = root->frame().size.width;
    // The free width of a row is split into six: s at each end and 2s in each of the two gaps. At
    // width 320 that is (320 - 20 - 180) / 6 = 20, so the buttons start at 30, 130 and 230. It is
    // computed once, from the width the view has on loading.
    const double s = (width - 2 * kMargin - 3 * kButtonWidth) / 6;
    auto self = sharedSheet();

    // Under everything else: a tap outside the panel closes the sheet.
    auto backdrop = ui::Button::create(root->bounds());
    backdrop->addTarget(self, &SiteShareViewController::dismissWithSender, ui::ControlEventTouchUpInside);
    root->addSubview(backdrop);

    // Added after the backdrop so that it lies above it, and before the group's constraints, which
    // refer to its superview.
    root->addSubview(shareViewBg);
    shareViewBg->setBackgroundColor(ui::Color(1, 1, 1, 1));
    group->replace([](ui::ConstraintMaker& make) {
        make.bottom().equalToSuperview();
        make.left().equalToSuperview();
        make.right().equalToSuperview();
        make.height().equalTo(kPanelHeight);
    });

    struct Entry {
        const char* image;
        const char* title;
        long tag;
    };
    // Puts the styled button into the panel and leaves its action and position to the caller. A
    // picture that is not found leaves the title alone.
    auto shareButton = [&](const Entry& entry) {
        auto button = QVShareButton::create();
        if (auto image = ui::Image::named(entry.image)) button->setImage(image);
        button->setTitle(entry.title);
        button->setTag(entry.tag);
        fixButtonStyleWithButton(*button);
        shareViewBg->addSubview(button);
        return button;
    };

    auto qq = shareButton({"qq", "QQ", qqTag});
    qq->addTarget(self, &SiteShareViewController::doShareWithSender, ui::ControlEventTouchUpInside);
    auto qzone = shareButton({"qzone", "QQ空间", qzoneTag});
    qzone->addTarget(self, &SiteShareViewController::doShareWithSender, ui::ControlEventTouchUpInside);
    // Tag 0 equals momentsTag, which does not matter here: pasteUrl reads no tag.
    auto paste = shareButton({"paste", "复制链接", 0});
    paste->addTarget(self, &SiteShareViewController::pasteUrl, ui::ControlEventTouchUpInside);

    auto cancel = ui::Button::create();
    cancel->setBackgroundColor(ui::Color::fromHexString("#ffffff"));
    cancel->setTitle("取消");
    cancel->titleLabel()->setFont(appFont(16));
    cancel->setTitleColor(ui::Color::fromHexString("#71767c"));
    cancel->addTarget(self, &SiteShareViewController::dismissWithSender, ui::ControlEventTouchUpInside);
    shareViewBg->addSubview(cancel);
    ui::Constraints::make(cancel, [](ui::ConstraintMaker& make) {
        make.left().equalToSuperview();
        make.right().equalToSuperview();
        make.bottom().equalToSuperview();
        make.height().equalTo(kCancelHeight);
    });
    auto separator = std::make_shared<ui::View>();
    separator->setBackgroundColor(ui::Color::fromHexString("#e6e6e6"));
    cancel->addSubview(separator);
    ui::Constraints::make(separator, [](ui::ConstraintMaker& make) {
        make.left().equalToSuperview();
        make.right().equalToSuperview();
        make.top().equalToSuperview();
        make.height().equalTo(0.5);
    });

    auto wechat = shareButton({"wechat", "微信", wechatTag});
    wechat->addTarget(self, &SiteShareViewController::doShareWithSender, ui::ControlEventTouchUpInside);
    auto moments = shareButton({"moments", "朋友圈", momentsTag});
    moments->addTarget(self, &SiteShareViewController::doShareWithSender, ui::ControlEventTouchUpInside);
    auto weibo = shareButton({"weibo", "新浪微博", weiboTag});
    weibo->addTarget(self, &SiteShareViewController::doShareWithSender, ui::ControlEventTouchUpInside);

    // Two rows of three: the first button s in from the margin, neighbours 2s apart.
    auto row = [s](const std::shared_ptr<ui::Button>& first, const std::shared_ptr<ui::Button>& middle,
                   const std::shared_ptr<ui::Button>& last, const std::function<void(ui::ConstraintMaker&)>& bottom) {
        ui::Constraints::make(first, [&](ui::ConstraintMaker& make) {
            make.left().equalToSuperview().offset(kMargin + s);
            bottom(make);
            make.width().equalTo(kButtonWidth);
            make.height().equalTo(kButtonHeight);
        });
        // Width and vertical edges come from the first button, so only that one needs the row's
        // bottom rule.
        ui::Constraints::make(middle, [&](ui::ConstraintMaker& make) {
            make.left().equalTo(first, ui::LayoutAttribute::Right).offset(2 * s);
            make.width().equalTo(first);
            make.top().equalTo(first);
            make.bottom().equalTo(first);
        });
        // Pinned to the right edge, not to the middle button; the gap between them comes out as 2s
        // because s was derived from the panel's width.
        ui::Constraints::make(last, [&](ui::ConstraintMaker& make) {
            make.right().equalToSuperview().offset(-(kMargin + s));
            make.width().equalTo(middle);
            make.top().equalTo(first);
            make.bottom().equalTo(first);
        });
    };
    row(qq, qzone, paste,
        [cancel](ui::ConstraintMaker& make) { make.bottom().equalTo(cancel, ui::LayoutAttribute::Top).offset(-20); });
    // The 120 is the 20 below the lower row, that row's height of 80 and a gap of 20 between the
    // rows.
    row(wechat, moments, weibo,
        [](ui::ConstraintMaker& make) { make.bottom().equalToSuperview().offset(-(120 + kCancelHeight)); });
}

void SiteShareViewController::fixButtonStyleWithButton(ui::Button& button) {
    button.setTitleColor(shareButtonTitleColor());
    button.titleLabel()->setFont(appFont(14));
    button.titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    button.setBackgroundColor(ui::Color(0, 0, 0, 0));
    // Opposite values on facing edges shift the content without resizing it: the picture goes up
    // by 10, the title down by 30 and left by 30.
    button.setImageEdgeInsets({-10, 0, 10, 0});
    button.setTitleEdgeInsets({30, -30, -30, 30});
}

void SiteShareViewController::pasteUrl() {
    ui::Pasteboard::general().setString(getShareUrl());
    showTextInWindow(application_, "复制成功");
}

std::string SiteShareViewController::getShareUrl() {
    // Presence decides, not content: a shareUrl set to an empty string is still used.
    if (shareUrl) return *shareUrl;
    return plugins_->currentPageURL();
}

void SiteShareViewController::getImageDataWithUrl(const std::string& url,
                                                  std::function<void(std::shared_ptr<ui::Image>)> callback) {
    // Any address that does not start with lower-case "http", an empty one included, gets the app
    // icon, and the callback then runs before this returns.
    if (!url.starts_with("http")) {
        callback(ui::Image::named(appIconName));
        return;
    }
    // Both handlers need the one callback, so they share it through a pointer.
    auto done = std::make_shared<std::function<void(std::shared_ptr<ui::Image>)>>(std::move(callback));
    images_.fetch(
        url,
        [done](std::shared_ptr<ui::Image> image) {
            (*done)(image ? resizeImageWithImage(*image, {thumbnailSide, thumbnailSide})
                          : ui::Image::named(appIconName));
        },
        [done](const std::string&) { (*done)(ui::Image::named(appIconName)); });
}

std::shared_ptr<ui::Image> SiteShareViewController::resizeImageWithImage(const ui::Image& image, ui::Size targetSize) {
    const ui::Size size = image.size();
    // Keeps the division below from meeting a zero side; the null result makes the share go out
    // without a picture.
    if (size.width <= 0 || size.height <= 0) return nullptr;
    // The smaller ratio keeps the proportions inside the box: 300 by 600 into 150 by 150 gives
    // min(0.5, 0.25) = 0.25, so 75 by 150. Smaller pictures are enlarged.
    const double ratio = std::min(targetSize.width / size.width, targetSize.height / size.height);
    const ui::Size scaled{size.width * ratio, size.height * ratio};
    return ui::Image::render(scaled, 1, [&](ui::Painter& painter) { painter.drawImage(image, {{0, 0}, scaled}); });
}

void SiteShareViewController::doShareWithSender(ui::Control& sender) {
    const long tag = sender.tag();
    auto self = sharedSheet();
    // Holding this object keeps title, description and logo from one source even if shareSite is
    // replaced during the fetch. The link is read only once the thumbnail has arrived.
    auto site = shareSite;
    getImageDataWithUrl(site->shareLogoUrl, [self, site, tag](std::shared_ptr<ui::Image> thumbnail) {
        kits::ShareKit::ShareMessage msg;
        msg.title = site->shareTitle;
        msg.description = site->shareDescr;
        msg.url = self->getShareUrl();
        // Without an icon or a picture that encodes, the share goes out without a picture.
        if (thumbnail) msg.thumbnail = thumbnail->jpegData(0.9);
        self->startShareWithSender(tag, std::move(msg));
    });
}

void SiteShareViewController::startShareWithSender(long tag, kits::ShareKit::ShareMessage msg) {
    // Both handlers capture the application and not the sheet, which is dismissed below without
    // waiting for the result.
    auto success = [&application = application_](const kits::ShareKit::ShareMessage&) {
        showTextInWindow(application, "分享成功");
    };
    auto failure = [&application = application_](const kits::ShareKit::ShareMessage&, kits::ShareKit::Error) {
        showTextInWindow(application, "分享失败");
    };
    auto& kit = shareKit_;
    switch (tag) {
        case momentsTag:
            kit.shareToWechatTimeline(std::move(msg), success, failure);
            break;
        case wechatTag:
            kit.shareToWechatSession(std::move(msg), success, failure);
            break;
        case weiboTag:
            kit.shareToWeibo(std::move(msg), success, failure);
            break;
        case qqTag:
            kit.shareToQQFriend(std::move(msg), success, failure);
            break;
        case qzoneTag:
            kit.shareToQZone(std::move(msg), success, failure);
            break;
        // An unknown tag shares nothing, yet the sheet still closes.
        default:
            break;
    }
    dismiss(false);
}

}  // namespace QVSite
