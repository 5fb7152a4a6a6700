#pragma once

#include <memory>

#include "kits/GalleryItem.h"

namespace ui {
class ImageView;
}

namespace kits {

// What the full-screen gallery asks of its owner. It asks for items only with
// indexes from 0 to itemCount() - 1.
class GalleryItemsDataSource {
public:
    virtual ~GalleryItemsDataSource() = default;
    virtual int itemCount() = 0;
    virtual GalleryItem provideGalleryItem(int index) = 0;
};

// The view on the screen behind the gallery that a picture grows from when the
// gallery opens and shrinks back into when it closes; none to fade instead.
class GalleryDisplacedViewsDataSource {
public:
    virtual ~GalleryDisplacedViewsDataSource() = default;
    virtual std::shared_ptr<ui::ImageView> provideDisplacementItem(int index) = 0;
};

}  // namespace kits
