/*
 * Lays out one chat line as a wrapping, shadowed label pinned to the cell's edges, and measures
 * that label to give the row its height.
 */
#include "QVSite/Host/HostMessageCell.h"

#include <limits>

#include "QVSite/Chrome/ColorExtensions.h"
#include "ui/views/Constraints.h"

namespace QVSite {

HostMessageCell::HostMessageCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)), label_(ui::Label::create()) {
    setBackgroundColor(ui::Color::clear());
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    label_->setShadowColor(initWithHex(0x333333));
    label_->setShadowOffset({0, 1});
    label_->setNumberOfLines(0);
    addSubview(label_);
    ui::Constraints::make(label_, [](ui::ConstraintMaker& make) {
        make.top().equalToSuperview();
        make.left().equalToSuperview().offset(labelLeading);
        make.bottom().equalToSuperview();
        make.right().equalToSuperview();
    });
}

void HostMessageCell::setMessage(std::optional<ui::AttributedString> message) {
    message_ = std::move(message);
    // A missing line becomes an empty string, so a reused cell does not keep the previous row's
    // text.
    label_->setAttributedText(message_ ? *message_ : ui::AttributedString());
}

// The label starts labelLeading in, so a width of 320 measures the text at 318.
double HostMessageCell::fittingHeight(double width) {
    ui::Rect f = frame();
    setFrame({f.x(), f.y(), width, f.height()});
    return label_->sizeThatFits({std::max(0.0, width - labelLeading), std::numeric_limits<double>::max()}).height;
}

}  // namespace QVSite
