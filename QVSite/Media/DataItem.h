#pragma once

#include <memory>

#include "kits/GalleryItem.h"
#include "ui/views/ImageView.h"

namespace QVSite {

// One picture of the gallery on show: the view it grows from (in no view tree,
// without a frame) and the gallery's item that delivers it.
struct DataItem {
    std::shared_ptr<ui::ImageView> imageView;
    kits::GalleryItem galleryItem;
};

}  // namespace QVSite
