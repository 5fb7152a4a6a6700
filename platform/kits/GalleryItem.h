#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace ui {
class Image;
}

namespace kits {

// One picture of the full-screen gallery, as a value: the way to get its image.
// The fetch runs when the gallery needs the picture; it hands the image to the
// completion once (on the main thread), or never when there is none.
class GalleryItem {
public:
    using Completion = std::function<void(std::shared_ptr<ui::Image> image)>;
    using Fetch = std::function<void(Completion completion)>;

    static GalleryItem image(Fetch fetch) { return GalleryItem(std::move(fetch)); }

    void fetchImage(Completion completion) const {
        if (fetch_) fetch_(std::move(completion));
    }

private:
    explicit GalleryItem(Fetch fetch) : fetch_(std::move(fetch)) {}
    Fetch fetch_;
};

}  // namespace kits
