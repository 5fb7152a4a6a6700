#pragma once

#include <memory>
#include <string>

#include "ui/views/View.h"

namespace ui {

// One item of a collection view; custom cells put subviews in contentView (or on
// the cell itself).
class CollectionViewCell : public View {
public:
    explicit CollectionViewCell(Rect frame = {}, std::string reuseIdentifier = {});
    std::string className() const override { return "CollectionViewCell"; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    // Called when the collection hands this cell out again.
    virtual void prepareForReuse() { selected_ = highlighted_ = false; }

    void layoutSubviews() override { contentView_->setFrame(bounds()); }

private:
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace ui
