/*
 * Keeps a current page within a page count and draws one dot for each page. Both setters clamp
 * silently, while a tap steps one page and sends the value-changed event only when the page really
 * moved. Size, dot positions and drawing all follow from the same dot and gap widths.
 */
#include "ui/controls/PageControl.h"

#include <algorithm>

#include "ui/graphics/Painter.h"

namespace ui {

namespace {
constexpr double kDot = 7;
constexpr double kGap = 9;
constexpr double kHeight = 37;
}  // namespace

void PageControl::setNumberOfPages(int pages) {
    pages_ = std::max(0, pages);
    // Clamps again because the count may have shrunk: on page 4 of 5, setting 3 pages moves to
    // page 2.
    setCurrentPage(current_);
}

void PageControl::setCurrentPage(int page) { current_ = std::clamp(page, 0, std::max(0, pages_ - 1)); }

bool PageControl::tapForward(bool forward) {
    if (!isEnabled() || !canReceiveTouches()) return false;
    int next = std::clamp(current_ + (forward ? 1 : -1), 0, std::max(0, pages_ - 1));
    if (next == current_) return false;
    current_ = next;
    sendActions(ControlEventValueChanged);
    return true;
}

Size PageControl::sizeForNumberOfPages(int pages) {
    if (pages <= 0) return {0, kHeight};
    // Gaps lie only between dots, so 3 pages give 3 * 7 + 2 * 9 = 39 wide.
    return {pages * kDot + (pages - 1) * kGap, kHeight};
}

Size PageControl::sizeThatFits(Size) const { return sizeForNumberOfPages(pages_); }

std::vector<Rect> PageControl::dotRects() const {
    std::vector<Rect> rects;
    Rect b = bounds();
    double width = sizeForNumberOfPages(pages_).width;
    double x = b.midX() - width / 2;
    for (int i = 0; i < pages_; ++i) rects.push_back({x + i * (kDot + kGap), b.midY() - kDot / 2, kDot, kDot});
    return rects;
}

void PageControl::drawContent(Painter& painter) {
    if (hidesForSinglePage_ && pages_ <= 1) return;
    auto rects = dotRects();
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        painter.fillEllipse(rects[i], i == current_ ? currentDotColor_ : dotColor_);
    }
}

std::string PageControl::describeDetails() const {
    return "page=" + std::to_string(current_) + "/" + std::to_string(pages_);
}

}  // namespace ui
