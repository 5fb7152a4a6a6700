#pragma once

#include <memory>
#include <string>

#include "ui/views/CollectionView.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"

namespace QVSite {

// The room list's cards, with a picture and a hint in place of an empty list.
class LiveRoomCollectionView : public ui::CollectionView {
public:
    inline static const std::string placeholderText = "木有人在直播~下拉刷新试试";

    LiveRoomCollectionView(ui::Rect frame, ui::CollectionViewFlowLayout layout);
    static std::shared_ptr<LiveRoomCollectionView> create(ui::Rect frame, ui::CollectionViewFlowLayout layout);
    std::string className() const override { return "LiveRoomCollectionView"; }

    // The identifier the cards are registered under.
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    bool showPlaceholder() const { return showPlaceholder_; }
    // Shows or hides both placeholder views.
    void setShowPlaceholder(bool show);

    const std::shared_ptr<ui::ImageView>& imagePlaceholder();
    const std::shared_ptr<ui::Label>& textPlaceholder();

private:
    void setup();

    const std::string reuseIdentifier_ = "LiveListCell";
    bool showPlaceholder_ = true;
    std::shared_ptr<ui::ImageView> imagePlaceholder_;
    std::shared_ptr<ui::Label> textPlaceholder_;
};

}  // namespace QVSite
