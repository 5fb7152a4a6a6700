#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Site/AppViewController.h"

namespace QVSite {

// The remote notice's pop-up: the notice picture in the middle of the screen,
// a close image by its close style, and the notice's link behind a tap on the
// picture. Whoever presents it fills the three fields before its view loads;
// the layout is made once, from them, when the view loads.
class AdvertiseViewController : public AppViewController {
public:
    std::string className() const override { return "AdvertiseViewController"; }

    // 1: close image above the picture ("topClose"); 2: on its top-right corner
    // ("cornerClose"); anything else: no close image.
    int64_t noticeType = -1;
    // Opened by a tap on the picture when it begins with "http".
    std::string noticeLink;
    // The picture's URL.
    std::string noticeImage;

    void viewDidLoad() override;
    // Lays out the picture and the close image.
    virtual void setupAd();
    // Dismisses the notice at once.
    virtual void close();
    // Opens noticeLink in the in-app browser over the notice.
    virtual void showAD();

    static constexpr double pictureInset = 50;
    static constexpr double pictureHeight = 350;
};

}  // namespace QVSite
