/*
 * Builds a side-menu row once and refills it for each item it shows. The constructor places the
 * three subviews and settles the layout; setNavItem then changes only texts, fonts, colours and
 * the visibility of the bar, so it can run again whenever the cell is reused.
 */
#include "QVSite/Chrome/SiteNavTableViewCell.h"

#include "QVSite/Chrome/AppFont.h"

namespace QVSite {

namespace {
const ui::Color kItemGrey = ui::Color::fromRGB(0x666666);
}  // namespace

SiteNavTableViewCell::SiteNavTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier,
                                           bool iconFontUsable)
    : ui::TableViewCell(style, std::move(reuseIdentifier)),
      titleLabel(std::make_shared<ui::Label>()),
      iconLabel(std::make_shared<ui::Label>()),
      themeColorView(std::make_shared<ui::ImageView>()) {
    addSubview(titleLabel);
    addSubview(iconLabel);
    addSubview(themeColorView);
    if (iconFontUsable) {
        iconLabel->setFrame({25, 7.5, 20, 30});
        titleLabel->setFrame({55, 7.5, 75, 30});
    } else {
        // The label stays in the row, merely hidden, so setNavItem can fill it without asking
        // which layout was chosen.
        iconLabel->setHidden(true);
        titleLabel->setFrame({25, 7.5, 100, 30});
    }
    themeColorView->setFrame({0, 7.5, 3, 30});
}

void SiteNavTableViewCell::setNavItem(const NavItem& item, bool isCurrent, const SiteConfig& config) {
    setBackgroundColor(ui::Color::white());
    titleLabel->setText(item.title);
    titleLabel->setFont(appFont(16));
    titleLabel->setTextColor(kItemGrey);
    iconLabel->setFont(ui::Font::named("icomoon", 20).value_or(ui::Font::system(20)));
    iconLabel->setText(item.icon);
    iconLabel->setTextColor(kItemGrey);
    themeColorView->setHidden(!isCurrent);
    // Both labels were set back to grey above, so a reused cell that was highlighted before loses
    // that colour; the bar keeps its old one but is hidden.
    if (!isCurrent) return;
    // The configuration of the moment, which may be newer than the menu's rows.
    const std::string& highlight = config.subColor == "#333333" ? config.subColor : config.themeColor;
    const ui::Color colour = ui::Color::fromHexString(highlight);
    titleLabel->setTextColor(colour);
    iconLabel->setTextColor(colour);
    themeColorView->setBackgroundColor(colour);
}

}  // namespace QVSite
