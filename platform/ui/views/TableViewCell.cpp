/*
 * Builds one table row and measures, places and paints its parts. The standard labels and the
 * image view go into a content view rather than the cell, and creating one on first request marks
 * the cell for layout. Layout places whichever of them exist, and measuring runs that same layout
 * before asking the content view for a height. The cell itself paints the selection fill and the
 * separator, beneath the content view.
 */
#include "ui/views/TableViewCell.h"

#include <algorithm>
#include <limits>

#include "ui/graphics/Painter.h"

namespace ui {

namespace {

// A cell's content: it answers sizeThatFits from its subviews as they are laid out.
class CellContentView : public View {
public:
    using View::View;
    std::string className() const override { return "CellContentView"; }

    // Positions come from the laid-out frames but heights are measured afresh at each frame's
    // width, so layout must run first. Subviews at y 10 and 40 that measure 20 and 30 high give a
    // bottom of 70 and a top of 10, hence 80.
    Size sizeThatFits(Size size) const override {
        double top = std::numeric_limits<double>::max(), bottom = 0;
        bool any = false;
        for (auto& s : subviews()) {
            if (s->isHidden()) continue;
            Rect f = s->frame();
            double h = s->sizeThatFits({f.width(), std::numeric_limits<double>::max()}).height;
            top = std::min(top, f.minY());
            bottom = std::max(bottom, f.minY() + h);
            any = true;
        }
        if (!any) return {size.width, bounds().height()};
        return {size.width, bottom + std::max(0.0, top)};
    }
};

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    contentView_ = std::make_shared<CellContentView>(bounds());
    contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(contentView_);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setFont(Font::system(17));
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setFont(Font::system(style_ == TableViewCellStyle::Subtitle ? 12 : 17));
        detailTextLabel_->setTextColor(style_ == TableViewCellStyle::Value1 ? Color::gray() : Color::black());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::layoutSubviews() {
    contentView_->setFrame(bounds());
    Rect content = contentView_->bounds();
    double x = 15;
    if (imageView_ && imageView_->image()) {
        Size s = imageView_->image()->size();
        imageView_->setFrame({x, content.midY() - s.height / 2, s.width, s.height});
        x += s.width + 15;
    }
    double right = content.width() - 15;
    if (textLabel_ && detailTextLabel_ && style_ == TableViewCellStyle::Subtitle) {
        Size t = textLabel_->sizeThatFits({}), d = detailTextLabel_->sizeThatFits({});
        // The two labels are centred as one block: heights 20 and 15 in a 44-high row put the text
        // at 4.5 and the detail at 24.5.
        double top = content.midY() - (t.height + d.height) / 2;
        textLabel_->setFrame({x, top, std::max(0.0, right - x), t.height});
        detailTextLabel_->setFrame({x, top + t.height, std::max(0.0, right - x), d.height});
        return;
    }
    if (detailTextLabel_) {
        Size d = detailTextLabel_->sizeThatFits({});
        detailTextLabel_->setTextAlignment(TextAlignment::Right);
        detailTextLabel_->setFrame({right - d.width, 0, d.width, content.height()});
        // The detail takes its width first and the text gets the rest: in a 320-wide row without
        // an image, a 50-wide detail starts at 255 and the text runs from 15 to 247.
        right -= d.width + 8;
    }
    if (textLabel_) textLabel_->setFrame({x, 0, std::max(0.0, right - x), content.height()});
}

double TableViewCell::fittingHeight(double width) {
    Rect f = frame();
    setFrame({f.x(), f.y(), width, f.height()});
    // An unchanged width marks nothing by itself, so both views are marked by hand; otherwise
    // stale positions could be measured. The cell keeps the new width afterwards.
    setNeedsLayout();
    contentView_->setNeedsLayout();
    layoutIfNeeded();
    return contentView_->sizeThatFits({width, std::numeric_limits<double>::max()}).height;
}

void TableViewCell::drawContent(Painter& painter) {
    Rect b = bounds();
    if ((selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None) {
        painter.fillRect(b, Color(0.85, 0.85, 0.85));
    }
    if (separatorShown_) {
        // Half of the 0.5 passed below, so 43.75 in a 44-high cell.
        double y = b.maxY() - 0.25;
        painter.drawLine({b.minX() + 15, y}, {b.maxX(), y}, separatorColor_, 0.5);
    }
}

}  // namespace ui
