/*
 * Fills one list of gallery items from ready images and picture URLs, then presents a full-screen
 * gallery that reads the list back by index. Page messages arrive through showPhotos, pickers call
 * showPhotoGallery directly, and both replace the same list.
 */
#include "QVSite/Media/PhotoGallery.h"

#include <algorithm>

#include "QVSite/Site/SiteLinks.h"
#include "kits/GalleryViewController.h"
#include "kits/ImageCache.h"
#include "ui/views/ImageView.h"

namespace QVSite {

// A body from which no pictures can be read opens nothing.
void PhotoGallery::handlePageMessage(PageMessage::Name, const foundation::Json& body) {
    if (auto pictures = PageMessage::pictures(body)) showPhotos(pictures->urls, pictures->startIndex);
}

void PhotoGallery::showPhotos(const std::vector<std::string>& photos, int64_t fromIndex) {
    if (auto screen = screen_.lock()) showPhotoGallery(*screen, {}, photos, fromIndex);
}

void PhotoGallery::showPhotoGallery(ui::ViewController& vc, const std::vector<std::shared_ptr<ui::Image>>& images,
                                    const std::vector<std::string>& photos, int64_t startIndex) {
    // The list serves one gallery at a time: a gallery still on show would read the new items from
    // here on.
    photoItems.clear();
    for (const auto& image : images) {
        auto view = ui::ImageView::create();
        view->setImage(image);
        photoItems.push_back(
            {view, kits::GalleryItem::image([image](kits::GalleryItem::Completion completion) { completion(image); })});
    }
    // The fetch sits inside the item's closure, so it runs when the item is asked for its picture,
    // not while the list is built. The cache is captured by reference and must outlive the items.
    for (const auto& url : photos) {
        photoItems.push_back(
            {ui::ImageView::create(),
             kits::GalleryItem::image([url, &images = images_](kits::GalleryItem::Completion completion) {
                 // A URL that is no web address, or a failed download, gives no picture.
                 if (!SiteLinks::isWebPictureUrl(url)) return;
                 images.fetch(url, [completion](std::shared_ptr<ui::Image> image) { completion(std::move(image)); });
             })});
    }
    const int count = static_cast<int>(photoItems.size());
    // With 5 pictures, index 9 becomes 4 and -1 becomes 0. Clamping happens in 64 bits before
    // narrowing, so a huge index cannot wrap; an empty list is handled apart because clamp needs
    // its upper bound not below its lower.
    const int start = count == 0 ? 0 : static_cast<int>(std::clamp<int64_t>(startIndex, 0, count - 1));
    auto self = shared_from_this();
    auto gallery =
        kits::GalleryViewController::create(start, std::static_pointer_cast<kits::GalleryItemsDataSource>(self),
                                            std::static_pointer_cast<kits::GalleryDisplacedViewsDataSource>(self));
    gallery->presentFrom(vc);
}

int PhotoGallery::itemCount() { return static_cast<int>(photoItems.size()); }

kits::GalleryItem PhotoGallery::provideGalleryItem(int index) {
    // An index outside the list gives an item with an empty fetch function instead of reading past
    // the end.
    if (index < 0 || index >= itemCount()) return kits::GalleryItem::image({});
    return photoItems[static_cast<size_t>(index)].galleryItem;
}

std::shared_ptr<ui::ImageView> PhotoGallery::provideDisplacementItem(int index) {
    if (index < 0 || index >= itemCount()) return nullptr;
    return photoItems[static_cast<size_t>(index)].imageView;
}

}  // namespace QVSite
