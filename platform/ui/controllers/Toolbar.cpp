/*
 * Lays out and paints a horizontal bar of items. Setting the items swaps the subviews that belong
 * to them and lays out at once, in two passes: the first measures what is fixed, the second places
 * views from the left edge. Layout reads each view's current bounds, so a view needs its size
 * before it is handed over.
 */
#include "ui/controllers/Toolbar.h"

#include <algorithm>

#include "ui/controls/BarButtonItem.h"
#include "ui/graphics/Painter.h"

namespace ui {

Toolbar::Toolbar(Rect frame) : View(frame) {
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    for (const auto& v : shown_) {
        // A view that has since moved to another parent is left there.
        if (v->superview().get() == this) v->removeFromSuperview();
    }
    shown_.clear();
    items_ = std::move(items);
    for (const auto& item : items_) {
        if (auto v = item->customView()) {
            shown_.push_back(v);
            addSubview(v);
        }
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void Toolbar::setTranslucent(bool translucent) {
    if (translucent == translucent_) return;
    translucent_ = translucent;
    if (layoutChanged_) layoutChanged_();
}

// With a width of 320, two 50-wide views and a flexible space between them, 288 remains inside the
// margins and the space gets 288 - 100 - 8 = 180. The views start at 16 and 254, and the second
// ends at 304, one margin from the edge.
void Toolbar::layoutSubviews() {
    double fixed = 0;
    int flexible = 0;
    int views = 0;
    for (const auto& item : items_) {
        if (item->kind() == BarButtonItem::Kind::FlexibleSpace) {
            ++flexible;
        } else if (item->kind() == BarButtonItem::Kind::FixedSpace) {
            fixed += item->width();
        } else if (auto v = item->customView()) {
            fixed += v->bounds().width();
            ++views;
        }
    }
    double width = bounds().width() - 2 * edgeMargin;
    double gaps = views > 1 ? (views - 1) * itemSpacing : 0;
    // When the items overflow, flexible spaces shrink to zero rather than pulling later views
    // back.
    double share = flexible > 0 ? std::max(0.0, width - fixed - gaps) / flexible : 0;
    double x = edgeMargin;
    bool first = true;
    for (const auto& item : items_) {
        if (item->kind() == BarButtonItem::Kind::FlexibleSpace) {
            x += share;
        } else if (item->kind() == BarButtonItem::Kind::FixedSpace) {
            x += item->width();
        } else if (auto v = item->customView()) {
            if (!first) x += itemSpacing;
            Size s = v->bounds().size;
            v->setFrame({x, (bounds().height() - s.height) / 2, s.width, s.height});
            x += s.width;
            first = false;
        }
    }
}

void Toolbar::drawContent(Painter& painter) {
    Color base = translucent_ ? Color(0.97, 0.97, 0.97, 0.94) : Color(0.97, 0.97, 0.97);
    painter.fillRect(bounds(), barTintColor_.value_or(base));
    painter.fillRect({0, 0, bounds().width(), 0.5}, Color(0, 0, 0, 0.3));
}

}  // namespace ui
