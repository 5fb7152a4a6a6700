/*
 * Shows the top navigation item as subviews and paints the bar's background and bottom edge.
 * Setting the items, or a change in one of them, leads to rebuild, which drops the old views,
 * collects new ones and lays them out at once. Layout places the sides first, then fits the title
 * in the room left between them. The list of shown views ties these steps together: it records
 * what the next rebuild must take down and whose size changes call for a new layout.
 */
#include "ui/controllers/NavigationBar.h"

#include <algorithm>

#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/graphics/Image.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationItem.h"
#include "ui/graphics/Painter.h"

namespace ui {

namespace {

constexpr double statusBarHeight = 20;

Color defaultBarColor(bool translucent) {
    return translucent ? Color(0.97, 0.97, 0.97, 0.94) : Color(0.97, 0.97, 0.97);
}

}  // namespace

NavigationBar::NavigationBar(Rect frame) : View(frame) { setAutoresizingMask(AutoresizingFlexibleWidth); }

void NavigationBar::setBarTintColor(std::optional<Color> color) { barTintColor_ = std::move(color); }

void NavigationBar::setTranslucent(bool translucent) {
    // An unchanged value stops here, so the handler, which lays out the content under the bar,
    // runs only for a real change.
    if (translucent == translucent_) return;
    translucent_ = translucent;
    if (layoutChanged_) layoutChanged_();
}

void NavigationBar::setBackgroundImage(std::shared_ptr<const Image> image) { backgroundImage_ = std::move(image); }

void NavigationBar::setShadowImage(std::shared_ptr<const Image> image) { shadowImage_ = std::move(image); }

void NavigationBar::setTitleTextAttributes(TitleTextAttributes attributes) {
    titleAttributes_ = std::move(attributes);
    rebuild();
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
    // The old items are unhooked before the new ones are hooked up, so an item in both lists ends
    // with a live handler and one that has left no longer rebuilds this bar.
    for (const auto& item : items_) item->setChangeHandler({});
    items_ = std::move(items);
    // Items may outlive the bar, so their handlers hold it weakly and do nothing once it is gone.
    std::weak_ptr<View> weak = weak_from_this();
    for (const auto& item : items_) {
        item->setChangeHandler([weak] {
            if (auto bar = std::static_pointer_cast<NavigationBar>(weak.lock())) bar->rebuild();
        });
    }
    rebuild();
}

void NavigationBar::rebuild() {
    for (const auto& v : shown_) {
        // A custom view may have been moved to another parent since it was shown; only views still
        // in this bar are taken out.
        if (v->superview().get() == this) v->removeFromSuperview();
    }
    shown_.clear();
    backButton_.reset();
    shownTitle_.reset();
    auto top = topItem();
    if (top) {
        for (const auto& item : top->leftBarButtonItems()) {
            if (auto v = item->customView()) shown_.push_back(v);
        }
        for (const auto& item : top->rightBarButtonItems()) {
            if (auto v = item->customView()) shown_.push_back(v);
        }
        // Any left item suppresses the back button, even a fixed space that shows no view. The
        // size check also guarantees that an item exists below the top for the title lookup.
        if (top->leftBarButtonItems().empty() && !top->hidesBackButton() && items_.size() > 1) {
            const auto& below = items_[items_.size() - 2];
            std::string title = !below->backButtonTitle().empty() ? below->backButtonTitle()
                                : !below->title().empty()         ? below->title()
                                                                  : "Back";
            backButton_ = Button::create();
            backButton_->setTitle("\u2039 " + title);
            backButton_->setTitleColor(tintColor());
            backButton_->titleLabel()->setFont(Font::system(17));
            // The label leaves out the arrow: a title "Inbox" is drawn with the arrow but
            // announced as "Inbox".
            backButton_->setAccessibilityLabel(title);
            backButton_->sizeToFit();
            std::weak_ptr<View> weak = weak_from_this();
            backButton_->addTarget(
                [weak](Control&) {
                    auto bar = std::static_pointer_cast<NavigationBar>(weak.lock());
                    if (bar && bar->backAction_) {
                        auto action = bar->backAction_;  // the pop may rebuild the bar
                        action();
                    }
                },
                ControlEventTouchUpInside);
            shown_.push_back(backButton_);
        }
        if (auto titleView = top->titleView()) {
            shownTitle_ = titleView;
        } else if (!top->title().empty()) {
            auto label = Label::create();
            label->setText(top->title());
            label->setFont(titleAttributes_.font.value_or(Font::boldSystem(17)));
            label->setTextColor(titleAttributes_.color.value_or(Color::black()));
            label->sizeToFit();
            shownTitle_ = label;
        }
        if (shownTitle_) shown_.push_back(shownTitle_);
    }
    for (const auto& v : shown_) addSubview(v);
    setNeedsLayout();
    // Laying out now gives the new views their frames before rebuild returns.
    layoutIfNeeded();
}

void NavigationBar::layoutSubviews() {
    double w = bounds().width();
    double h = bounds().height();
    auto centreY = [h](const std::shared_ptr<View>& v) { return (h - v->bounds().height()) / 2; };
    auto top = topItem();
    if (!top) return;

    double left = edgeMargin;
    if (backButton_) {
        backButton_->setFrame({8, centreY(backButton_), backButton_->bounds().width(), backButton_->bounds().height()});
        left = backButton_->frame().maxX() + itemSpacing;
    }
    // The first item is the outermost, so this side grows rightwards and the right side leftwards.
    // A fixed space moves the edge by its own width alone, while a view also adds the item
    // spacing.
    for (const auto& item : top->leftBarButtonItems()) {
        if (item->kind() == BarButtonItem::Kind::FixedSpace) {
            left += item->width();
        } else if (auto v = item->customView()) {
            Size s = v->bounds().size;
            v->setFrame({left, centreY(v), s.width, s.height});
            left += s.width + itemSpacing;
        }
    }
    double right = w - edgeMargin;
    for (const auto& item : top->rightBarButtonItems()) {
        if (item->kind() == BarButtonItem::Kind::FixedSpace) {
            right -= item->width();
        } else if (auto v = item->customView()) {
            Size s = v->bounds().size;
            right -= s.width;
            v->setFrame({right, centreY(v), s.width, s.height});
            right -= itemSpacing;
        }
    }
    if (shownTitle_) {
        Size s = shownTitle_->bounds().size;
        // Centred on the bar, but never under the items on either side.
        double room = std::max(0.0, right - left);
        double tw = std::min(s.width, room);
        // In a 320-point bar with left at 64 and right at 246, a 100-point title sits centred at
        // 110. A 200-point title is cut to 182 and moved from 69 to 64. The inner max keeps the
        // upper bound from falling below the lower when there is no room, as clamp requires.
        double x = std::clamp((w - tw) / 2, left, std::max(left, right - tw));
        shownTitle_->setFrame({x, centreY(shownTitle_), tw, s.height});
    }
}

void NavigationBar::drawContent(Painter& painter) {
    // The area starts above the bar's own bounds, at -20, so a 44-point bar paints 64 points and
    // covers the status bar strip.
    Rect area(0, -statusBarHeight, bounds().width(), bounds().height() + statusBarHeight);
    if (backgroundImage_) {
        painter.drawImage(*backgroundImage_, area, ContentMode::ScaleToFill);
    } else {
        painter.fillRect(area, barTintColor_.value_or(defaultBarColor(translucent_)));
    }
    Rect edge(0, bounds().height(), bounds().width(), 0.5);
    if (shadowImage_) {
        Size s = shadowImage_->size();
        // An image without size draws nothing, yet being set it still keeps the hairline below
        // from being drawn.
        if (s.width > 0 && s.height > 0) {
            painter.drawImage(*shadowImage_, {0, bounds().height(), bounds().width(), s.height},
                              ContentMode::ScaleToFill);
        }
    } else if (!backgroundImage_) {
        painter.fillRect(edge, Color(0, 0, 0, 0.3));
    }
}

// The pointer is compared with the shown views, so other subviews cause no new layout here.
void NavigationBar::subviewSizeDidChange(View& subview) {
    View::subviewSizeDidChange(subview);
    for (const auto& v : shown_) {
        if (v.get() == &subview) setNeedsLayout();
    }
}

std::string NavigationBar::describeDetails() const {
    auto top = topItem();
    if (!top || top->title().empty()) return {};
    return "title=\"" + top->title() + "\"";
}

}  // namespace ui
