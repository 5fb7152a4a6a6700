#include "QVSite/Live/Heart/QVLiveShareButton.h"

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Share/SiteShareViewController.h"

namespace QVSite {

namespace {

const ui::Rect kPictureFrame{10, 22, 45, 45};
constexpr double kCaptionGap = 9;
constexpr double kCaptionHeight = 12;

}  // namespace

QVLiveShareButton::QVLiveShareButton(ui::Rect frame) : ui::Button(frame) {
    setTitleColor(shareButtonTitleColor(), ui::ControlStateNormal);
    titleLabel()->setFont(appFont(12));
    titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    setBackgroundColor(ui::Color::clear());
}

void QVLiveShareButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    // Fixed places, made for the panel's 65-point-wide buttons: the picture is
    // not centred in a wider one, the caption always spans the width.
    imageView()->setFrame(kPictureFrame);
    titleLabel()->setFrame({0, kPictureFrame.maxY() + kCaptionGap, bounds().width(), kCaptionHeight});
}

}  // namespace QVSite
