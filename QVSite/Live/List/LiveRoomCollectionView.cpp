/*
 * Sets up a room list with a picture and a line of text to show in place of rooms. The constructor
 * registers the cell factory, and setup, run by create, adds and constrains the two placeholders.
 * Their visibility follows showPlaceholder_, which setShowPlaceholder changes without looking at
 * the list's contents, so the caller decides when the list counts as empty.
 */
#include "QVSite/Live/List/LiveRoomCollectionView.h"

#include "QVSite/Chrome/ColorExtensions.h"
#include "QVSite/Live/List/LiveRoomListCell.h"
#include "ui/views/Constraints.h"
#include "ui/text/Font.h"
#include "ui/graphics/Image.h"

namespace QVSite {

LiveRoomCollectionView::LiveRoomCollectionView(ui::Rect frame, ui::CollectionViewFlowLayout layout)
    : ui::CollectionView(frame, layout) {
    // The factory captures nothing from the view, so it can be registered here, before a
    // shared_ptr owns the view. Cells start with an empty frame.
    registerClass(reuseIdentifier_, [](const std::string& identifier) -> std::shared_ptr<ui::CollectionViewCell> {
        return LiveRoomListCell::create({}, identifier);
    });
    setBackgroundColor(initWithHex(0xEFEFF4));
    setShowsVerticalScrollIndicator(false);
}

std::shared_ptr<LiveRoomCollectionView> LiveRoomCollectionView::create(ui::Rect frame,
                                                                       ui::CollectionViewFlowLayout layout) {
    auto view = std::make_shared<LiveRoomCollectionView>(frame, layout);
    view->setup();
    return view;
}

// The placeholders need the view to be owned before they can refer to it.
void LiveRoomCollectionView::setup() {
    // Both are added before they are constrained, since the constraints refer to the superview.
    addSubview(imagePlaceholder());
    addSubview(textPlaceholder());
    ui::Constraints::make(imagePlaceholder(), [](ui::ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.top().equalTo(100);
        make.width().equalTo(220);
    });
    auto image = imagePlaceholder();
    ui::Constraints::make(image, [image](ui::ConstraintMaker& make) {
        // Ties the height to the picture's own width: 220 * 412 / 554 is about 163.6 points. The
        // text, 15 points below, then starts at about 278.6. Changing the width above rescales the
        // height and moves the text along.
        make.height().equalTo(image, ui::LayoutAttribute::Width).multipliedBy(412.0 / 554);
    });
    ui::Constraints::make(textPlaceholder(), [image](ui::ConstraintMaker& make) {
        make.centerX().equalToSuperview();
        make.top().equalTo(image, ui::LayoutAttribute::Bottom).offset(15);
    });
    setNeedsLayout();
}

const std::shared_ptr<ui::ImageView>& LiveRoomCollectionView::imagePlaceholder() {
    if (!imagePlaceholder_) {
        imagePlaceholder_ = ui::ImageView::create();
        imagePlaceholder_->setImage(ui::Image::named("img_none"));
        // Takes its first state from the flag, so a placeholder built at any time agrees with the
        // last setShowPlaceholder; textPlaceholder does the same.
        imagePlaceholder_->setHidden(!showPlaceholder_);
    }
    return imagePlaceholder_;
}

const std::shared_ptr<ui::Label>& LiveRoomCollectionView::textPlaceholder() {
    if (!textPlaceholder_) {
        textPlaceholder_ = ui::Label::create();
        textPlaceholder_->setText(placeholderText);
        textPlaceholder_->setTextColor(initWithHex(0x999999));
        textPlaceholder_->setFont(ui::Font::system(15));
        textPlaceholder_->setHidden(!showPlaceholder_);
    }
    return textPlaceholder_;
}

void LiveRoomCollectionView::setShowPlaceholder(bool show) {
    // The flag is stored before the accessors run, because they read it if they have to build a
    // placeholder.
    showPlaceholder_ = show;
    imagePlaceholder()->setHidden(!show);
    textPlaceholder()->setHidden(!show);
}

}  // namespace QVSite
