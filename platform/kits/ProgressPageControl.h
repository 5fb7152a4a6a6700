#pragma once

#include <memory>
#include <vector>

#include "ui/views/View.h"

namespace kits {

// Page dots whose highlight follows a fractional progress, such as a scroll
// offset divided by the page width: the current dot slides between the rings
// of the pages as the progress moves. The current page is the progress
// rounded to the nearest page and kept within the pages.
class ProgressPageControl : public ui::View {
public:
    explicit ProgressPageControl(ui::Rect frame = {}) : ui::View(frame) {}
    static std::shared_ptr<ProgressPageControl> create(ui::Rect frame = {}) {
        return std::make_shared<ProgressPageControl>(frame);
    }
    std::string className() const override { return "ProgressPageControl"; }

    int numberOfPages() const { return pages_; }
    // Below zero counts as none.
    void setNumberOfPages(int pages);
    double progress() const { return progress_; }
    void setProgress(double progress);
    int currentPage() const;

    // Radius of every dot, in points.
    double radius() const { return radius_; }
    void setRadius(double radius);
    // Width of the ring drawn for the pages that are not current, in points.
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    // Space between two dots, in points.
    double padding() const { return padding_; }
    void setPadding(double padding);
    const ui::Color& tintColor() const { return tint_; }
    void setTintColor(const ui::Color& color);
    const ui::Color& currentPageTintColor() const { return currentTint_; }
    void setCurrentPageTintColor(const ui::Color& color);

    // The rings of the pages, centred in the bounds, left to right.
    std::vector<ui::Rect> dotRects() const;
    // The current dot, placed by the progress (kept between the first and last ring).
    ui::Rect currentDotRect() const;

    void drawContent(ui::Painter& painter) override;

protected:
    std::string describeDetails() const override;

private:
    int pages_ = 0;
    double progress_ = 0;
    double radius_ = 4;
    double borderWidth_ = 1;
    double padding_ = 9;
    ui::Color tint_ = ui::Color::white();
    ui::Color currentTint_ = ui::Color::white();
};

}  // namespace kits
