#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/views/ConstraintMaker.h"

namespace ui {

class View;

// A set of constraints made for one view in one go; it can be replaced whole
// ("remade") or removed, leaving the view's other groups in place.
class ConstraintGroup {
public:
    using Block = std::function<void(ConstraintMaker&)>;

    ConstraintGroup(std::weak_ptr<View> view, std::vector<LayoutConstraint> constraints)
        : view_(std::move(view)), constraints_(std::move(constraints)) {}

    // Swaps this group's constraints for the ones `block` makes; answers this group.
    ConstraintGroup& replace(const Block& block);
    // Takes the group off its view.
    void remove();

    const std::vector<LayoutConstraint>& constraints() const { return constraints_; }
    std::shared_ptr<View> view() const { return view_.lock(); }

private:
    std::weak_ptr<View> view_;
    std::vector<LayoutConstraint> constraints_;
};

// Constraints are resolved into frames by the superview's layout pass
// (layoutIfNeeded), parents before children and referenced siblings first.
// Each axis of a view takes at most two independent values (an edge, the centre
// or the size); with one position and no size, the view's intrinsic size (or its
// current size) fills in. More values that disagree, or views referring to each
// other in a circle, throw std::logic_error in debug builds and are skipped otherwise.
class Constraints {
public:
    static std::shared_ptr<ConstraintGroup> make(const std::shared_ptr<View>& view,
                                                 const ConstraintGroup::Block& block);
    // Drops every group of the view, then makes one from `block`.
    static std::shared_ptr<ConstraintGroup> remake(const std::shared_ptr<View>& view,
                                                   const ConstraintGroup::Block& block);
    static void removeAll(const std::shared_ptr<View>& view);

    // Sets the frames of `superview`'s constrained subviews.
    static void resolve(View& superview);
};

}  // namespace ui
