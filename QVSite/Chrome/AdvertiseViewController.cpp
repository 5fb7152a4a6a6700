/*
 * Shows a notice picture with a link behind it and, for two of the styles, a close image.
 * viewDidLoad runs setupAd, which reads the notice fields once and ties taps to showAD and close;
 * later changes to the type or picture do not alter the layout, while the link is read at the tap.
 */
#include "QVSite/Chrome/AdvertiseViewController.h"

#include "QVSite/Site/LinkOpener.h"
#include "kits/ImageCache.h"
#include "kits/InAppBrowserController.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/controllers/SystemInfo.h"
#include "ui/controls/TapGestureRecognizer.h"
#include "ui/views/View.h"

namespace QVSite {

void AdvertiseViewController::viewDidLoad() {
    AppViewController::viewDidLoad();
    setupAd();
}

void AdvertiseViewController::setupAd() {
    auto self = std::static_pointer_cast<AdvertiseViewController>(shared_from_this());
    auto root = view();
    const ui::Rect bounds = root->frame();
    const double width = bounds.size.width;
    const double height = bounds.size.height;

    auto picture = ui::ImageView::create();
    root->addSubview(picture);
    // The frame gives the size and the centre then moves it: in a 375 x 667 view the picture is
    // 275 x 350 with its origin at (50, 158.5).
    picture->setFrame({{pictureInset, 0}, {width - 2 * pictureInset, pictureHeight}});
    picture->setCenter({width * 0.5, height * 0.5});
    environment().images.setImage(picture, noticeImage);
    picture->setUserInteractionEnabled(true);
    auto pictureTap = std::make_shared<ui::TapGestureRecognizer>();
    pictureTap->addTarget(self, &AdvertiseViewController::showAD);
    picture->addGestureRecognizer(pictureTap);

    // Read back after centring, because the frame set above still had y at 0.
    const ui::Rect p = picture->frame();
    const double maxX = p.origin.x + p.size.width;
    const double minY = p.origin.y;
    std::shared_ptr<ui::ImageView> closeView;
    if (noticeType == 2) {
        // Centred on the corner: with the corner at (325, 158.5) it spans x 310 to 340.
        closeView = ui::ImageView::create({{maxX - 15, minY - 15}, {30, 30}});
        closeView->setImage(ui::Image::named("cornerClose"));
    } else if (noticeType == 1) {
        // Stands on the picture's top edge, its right side 5 points in from the picture's.
        closeView = ui::ImageView::create({{maxX - 35, minY - 41}, {30, 41}});
        closeView->setImage(ui::Image::named("topClose"));
    } else {
        return;
    }
    root->addSubview(closeView);
    closeView->setUserInteractionEnabled(true);
    auto closeTap = std::make_shared<ui::TapGestureRecognizer>();
    closeTap->addTarget(self, &AdvertiseViewController::close);
    closeView->addGestureRecognizer(closeTap);
}

void AdvertiseViewController::close() { dismiss(false); }

void AdvertiseViewController::showAD() {
    // The prefix test minds case, so an empty link or one beginning "HTTP" does nothing.
    if (!noticeLink.starts_with("http")) return;
    // Systems before 9 have no in-app browser: a bar-less web screen shows the link.
    // A link that is no usable web address opens nothing.
    LinkOpener::openAdLink(noticeLink, *this);
}

}  // namespace QVSite
