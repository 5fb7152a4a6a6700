/*
 * Builds a one-row, sideways-scrolling strip and feeds it from audienceArray. create() constructs
 * the view and then wires it up; after that the collection view asks for the count and the cells,
 * and each cell loads its own avatar once it has its id.
 */
#include "QVSite/Live/Header/LiveAudienceListView.h"

#include "QVSite/Live/Header/LiveAudienceCell.h"
#include "ui/views/Constraints.h"

namespace QVSite {

namespace {

// Five avatars take 5 x 30 plus 4 x 10, that is 190 points.
ui::CollectionViewFlowLayout stripLayout() {
    ui::CollectionViewFlowLayout layout;
    layout.scrollDirection = ui::ScrollDirection::Horizontal;
    layout.itemSize = {LiveAudienceListView::height, LiveAudienceListView::height};
    layout.minimumInteritemSpacing = 7;
    // The line spacing stays at its default of 10: in one row it is the gap
    // between avatars, so that each takes 40 points.
    return layout;
}

}  // namespace

// Building is a separate step because build() uses shared_from_this(), which does not work inside
// the constructor.
std::shared_ptr<LiveAudienceListView> LiveAudienceListView::create(kits::ImageCache& images,
                                                                   std::vector<std::string> audienceArray) {
    auto strip = std::make_shared<LiveAudienceListView>(images, std::move(audienceArray));
    strip->build();
    return strip;
}

LiveAudienceListView::LiveAudienceListView(kits::ImageCache& images, std::vector<std::string> audienceArray)
    : ui::View(ui::Rect()),
      audienceArray(std::move(audienceArray)),
      images_(images),
      collectionView_(ui::CollectionView::create(ui::Rect(), stripLayout())) {}

void LiveAudienceListView::build() {
    // Only the height is fixed; the width is left to whoever places the strip.
    ui::Constraints::make(shared_from_this(), [](ui::ConstraintMaker& make) { make.height().equalTo(height); });

    auto self = std::static_pointer_cast<LiveAudienceListView>(shared_from_this());
    // Weak, because the strip owns the collection view and a strong link back would keep both
    // alive.
    collectionView_->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(self));
    // Cells are made at the item size, as the layout hands them out, so their corners round to a circle.
    collectionView_->registerClass(
        LiveAudienceCell::reuseIdentifier(), [&images = images_](const std::string& identifier) {
            // The cell stores a reference to the image cache, so the cache must outlive the cells.
            return std::make_shared<LiveAudienceCell>(images, ui::Rect(0, 0, height, height), identifier);
        });
    collectionView_->setBackgroundColor(ui::Color::clear());
    collectionView_->setShowsHorizontalScrollIndicator(false);
    addSubview(collectionView_);
    ui::Constraints::make(collectionView_, [](ui::ConstraintMaker& make) { make.edges().equalToSuperview(); });
}

// The section is ignored: the whole list counts as one.
std::size_t LiveAudienceListView::numberOfItems(ui::CollectionView&, std::size_t) { return audienceArray.size(); }

std::shared_ptr<ui::CollectionViewCell> LiveAudienceListView::cellForItem(ui::CollectionView& collection,
                                                                          const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<LiveAudienceCell>(
        collection.dequeueReusableCell(LiveAudienceCell::reuseIdentifier()));
    // Null when the dequeued cell is of another class.
    if (!cell) return nullptr;
    // The public list may have shrunk since the last reload; a row past its end keeps whatever id
    // the cell had.
    if (indexPath.row < audienceArray.size()) cell->setUserId(audienceArray[indexPath.row]);
    return cell;
}

}  // namespace QVSite
