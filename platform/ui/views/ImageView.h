#pragma once

#include <memory>

#include "ui/graphics/Image.h"
#include "ui/views/View.h"

namespace ui {

// Shows an image fitted by the content mode (stretched by default). Takes no
// touches unless told to.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    // Sized to the image, at the origin.
    explicit ImageView(std::shared_ptr<const Image> image);
    static std::shared_ptr<ImageView> create(Rect frame = {}) { return std::make_shared<ImageView>(frame); }
    std::string className() const override { return "ImageView"; }

    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image) { image_ = std::move(image); }
    const std::shared_ptr<const Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<const Image> image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; }
    // What is drawn: the highlighted image while highlighted (when there is one).
    std::shared_ptr<const Image> displayedImage() const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void drawContent(Painter& painter) override;

protected:
    std::string describeDetails() const override;

private:
    std::shared_ptr<const Image> image_;
    std::shared_ptr<const Image> highlightedImage_;
    bool highlighted_ = false;
};

}  // namespace ui
