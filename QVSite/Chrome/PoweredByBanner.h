#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/text/AttributedString.h"
#include "ui/views/Label.h"
#include "web/WebView.h"

namespace QVSite {

class AppViewController;

// What the banner needs of the site screen it goes on.
struct BannerSite {
    // Its view holds the banner; the banner's link opens over it.
    AppViewController& screen;
    std::shared_ptr<ui::Label> banner;
    // Made 30 points shorter to make room.
    std::shared_ptr<web::WebView> webView;
    // Runs at a tap on the banner.
    std::function<void()> tapped;
};

// The 30-point strip under a site screen's web view saying that the app was
// built with the platform; a tap opens the platform's link. Whether it shows
// and where it leads come from the stored general application settings
// ("GeneralAppString": "remove_ad", "url"), which the caller hands in as text
// (nothing when none are stored).
class PoweredByBanner {
public:
    static constexpr double height = 30;
    // "本App使用  image 托瓦曲凡  搭建  我也要建App >", with the platform's icon in place of "image".
    static const std::string& bannerText();

    // Builds the banner on the screen when the stored settings allow it.
    static void setupBanner(const BannerSite& site, const std::optional<std::string>& generalSettings);
    // Builds it unless remove is true or the screen has it already.
    static void showPoweredByBanner(bool remove, const BannerSite& site);
    // Opens the stored "url" (the mobile-site root when none is stored) over the screen.
    static void openGeneralAppLink(AppViewController& screen, const std::optional<std::string>& generalSettings);
    // The banner's coloured text with the icon.
    static ui::AttributedString attributedText();
};

}  // namespace QVSite
