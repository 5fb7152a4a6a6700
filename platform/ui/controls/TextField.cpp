/*
 * Edits, lays out and draws a single line of text. Typing and deleting both become a range
 * replacement, which takes first responder status if needed, asks the delegate, changes the text
 * and then sends the editing event. Gaining or losing first responder status also decides which
 * side views are attached, and the attached ones in turn narrow the space left for text. Text is
 * stored as UTF-8, while ranges count UTF-16 units and are converted just before the edit.
 */
#include "ui/controls/TextField.h"

#include "ui/views/Label.h"
#include "ui/graphics/Painter.h"
#include "ui/text/TextUtf16.h"

namespace ui {

TextField::TextField(Rect frame) : Control(frame) { setContentVerticalAlignment(ContentVerticalAlignment::Center); }

void TextField::setLeftView(std::shared_ptr<View> view) {
    // The old view must be detached while the field still points to it; after the assignment
    // updateSideViews knows only the new one.
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    updateSideViews();
}

void TextField::setRightView(std::shared_ptr<View> view) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    updateSideViews();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    leftViewMode_ = mode;
    updateSideViews();
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
    rightViewMode_ = mode;
    updateSideViews();
}

bool TextField::shows(TextFieldViewMode mode) const {
    switch (mode) {
        case TextFieldViewMode::Never:
            return false;
        case TextFieldViewMode::WhileEditing:
            return isEditing();
        case TextFieldViewMode::UnlessEditing:
            return !isEditing();
        case TextFieldViewMode::Always:
            return true;
    }
    return false;
}

// Brings the attached views in line with their modes, so it has to run whenever a view, a mode or
// the editing state changes. Checking the superview avoids adding a view twice and leaves alone
// one that now sits in some other parent.
void TextField::updateSideViews() {
    for (auto [view, mode] : {std::pair{leftView_, leftViewMode_}, std::pair{rightView_, rightViewMode_}}) {
        if (!view) continue;
        if (shows(mode)) {
            if (view->superviewPointer() != this) addSubview(view);
        } else if (view->superviewPointer() == this) {
            view->removeFromSuperview();
        }
    }
    setNeedsLayout();
}

Rect TextField::textRect() const {
    Rect b = bounds();
    double left = b.minX(), right = b.maxX();
    if (borderStyle_ != TextBorderStyle::None) {
        left += 7;
        right -= 7;
    }
    // An attached side view replaces the 7 point border margin instead of adding to it. In a
    // rounded field 200 wide with a left view 30 wide, text runs from 30 to 193.
    if (leftView_ && leftView_->superviewPointer() == this) left = b.minX() + leftView_->frame().width();
    if (rightView_ && rightView_->superviewPointer() == this) right = b.maxX() - rightView_->frame().width();
    // Side views wider than the field together would give a negative width, so it stops at zero.
    return {left, b.minY(), std::max(0.0, right - left), b.height()};
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    if (leftView_ && leftView_->superviewPointer() == this) {
        Rect f = leftView_->frame();
        // Side views keep their own size; only their position is set, flush with the edge and
        // centred vertically.
        leftView_->setFrame({b.minX(), b.midY() - f.height() / 2, f.width(), f.height()});
    }
    if (rightView_ && rightView_->superviewPointer() == this) {
        Rect f = rightView_->frame();
        rightView_->setFrame({b.maxX() - f.width(), b.midY() - f.height() / 2, f.width(), f.height()});
    }
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds the field alive to the end of the method, since the delegate or an action may drop the
    // last outside reference to it.
    auto keep = weak_from_this().lock();
    auto d = delegate();
    if (d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    // Has to follow the base call, because the view modes read isEditing(), which is true only
    // from then on.
    updateSideViews();
    if (d) d->textFieldDidBeginEditing(*this);
    sendActions(ControlEventEditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = weak_from_this().lock();
    auto d = delegate();
    // A refusal leaves the field first responder with its side views unchanged, and no event is
    // sent.
    if (d && !d->textFieldShouldEndEditing(*this)) return false;
    Control::resignFirstResponder();
    updateSideViews();
    if (d) d->textFieldDidEndEditing(*this);
    sendActions(ControlEventEditingDidEnd);
    return true;
}

bool TextField::replace(TextRange range, const std::string& replacement) {
    if (!isFirstResponder() && !becomeFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, range, replacement)) return false;
    // Both offsets are taken from the text before the edit. For "é1", the range {1, 1} covers
    // bytes 2 to 3, as "é" is one UTF-16 unit but two bytes.
    std::size_t from = utf8OffsetOfUtf16(text_, range.location);
    std::size_t to = utf8OffsetOfUtf16(text_, range.end());
    text_.replace(from, to - from, replacement);
    sendActions(ControlEventEditingChanged);
    return true;
}

bool TextField::type(const std::string& text) {
    if (text.empty()) return false;
    // An empty range at the end of the text makes the replacement a plain append.
    return replace({utf16Length(text_), 0}, text);
}

bool TextField::deleteBackward() {
    std::u16string units = toUtf16(text_);
    if (units.empty()) return false;
    std::size_t length = 1;
    char16_t last = units.back();
    // A low surrogate preceded by a high one is a single character in two units, so both go
    // together; removing one would leave half a character. For "a" plus an emoji of two units, the
    // range is {1, 2}.
    if (last >= 0xDC00 && last <= 0xDFFF && units.size() >= 2 && units[units.size() - 2] >= 0xD800 &&
        units[units.size() - 2] <= 0xDBFF) {
        length = 2;
    }
    return replace({units.size() - length, length}, "");
}

bool TextField::pressReturn() {
    if (!isFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return false;
    // Looked up before the actions run, so an action that adds or removes targets doesn't change
    // whether editing ends.
    bool ends = hasTargets(ControlEventEditingDidEndOnExit);
    sendActions(ControlEventEditingDidEndOnExit);
    if (ends) resignFirstResponder();
    return true;
}

void TextField::drawContent(Painter& painter) {
    Rect b = bounds();
    if (borderStyle_ == TextBorderStyle::RoundedRect) {
        painter.fillRect(b, Color::white(), 5);
        painter.strokeRect(b, Color(0.8, 0.8, 0.8), 0.5, 5);
    } else if (borderStyle_ == TextBorderStyle::Line || borderStyle_ == TextBorderStyle::Bezel) {
        painter.strokeRect(b, Color::black(), 1);
    }
    Rect r = textRect();
    if (text_.empty()) {
        if (!placeholder_.empty()) {
            painter.drawText(AttributedString(placeholder_), r, alignment_, 1, LineBreakMode::TruncatingTail,
                             TextVerticalAlignment::Center, font_, Color(0.7, 0.7, 0.72));
        }
        return;
    }
    std::string shown = text_;
    if (secure_) {
        shown.clear();
        for (unsigned char c : text_) {
            // Skips UTF-8 continuation bytes, giving one bullet per code point: "é" is two bytes
            // but shows one bullet.
            if ((c & 0xC0) != 0x80) shown += "\u2022";
        }
    }
    painter.drawText(AttributedString(shown), r, alignment_, 1, LineBreakMode::Clip, TextVerticalAlignment::Center,
                     font_, textColor_);
}

std::string TextField::describeDetails() const {
    // A secure text is described by a fixed mask, which reveals neither its content nor its
    // length, only that it isn't empty.
    std::string d = "text=" + quoteForDescription(secure_ ? std::string(text_.empty() ? "" : "***") : text_);
    if (!placeholder_.empty()) d += " placeholder=" + quoteForDescription(placeholder_);
    if (isEditing()) d += " editing";
    return d;
}

}  // namespace ui
