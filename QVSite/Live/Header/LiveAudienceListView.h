#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/views/CollectionView.h"
#include "ui/views/View.h"

namespace kits {
class ImageCache;
}

namespace QVSite {

// The strip of audience avatars, one per member id of its list, scrolling
// sideways; it is its own collection view's data source. Its cells fetch the
// avatars through images.
class LiveAudienceListView : public ui::View, public ui::CollectionViewDataSource {
public:
    static constexpr double height = 30;

    static std::shared_ptr<LiveAudienceListView> create(kits::ImageCache& images,
                                                        std::vector<std::string> audienceArray = {});
    // Use create(); the strip is built there.
    LiveAudienceListView(kits::ImageCache& images, std::vector<std::string> audienceArray);
    std::string className() const override { return "LiveAudienceListView"; }

    // Changing the list does not redraw the strip: reload and lay out collectionView then.
    std::vector<std::string> audienceArray;
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }

    std::size_t numberOfItems(ui::CollectionView&, std::size_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& collection,
                                                        const ui::IndexPath& indexPath) override;

private:
    void build();

    kits::ImageCache& images_;
    std::shared_ptr<ui::CollectionView> collectionView_;
};

}  // namespace QVSite
