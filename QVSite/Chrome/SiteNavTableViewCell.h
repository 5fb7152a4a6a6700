#pragma once

#include <memory>
#include <string>

#include "QVSite/Chrome/NavItem.h"
#include "QVSite/Services/SiteConfig.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/views/TableViewCell.h"

namespace QVSite {

// A row of the side menu: the item's icon glyph, its title and, for the item
// whose page is shown, a bar in the highlight colour on the left. The layout is
// chosen once, when the cell is made: without a usable icon font the title
// takes the icon's place. The menu that makes it says which.
class SiteNavTableViewCell : public ui::TableViewCell {
public:
    SiteNavTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier, bool iconFontUsable);
    std::string className() const override { return "SiteNavTableViewCell"; }

    // The current item takes its highlight from config, the configuration of the moment.
    void setNavItem(const NavItem& item, bool isCurrent, const SiteConfig& config);

    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Label> iconLabel;
    std::shared_ptr<ui::ImageView> themeColorView;
};

}  // namespace QVSite
