#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kits/GalleryDataSource.h"
#include "ui/graphics/Color.h"
#include "ui/views/ScrollView.h"
#include "ui/controllers/ViewController.h"

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui

namespace kits {

// The gallery's look; the defaults serve.
struct GalleryConfiguration {
    ui::Color backgroundColor = ui::Color(0, 0, 0, 1);
    bool showsCounter = true;
};

// The full-screen picture gallery: one page per picture on black, swiped
// sideways, with a "2 / 5" counter and a close button. Pictures are fetched
// when their page or a neighbour comes into view, each once. A start index
// outside the pictures is brought to the nearest picture; a gallery without
// pictures shows none and asks for none. The data sources are held weakly.
// Main thread.
class GalleryViewController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    using Configuration = GalleryConfiguration;

    static std::shared_ptr<GalleryViewController> create(int startIndex,
                                                         std::weak_ptr<GalleryItemsDataSource> itemsDataSource,
                                                         std::weak_ptr<GalleryDisplacedViewsDataSource> displacedViews,
                                                         Configuration configuration = {});
    GalleryViewController(int startIndex, std::weak_ptr<GalleryItemsDataSource> itemsDataSource,
                          std::weak_ptr<GalleryDisplacedViewsDataSource> displacedViews, Configuration configuration);

    std::string className() const override { return "GalleryViewController"; }

    // The gallery's own presentation: over the whole of `presenter`'s screen, the
    // start picture growing out of its displaced view, which hides meanwhile.
    void presentFrom(ui::ViewController& presenter);
    // Closes the gallery; the displaced view shows again.
    void close();

    int itemCount() const { return count_; }
    int currentIndex() const { return current_; }
    // The indexes asked of the data source so far, in order.
    const std::vector<int>& fetchedIndexes() const { return fetched_; }

    // Views, for the person's side; each loads the view.
    std::shared_ptr<ui::ScrollView> scrollView();
    std::shared_ptr<ui::ImageView> pageImageView(int index);
    std::shared_ptr<ui::Label> counterLabel();
    std::shared_ptr<ui::Button> closeButton();

    static constexpr const char* closeAccessibilityLabel = "关闭";

    void loadView() override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

private:
    void showPage(int index);
    void fetch(int index);
    void updateCounter();

    int startIndex_;
    std::weak_ptr<GalleryItemsDataSource> items_;
    std::weak_ptr<GalleryDisplacedViewsDataSource> displaced_;
    Configuration configuration_;
    int count_ = 0;
    int current_ = 0;
    std::set<int> requested_;
    std::vector<int> fetched_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::vector<std::shared_ptr<ui::ImageView>> pages_;
    std::shared_ptr<ui::Label> counter_;
    std::shared_ptr<ui::Button> close_;
    std::shared_ptr<ui::ImageView> hiddenDisplacedView_;
};

}  // namespace kits
