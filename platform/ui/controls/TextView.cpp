/*
 * Keeps a scroll view's content size matched to wrapped text that can be edited. Whatever alters
 * the measurement, be it the text, font, insets or width, leads to updateContentSize, which
 * measures through sizeThatFits at the current width with no height limit. Typing and deleting
 * share one replacement path that asks the delegate first, then edits, measures again and reports
 * the change.
 */
#include "ui/controls/TextView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/views/Label.h"
#include "ui/graphics/Painter.h"
#include "ui/text/TextMeasure.h"
#include "ui/text/TextUtf16.h"

namespace ui {

TextView::TextView(Rect frame) : ScrollView(frame) {
    setBackgroundColor(Color::white());
    // Gives even an empty view a content height of one line plus the insets from the start.
    updateContentSize();
}

void TextView::setText(std::string text) {
    text_ = std::move(text);
    updateContentSize();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    updateContentSize();
}

void TextView::setEditable(bool on) {
    // Set before resigning, so the view already refuses to become first responder again while the
    // delegate hears that editing ended.
    editable_ = on;
    if (!on && isFirstResponder()) resignFirstResponder();
}

void TextView::setTextContainerInset(EdgeInsets insets) {
    inset_ = insets;
    updateContentSize();
}

void TextView::setDelegate(const std::shared_ptr<TextViewDelegate>& delegate) {
    textDelegate_ = delegate;
    // The same object is registered twice: here for scrolling messages and in textDelegate_ for
    // the text ones. Both references are weak, so the caller must keep the delegate alive.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
}

void TextView::boundsSizeDidChange(Size oldSize) {
    ScrollView::boundsSizeDidChange(oldSize);
    // Only the width affects wrapping, so a change of height alone needs no new measurement.
    if (oldSize.width != bounds().width()) updateContentSize();
}

void TextView::updateContentSize() {
    Size s = sizeThatFits({bounds().width(), std::numeric_limits<double>::max()});
    setContentSize({bounds().width(), s.height});
}

Size TextView::sizeThatFits(Size size) const {
    double horizontal = inset_.left + inset_.right, vertical = inset_.top + inset_.bottom;
    // A width of zero or less, or a huge one, means no limit; the wrap width is then 0 and the
    // result is as wide as the text plus the side insets. With a width of 100 and side insets of 5
    // each, text wraps at 90 and the answer stays 100 wide.
    bool bounded = size.width > 0 && size.width < std::numeric_limits<double>::max() / 2;
    double wrap = bounded ? std::max(1.0, size.width - horizontal) : 0;
    // An empty text still takes one line, as the caret needs it.
    Size text = text_.empty() ? Size{0, std::ceil(font_.lineHeight())} : boundingSize(text_, font_, wrap);
    return {bounded ? size.width : text.width + horizontal, text.height + vertical};
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Keeps the view alive through the delegate calls, which may release its last other owner.
    auto keep = weak_from_this().lock();
    auto d = textDelegate();
    if (d && !d->textViewShouldBeginEditing(*this)) return false;
    if (!ScrollView::becomeFirstResponder()) return false;
    if (d) d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto keep = weak_from_this().lock();
    // Unlike beginning, ending asks no permission; the delegate is told once the base class has
    // let go.
    ScrollView::resignFirstResponder();
    if (auto d = textDelegate()) d->textViewDidEndEditing(*this);
    return true;
}

bool TextView::replace(TextRange range, const std::string& replacement) {
    // Checked first, so a read-only view neither takes first responder status nor bothers the
    // delegate.
    if (!editable_) return false;
    if (!isFirstResponder() && !becomeFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    auto d = textDelegate();
    if (d && !d->shouldChangeTextInRange(*this, range, replacement)) return false;
    std::size_t from = utf8OffsetOfUtf16(text_, range.location);
    std::size_t to = utf8OffsetOfUtf16(text_, range.end());
    text_.replace(from, to - from, replacement);
    // Measured before the delegate is told, so that textViewDidChange already sees the new content
    // size.
    updateContentSize();
    if (d) d->textViewDidChange(*this);
    return true;
}

bool TextView::type(const std::string& text) {
    if (text.empty()) return false;
    return replace({utf16Length(text_), 0}, text);
}

bool TextView::deleteBackward() {
    std::u16string units = toUtf16(text_);
    if (units.empty()) return false;
    std::size_t length = 1;
    // Tests for a surrogate pair at the end, so a character made of two units is removed whole
    // rather than split.
    if (units.size() >= 2 && units.back() >= 0xDC00 && units.back() <= 0xDFFF && units[units.size() - 2] >= 0xD800 &&
        units[units.size() - 2] <= 0xDBFF) {
        length = 2;
    }
    return replace({units.size() - length, length}, "");
}

void TextView::drawContent(Painter& painter) {
    if (text_.empty()) return;
    // In content coordinates: the bounds origin is the scroll position.
    Size content = contentSize();
    // At least as tall as the view, so short text gets the full visible height, less the insets.
    Rect area = insetRect({0, 0, bounds().width(), std::max(content.height, bounds().height())}, inset_);
    painter.drawText(AttributedString(text_), area, alignment_, 0, LineBreakMode::WordWrap, TextVerticalAlignment::Top,
                     font_, textColor_);
}

std::string TextView::describeDetails() const { return "text=" + quoteForDescription(text_); }

}  // namespace ui
