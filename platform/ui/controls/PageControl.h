#pragma once

#include <memory>
#include <vector>

#include "ui/controls/Control.h"

namespace ui {

// A row of dots, one per page, the current one highlighted. Tapping beside the
// current dot moves one page that way and sends valueChanged.
class PageControl : public Control {
public:
    explicit PageControl(Rect frame = {}) : Control(frame) {}
    static std::shared_ptr<PageControl> create(Rect frame = {}) { return std::make_shared<PageControl>(frame); }
    std::string className() const override { return "PageControl"; }

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    // Clamped to the pages; sends nothing (code changed it, not a person).
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool on) { hidesForSinglePage_ = on; }
    const Color& pageIndicatorTintColor() const { return dotColor_; }
    void setPageIndicatorTintColor(const Color& color) { dotColor_ = color; }
    const Color& currentPageIndicatorTintColor() const { return currentDotColor_; }
    void setCurrentPageIndicatorTintColor(const Color& color) { currentDotColor_ = color; }

    // A person tapping the right (forward) or left half: moves one page when it can and
    // sends valueChanged. False when nothing moved.
    bool tapForward(bool forward = true);

    // The dots' rectangles in bounds coordinates, centred.
    std::vector<Rect> dotRects() const;
    static Size sizeForNumberOfPages(int pages);
    Size sizeThatFits(Size size) const override;
    void drawContent(Painter& painter) override;

protected:
    std::string describeDetails() const override;

private:
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    Color dotColor_ = Color(1, 1, 1, 0.35);
    Color currentDotColor_ = Color::white();
};

}  // namespace ui
