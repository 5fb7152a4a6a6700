/*
 * Shows a content view as a bubble whose arrow points at another view, over a backdrop filling the
 * container. show works out the bubble's frame and the arrow's tip once and keeps them for
 * drawContent, which paints both beneath the content, a subview with the same frame. A tap or
 * dismiss takes the popover out again.
 */
#include "kits/PopoverView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/graphics/Geometry.h"
#include "ui/graphics/Painter.h"
#include "ui/controls/TapGestureRecognizer.h"

namespace kits {

PopoverView::PopoverView(Options options) : options_(options) {}

void PopoverView::show(const std::shared_ptr<ui::View>& content, const std::shared_ptr<ui::View>& fromView,
                       const std::shared_ptr<ui::View>& inView) {
    if (!content || !fromView || !inView) return;
    // Done here and not in the constructor, where shared_from_this has no owner yet; the flag
    // keeps later shows from adding a second recognizer.
    if (!tapInstalled_) {
        tapInstalled_ = true;
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        tap->addTarget(std::static_pointer_cast<PopoverView>(shared_from_this()), &PopoverView::backdropTapped);
        addGestureRecognizer(tap);
    }
    if (content_ && content_ != content) content_->removeFromSuperview();
    content_ = content;
    setFrame(inView->bounds());
    setBackgroundColor(ui::Color(0, 0, 0, 0));

    const ui::Rect anchor = fromView->convertRectTo(fromView->bounds(), inView.get());
    const ui::Size size = content->frame().size;
    const ui::Size area = inView->bounds().size;
    const double arrow = options_.arrowSize;
    const double edge = options_.sideEdge;
    const double anchorMidX = anchor.origin.x + anchor.size.width / 2;
    const double below = anchor.origin.y + anchor.size.height;
    // Below is taken if the bubble fits or the anchor starts in the upper half. In an area 480
    // high, with below = 300, arrow 10 and edge 8, a height of 150 ends at 468 and fits; 200 ends
    // at 518, so an anchor starting at 240 or more gets it above.
    arrowUp_ = below + arrow + size.height + edge <= area.height || anchor.origin.y < area.height / 2;

    double x = anchorMidX - size.width / 2;
    // The max keeps the upper bound from falling under the lower one, which std::clamp forbids;
    // content too wide starts at the edge.
    x = std::clamp(x, edge, std::max(edge, area.width - edge - size.width));
    const double y = arrowUp_ ? below + arrow : anchor.origin.y - arrow - size.height;
    bubble_ = {{x, y}, size};
    // The arrow's tip stays over the bubble, clear of its rounded corners.
    const double tipX =
        std::clamp(anchorMidX, x + options_.cornerRadius + arrow,
                   std::max(x + options_.cornerRadius + arrow, x + size.width - options_.cornerRadius - arrow));
    arrowPoint_ = {tipX, arrowUp_ ? below : anchor.origin.y};

    content->setFrame(bubble_);
    content->layer().cornerRadius = options_.cornerRadius;
    content->setClipsToBounds(true);
    addSubview(content);
    // Showing again while visible only moves the bubble, without a second willShow_.
    if (willShow_ && !isShowing()) willShow_();
    if (superview() != inView) inView->addSubview(shared_from_this());
}

void PopoverView::dismiss() {
    if (!isShowing()) return;
    removeFromSuperview();
    if (didDismiss_) didDismiss_();
}

void PopoverView::backdropTapped() { dismiss(); }

void PopoverView::drawContent(ui::Painter& painter) {
    painter.fillRect(bounds(), options_.blackOverlayColor);
    if (!content_) return;
    // The arrow: a square turned by 45 degrees, half of it hidden by the bubble.
    const double half = options_.arrowSize;
    painter.save();
    painter.translate(arrowPoint_.x, arrowPoint_.y + (arrowUp_ ? half : -half));
    painter.concat(ui::AffineTransform::rotation(std::numbers::pi / 4));
    // This side makes the diagonal twice the arrow size: for 10 the turned square reaches 10 from
    // its centre, to the tip one way and the bubble's edge the other.
    const double side = half * std::numbers::sqrt2;
    painter.fillRect({{-side / 2, -side / 2}, {side, side}}, options_.color);
    painter.restore();
    painter.fillRect(bubble_, options_.color, options_.cornerRadius);
    if (borderWidth_ > 0) {
        painter.strokeRect(bubble_, ui::Color(0, 0, 0, 0.15), borderWidth_, options_.cornerRadius);
    }
}

}  // namespace kits
