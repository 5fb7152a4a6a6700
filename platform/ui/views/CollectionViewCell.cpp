/*
 * Builds a cell around a content view that starts at the cell's bounds and resizes with them.
 */
#include "ui/views/CollectionViewCell.h"

namespace ui {

CollectionViewCell::CollectionViewCell(Rect frame, std::string reuseIdentifier)
    : View(frame), reuseIdentifier_(std::move(reuseIdentifier)) {
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(contentView_);
}

}  // namespace ui
