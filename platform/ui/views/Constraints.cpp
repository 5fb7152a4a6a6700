/*
 * Solves the constraints of a superview's subviews into frames, and manages the constraint groups
 * attached to views. Changing a group only marks the superview as needing layout; frames move
 * later, when resolve runs for that superview. A pass visits each subview once, placing the
 * siblings it refers to first, then solves its two axes separately and sets the frame in one step.
 * The axis solved second can read the result of the first.
 */
#include "ui/views/Constraints.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "ui/views/View.h"

namespace ui {

namespace {

// With NDEBUG defined this does nothing, so code after a call must still be able to carry on with
// some result.
[[maybe_unused]] void layoutMistake(const std::string& what) {
#ifndef NDEBUG
    throw std::logic_error("layout: " + what);
#else
    (void)what;
#endif
}

bool isHorizontal(LayoutAttribute a) {
    return a == LayoutAttribute::Left || a == LayoutAttribute::Right || a == LayoutAttribute::CenterX ||
           a == LayoutAttribute::Width;
}

double attributeOf(const Rect& r, LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left:
            return r.minX();
        case LayoutAttribute::Right:
            return r.maxX();
        case LayoutAttribute::Top:
            return r.minY();
        case LayoutAttribute::Bottom:
            return r.maxY();
        case LayoutAttribute::CenterX:
            return r.midX();
        case LayoutAttribute::CenterY:
            return r.midY();
        case LayoutAttribute::Width:
            return r.width();
        case LayoutAttribute::Height:
            return r.height();
    }
    return 0;
}

// One layout pass over the subviews of one superview.
class Resolver {
public:
    // The marks are keyed by raw view pointers and last for one pass, so a Resolver is not meant
    // to be kept.
    explicit Resolver(View& superview) : superview_(superview) {}

    void run() {
        for (auto& v : superview_.subviews()) resolve(v.get());
    }

private:
    enum class Mark { Visiting, Done };

    void resolve(View* view) {
        auto mark = marks_.find(view);
        if (mark != marks_.end()) {
            // If A refers to B and B to A, resolving A reaches B, which finds A still Visiting.
            // When this does not throw, B is solved against the frame A had before the pass.
            if (mark->second == Mark::Visiting) layoutMistake("views constrained to each other in a circle");
            return;
        }
        // Constraints from all groups are solved together, so one group may fix the left edge and
        // another the width.
        std::vector<LayoutConstraint> all;
        for (auto& g : view->constraintGroups()) {
            all.insert(all.end(), g->constraints().begin(), g->constraints().end());
        }
        // A view without constraints keeps the frame it has.
        if (all.empty()) {
            marks_[view] = Mark::Done;
            return;
        }
        marks_[view] = Mark::Visiting;
        // Siblings this view refers to are placed first.
        for (auto& c : all) {
            if (c.reference != LayoutConstraint::Reference::View) continue;
            auto other = c.other.lock();
            // The view itself is skipped, or a rule such as height = width would be taken for a
            // circle. Views under another superview are not placed by this pass; their current
            // frames are used.
            if (other && other.get() != view && other->superview().get() == &superview_) resolve(other.get());
        }

        // Horizontal normally goes first, which suits a height derived from the view's own width.
        // A width derived from its own height needs the vertical axis solved before it.
        bool horizontalNeedsVertical = std::any_of(all.begin(), all.end(), [&](const LayoutConstraint& c) {
            return isHorizontal(c.attribute) && selfReference(view, c) && !isHorizontal(c.otherAttribute);
        });
        // Both axes work on this copy, through which the second one sees the size just found by
        // the first.
        Rect frame = view->frame();
        if (horizontalNeedsVertical) {
            solveAxis(view, all, false, frame);
            solveAxis(view, all, true, frame);
        } else {
            solveAxis(view, all, true, frame);
            solveAxis(view, all, false, frame);
        }
        view->setFrame(frame);
        marks_[view] = Mark::Done;
    }

    static bool selfReference(View* view, const LayoutConstraint& c) {
        return c.reference == LayoutConstraint::Reference::View && c.other.lock().get() == view;
    }

    std::optional<double> reference(View* view, const LayoutConstraint& c, const Rect& selfFrame) {
        switch (c.reference) {
            case LayoutConstraint::Reference::Constant:
                return 0.0;
            case LayoutConstraint::Reference::Superview:
                // Uses the bounds size at a zero origin, so a shifted bounds origin does not move
                // the edges.
                return attributeOf({0, 0, superview_.bounds().width(), superview_.bounds().height()}, c.otherAttribute);
            case LayoutConstraint::Reference::View: {
                auto other = c.other.lock();
                if (!other) return std::nullopt;  // the view it followed is gone
                if (other.get() == view) return attributeOf(selfFrame, c.otherAttribute);
                Rect r = other->frame();
                // A view elsewhere in the tree has its frame in its own superview's coordinates,
                // so it is converted to this superview's before being compared.
                if (auto sup = other->superview(); sup && sup.get() != &superview_) {
                    r = sup->convertRectTo(r, &superview_);
                }
                return attributeOf(r, c.otherAttribute);
            }
        }
        return std::nullopt;
    }

