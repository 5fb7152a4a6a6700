/*
 * Shows one image, or a highlighted variant when there is one, and takes its preferred size from
 * whichever is displayed.
 */
#include "ui/views/ImageView.h"

#include "ui/graphics/Painter.h"

namespace ui {

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<const Image> image) : ImageView(image ? Rect({0, 0}, image->size()) : Rect()) {
    image_ = std::move(image);
}

std::shared_ptr<const Image> ImageView::displayedImage() const {
    // Without a highlighted image, the normal one stays in use while highlighted.
    return highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
}

Size ImageView::sizeThatFits(Size) const {
    auto img = displayedImage();
    return img ? img->size() : Size{0, 0};
}

Size ImageView::intrinsicContentSize() const {
    auto img = displayedImage();
    // Negative values mean no natural size, so the constraint solver keeps the current size
    // instead of collapsing the view to zero.
    return img ? img->size() : Size{-1, -1};
}

void ImageView::drawContent(Painter& painter) {
    if (auto img = displayedImage()) painter.drawImage(*img, bounds(), contentMode());
}

std::string ImageView::describeDetails() const {
    auto img = displayedImage();
    if (!img) return "image=none";
    // Fractions are cut off, so a width of 10.9 prints as 10.
    return "image=" + std::to_string(static_cast<int>(img->size().width)) + "x" +
           std::to_string(static_cast<int>(img->size().height));
}

}  // namespace ui
