#pragma once

#include <functional>
#include <memory>
#include <string>

#include "QVSite/Services/LoadingAnimation.h"
#include "QVSite/Site/AppViewController.h"
#include "ui/controls/Button.h"

namespace QVSite {

// The app's settings: its icon, name and version, a row that opens the system's
// settings page of the app ("消息推送") and one that clears the app's caches
// after a confirmation ("清除缓存"). Presented in its own navigation controller;
// its back button closes that.
class SettingsController : public AppViewController {
public:
    static constexpr long pushRowTag = 100;
    static constexpr long clearCacheRowTag = 101;
    static constexpr long arrowTag = 111;

    std::string className() const override { return "SettingsController"; }

    void viewDidLoad() override;
    void popViewController() override;
    virtual void setupViews();
    virtual void setupInfo();
    virtual void setupCells();
    virtual std::shared_ptr<ui::Button> initCellWithIndex(long index);
    virtual void btnTappedWithSender(ui::Control& sender);
    virtual void alertClearCache();

    // Empties the web engine's caches, the image cache and the loading-animation cache,
    // then runs `done` on the main queue. The member's cookies and page storage stay.
    static void clearCaches(kits::ImageCache& images, LoadingAnimation& loading, std::function<void()> done);

    // The bundle's "CFBundleDisplayName" and "CFBundleShortVersionString", joined by one
    // space (just the one that is there when the other is missing).
    static std::string nameAndVersion(foundation::Bundle& bundle);
};

}  // namespace QVSite
