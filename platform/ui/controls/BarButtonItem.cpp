/*
 * Builds bar items of four kinds through static factories: a given view, a titled button, and
 * fixed or flexible space. A tap on a titled item's button goes through trigger, which runs the
 * action only while the item is enabled.
 */
#include "ui/controls/BarButtonItem.h"

#include "ui/controls/Button.h"
#include "ui/text/Font.h"

namespace ui {

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
    auto item = std::make_shared<BarButtonItem>(Kind::CustomView);
    item->view_ = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, Action action) {
    auto item = std::make_shared<BarButtonItem>(Kind::Title);
    item->title_ = title;
    item->action_ = std::move(action);
    auto button = Button::create();
    button->setTitle(title);
    // The system tint, as the platform draws plain bar items.
    button->setTitleColor(Color(0, 122 / 255.0, 1));
    button->titleLabel()->setFont(Font::system(17));
    // Sizing comes after the title and font are set, since both affect it; a toolbar places the
    // view at the size it finds in its bounds.
    button->sizeToFit();
    // The item owns the button and the button owns this handler, so a strong capture would keep
    // both alive forever.
    std::weak_ptr<BarButtonItem> weak = item;
    button->addTarget(
        [weak](Control&) {
            if (auto self = weak.lock()) self->trigger();
        },
        ControlEventTouchUpInside);
    item->view_ = button;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto item = std::make_shared<BarButtonItem>(Kind::FixedSpace);
    item->width_ = width;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    return std::make_shared<BarButtonItem>(Kind::FlexibleSpace);
}

void BarButtonItem::trigger() const {
    if (enabled_ && action_) action_();
}

void BarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Only the button made by withTitle follows the flag; a caller's own custom view is left as it
    // is, even if it is a control.
    if (auto control = std::dynamic_pointer_cast<Control>(view_); control && kind_ == Kind::Title) {
        control->setEnabled(enabled);
    }
}

}  // namespace ui
