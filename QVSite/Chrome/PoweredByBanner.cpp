/*
 * Adds a tappable strip below a site screen's web view and opens the link that belongs to it. The
 * settings text is parsed at each use, by setupBanner for whether to show the strip and by
 * openGeneralAppLink for the address. A tap only runs the caller's callback, so opening the link
 * is left to the caller.
 */
#include "QVSite/Chrome/PoweredByBanner.h"

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Site/LinkOpener.h"
#include "foundation/Json.h"
#include "ui/graphics/Image.h"
#include "ui/controls/TapGestureRecognizer.h"

namespace QVSite {

const std::string& PoweredByBanner::bannerText() {
    static const std::string text = "本App使用  image 托瓦曲凡  搭建  我也要建App >";
    return text;
}

ui::AttributedString PoweredByBanner::attributedText() {
    ui::AttributedString text(bannerText());
    // Ranges are a start and a length in characters: 0 to 22 are grey, and 23 to 32, the closing
    // invitation, are lighter. A change to the 33-character text must move them too.
    text.addForegroundColor(ui::Color::fromHexString("#929292"), {0, 23});
    text.addForegroundColor(ui::Color::fromHexString("#dfdfdf"), {23, 10});
    ui::TextAttachment icon;
    icon.image = ui::Image::named("qvIcon");
    icon.bounds = {{0, -2}, {12, 12}};
    // Replaces "image", the five characters from 8. Done last, because one icon in their place
    // shifts what follows by four and would put the colour ranges off.
    text.replaceCharacters({8, 5}, ui::AttributedString::withAttachment(icon));
    return text;
}

// Nothing stored means no banner, but stored text that does not parse leaves remove false and
// shows it.
void PoweredByBanner::setupBanner(const BannerSite& site, const std::optional<std::string>& generalSettings) {
    if (!generalSettings) return;
    auto settings = foundation::Json::parse(*generalSettings);
    bool remove = settings && (*settings)["remove_ad"].boolean();
    showPoweredByBanner(remove, site);
}

void PoweredByBanner::showPoweredByBanner(bool remove, const BannerSite& site) {
    if (remove) return;
    const auto& banner = site.banner;
    // Being on a view marks the banner as built; without this test each call would shorten the web
    // view again.
    if (banner->superview()) return;
    const auto& web = site.webView;
    const double width = site.screen.view()->frame().size.width;
    ui::Rect webFrame = web->frame();
    webFrame.origin.x = 0;
    webFrame.size.width = width;
    // A web view 600 high at y 0 becomes 570, and the banner then starts at 570.
    webFrame.size.height -= height;
    web->setFrame(webFrame);
    banner->setFrame({{0, webFrame.origin.y + webFrame.size.height}, {width, height}});
    banner->setAttributedText(attributedText());
    banner->setBackgroundColor(ui::Color::fromHexString("#434343"));
    banner->setFont(appFont(14));
    banner->setTextAlignment(ui::TextAlignment::Center);
    site.screen.view()->addSubview(banner);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // Copies the callback alone, since site is a reference that may not outlive this call.
    tap->addTarget([tapped = site.tapped](ui::GestureRecognizer&) {
        if (tapped) tapped();
    });
    banner->setUserInteractionEnabled(true);
    banner->addGestureRecognizer(tap);
}

void PoweredByBanner::openGeneralAppLink(AppViewController& screen, const std::optional<std::string>& generalSettings) {
    if (!generalSettings) {
        LinkOpener::openAdLink(Hosts::mobileRoot, screen);
        return;
    }
    auto settings = foundation::Json::parse(*generalSettings);
    LinkOpener::openAdLink(settings ? (*settings)["url"].string() : std::string(), screen);
}

}  // namespace QVSite
