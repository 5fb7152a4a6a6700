/*
 * Draws a row of page rings and one filled dot that slides over them as the progress changes. The
 * setters clamp or replace bad numbers as they store them, so the geometry never meets a negative
 * size or a non-finite progress. dotRects() lays out the rings from the bounds; currentDotRect()
 * shifts the first of them by the progress, and drawContent() paints the dot last so that it lies
 * over the rings.
 */
#include "kits/ProgressPageControl.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/graphics/Painter.h"

namespace kits {

void ProgressPageControl::setNumberOfPages(int pages) { pages_ = std::max(0, pages); }

void ProgressPageControl::setProgress(double progress) {
    // A scroll view past its content can report anything; a NaN would poison the drawing.
    progress_ = std::isfinite(progress) ? progress : 0;
}

int ProgressPageControl::currentPage() const {
    if (pages_ == 0) return 0;
    // With 3 pages, 1.5 rounds to page 2, and 7.2 is held at 2. The clamp comes before the cast
    // because converting an out-of-range double to int is undefined.
    const double page = std::clamp(std::round(progress_), 0.0, static_cast<double>(pages_ - 1));
    return static_cast<int>(page);
}

void ProgressPageControl::setRadius(double radius) { radius_ = std::max(0.0, radius); }

void ProgressPageControl::setBorderWidth(double width) { borderWidth_ = std::max(0.0, width); }

void ProgressPageControl::setPadding(double padding) { padding_ = std::max(0.0, padding); }

void ProgressPageControl::setTintColor(const ui::Color& color) { tint_ = color; }

void ProgressPageControl::setCurrentPageTintColor(const ui::Color& color) { currentTint_ = color; }

std::vector<ui::Rect> ProgressPageControl::dotRects() const {
    std::vector<ui::Rect> rects;
    if (pages_ == 0) return rects;
    const double diameter = 2 * radius_;
    const double step = diameter + padding_;
    // Three pages of radius 4 and padding 9 give 3 * 8 + 2 * 9 = 42, so the first ring starts 21
    // left of centre.
    const double width = pages_ * diameter + (pages_ - 1) * padding_;
    const ui::Rect b = bounds();
    const double x = b.midX() - width / 2;
    for (int i = 0; i < pages_; ++i) rects.push_back({x + i * step, b.midY() - radius_, diameter, diameter});
    return rects;
}

ui::Rect ProgressPageControl::currentDotRect() const {
    const auto rects = dotRects();
    if (rects.empty()) return {};
    const double at = std::clamp(progress_, 0.0, static_cast<double>(pages_ - 1));
    ui::Rect dot = rects.front();
    dot.origin.x += at * (2 * radius_ + padding_);
    return dot;
}

void ProgressPageControl::drawContent(ui::Painter& painter) {
    if (pages_ == 0) return;
    for (const auto& ring : dotRects()) painter.strokeRect(ring, tint_, borderWidth_, radius_);
    painter.fillEllipse(currentDotRect(), currentTint_);
}

std::string ProgressPageControl::describeDetails() const {
    return "page=" + std::to_string(currentPage()) + "/" + std::to_string(pages_) +
           " progress=" + std::to_string(progress_);
}

}  // namespace kits