    // Solves one axis from at most one value per attribute: first the size, then the origin,
    // leaving the other axis of the frame untouched.
    void solveAxis(View* view, const std::vector<LayoutConstraint>& all, bool horizontal, Rect& frame) {
        LayoutAttribute lead = horizontal ? LayoutAttribute::Left : LayoutAttribute::Top;
        LayoutAttribute trail = horizontal ? LayoutAttribute::Right : LayoutAttribute::Bottom;
        LayoutAttribute mid = horizontal ? LayoutAttribute::CenterX : LayoutAttribute::CenterY;
        LayoutAttribute len = horizontal ? LayoutAttribute::Width : LayoutAttribute::Height;

        std::map<LayoutAttribute, double> values;
        for (auto& c : all) {
            if (isHorizontal(c.attribute) != horizontal) continue;
            auto ref = reference(view, c, frame);
            // A constraint whose view is gone is dropped, and the axis is solved from what
            // remains.
            if (!ref) continue;
            double value = c.multiplier * *ref + c.constant;
            auto [it, inserted] = values.emplace(c.attribute, value);
            // Repeating an attribute is accepted as long as the values match within 1e-6.
            if (!inserted && std::abs(it->second - value) > 1e-6) {
                layoutMistake("two different values for one attribute of " + view->className());
                it->second = value;  // the later one wins when mistakes do not throw
            }
        }
        // An axis without constraints keeps its current position and size.
        if (values.empty()) return;

        auto get = [&](LayoutAttribute a) -> std::optional<double> {
            auto it = values.find(a);
            return it == values.end() ? std::nullopt : std::optional<double>(it->second);
        };
        auto minV = get(lead), maxV = get(trail), midV = get(mid), sizeV = get(len);

        double size;
        // An explicit size comes first, then any two positions. Left 20 with centre 50 gives 2 *
        // (50 - 20) = 60.
        if (sizeV) {
            size = *sizeV;
        } else if (minV && maxV) {
            size = *maxV - *minV;
        } else if (minV && midV) {
            size = 2 * (*midV - *minV);
        } else if (maxV && midV) {
            size = 2 * (*maxV - *midV);
        } else {
            Size intrinsic = view->intrinsicContentSize();
            double natural = horizontal ? intrinsic.width : intrinsic.height;
            // A negative intrinsic size means the view has none, so the current size is kept.
            size = natural >= 0 ? natural : (horizontal ? frame.width() : frame.height());
        }
        double origin;
        // The leading edge is preferred, then the trailing edge, then the centre: right 290 with
        // size 100 gives 190. With a size alone the view stays where it is.
        if (minV) {
            origin = *minV;
        } else if (maxV) {
            origin = *maxV - size;
        } else if (midV) {
            origin = *midV - size / 2;
        } else {
            origin = horizontal ? frame.x() : frame.y();
        }
        // Two values fix an axis, so a third can only confirm them. Left 10, right 110 and width
        // 100 agree; with width 90 the right edge comes out at 100, which is a conflict. If that
        // does not throw, the left edge and the width hold.
        if (values.size() > 2) {
            bool agree =
                (!minV || std::abs(*minV - origin) < 1e-6) && (!maxV || std::abs(*maxV - (origin + size)) < 1e-6) &&
                (!midV || std::abs(*midV - (origin + size / 2)) < 1e-6) && (!sizeV || std::abs(*sizeV - size) < 1e-6);
            if (!agree) layoutMistake("conflicting constraints on " + view->className());
        }
        if (horizontal) {
            frame.origin.x = origin;
            // Crossed edges, such as left 200 and right 150, give a width of 0 rather than -50.
            frame.size.width = std::max(0.0, size);
        } else {
            frame.origin.y = origin;
            frame.size.height = std::max(0.0, size);
        }
    }

    View& superview_;
    std::map<View*, Mark> marks_;
};

}  // namespace

ConstraintGroup& ConstraintGroup::replace(const Block& block) {
    ConstraintMaker maker;
    if (block) block(maker);
    // The group stays attached to its view, so the next pass picks up the new constraints. An
    // empty block leaves the group without any.
    constraints_ = maker.constraints();
    if (auto v = view_.lock()) {
        if (auto sup = v->superview()) sup->setNeedsLayout();
    }
    return *this;
}

void ConstraintGroup::remove() {
    auto v = view_.lock();
    if (!v) return;
    auto& groups = v->constraintGroups_;
    // The view's list may hold the last reference to this group, so nothing after the erase
    // touches a member.
    groups.erase(std::remove_if(groups.begin(), groups.end(), [this](const auto& g) { return g.get() == this; }),
                 groups.end());
    if (auto sup = v->superview()) sup->setNeedsLayout();
}

std::shared_ptr<ConstraintGroup> Constraints::make(const std::shared_ptr<View>& view,
                                                   const ConstraintGroup::Block& block) {
    if (!view) return nullptr;
    ConstraintMaker maker;
    if (block) block(maker);
    // The view owns the group while the group refers back weakly, so the two do not keep each
    // other alive.
    auto group = std::make_shared<ConstraintGroup>(view, maker.constraints());
    view->constraintGroups_.push_back(group);
    if (auto sup = view->superview()) sup->setNeedsLayout();
    return group;
}

std::shared_ptr<ConstraintGroup> Constraints::remake(const std::shared_ptr<View>& view,
                                                     const ConstraintGroup::Block& block) {
    // Groups handed out earlier are detached by this; calling replace on one no longer affects the
    // view's layout.
    removeAll(view);
    return make(view, block);
}

void Constraints::removeAll(const std::shared_ptr<View>& view) {
    if (!view) return;
    view->constraintGroups_.clear();
    if (auto sup = view->superview()) sup->setNeedsLayout();
}

void Constraints::resolve(View& superview) { Resolver(superview).run(); }

}  // namespace ui
