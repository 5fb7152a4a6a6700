#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QVSite/Media/DataItem.h"
#include "QVSite/Site/PageMessageHandler.h"
#include "kits/GalleryDataSource.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/ViewController.h"

namespace kits {
class ImageCache;
}

namespace QVSite {

// The gallery of a web screen: the pictures a page shows with "showPictures", and the
// pictures chosen in a picker, full screen. It is the gallery's data source while it shows.
class PhotoGallery : public PageMessageHandler,
                     public kits::GalleryItemsDataSource,
                     public kits::GalleryDisplacedViewsDataSource,
                     public std::enable_shared_from_this<PhotoGallery> {
public:
    // screen presents the pages' galleries; held weakly. The pictures at URLs come
    // through images.
    PhotoGallery(kits::ImageCache& images, std::weak_ptr<ui::ViewController> screen)
        : images_(images), screen_(std::move(screen)) {}
    static std::shared_ptr<PhotoGallery> create(kits::ImageCache& images, std::weak_ptr<ui::ViewController> screen) {
        return std::make_shared<PhotoGallery>(images, std::move(screen));
    }

    // The pictures of the gallery shown last, pictures before URLs.
    std::vector<DataItem> photoItems;

    // The gallery: pictures first, then the pictures at the URLs, from startIndex
    // (brought into range), presented by vc.
    void showPhotoGallery(ui::ViewController& vc, const std::vector<std::shared_ptr<ui::Image>>& images,
                          const std::vector<std::string>& photos, int64_t startIndex);
    // The pictures at the URLs, presented by the screen.
    void showPhotos(const std::vector<std::string>& photos, int64_t fromIndex);

    // PageMessageHandler: "showPictures".
    std::vector<PageMessage::Name> pageMessages() const override { return {PageMessage::Name::showPictures}; }
    void handlePageMessage(PageMessage::Name name, const foundation::Json& body) override;

    // kits::GalleryItemsDataSource
    int itemCount() override;
    kits::GalleryItem provideGalleryItem(int index) override;
    // kits::GalleryDisplacedViewsDataSource
    std::shared_ptr<ui::ImageView> provideDisplacementItem(int index) override;

private:
    kits::ImageCache& images_;
    std::weak_ptr<ui::ViewController> screen_;
};

}  // namespace QVSite
