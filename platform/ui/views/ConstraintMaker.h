#pragma once

#include <deque>
#include <memory>
#include <vector>

namespace ui {

class View;

enum class LayoutAttribute { Left, Right, Top, Bottom, CenterX, CenterY, Width, Height };

// One equality: view.attribute = multiplier * reference + constant, where the
// reference is the superview's, another view's (a sibling, or the view itself for
// "height = width") or nothing (a fixed width or height).
struct LayoutConstraint {
    enum class Reference { Constant, Superview, View };
    LayoutAttribute attribute = LayoutAttribute::Left;
    Reference reference = Reference::Constant;
    std::weak_ptr<View> other;
    LayoutAttribute otherAttribute = LayoutAttribute::Left;
    double multiplier = 1;
    double constant = 0;
};

// Collects the constraints of one group, e.g.
//   make.bottom().equalToSuperview(LayoutAttribute::CenterY);
//   make.centerX().equalToSuperview();
//   make.size(100, 139);
//   make.top().equalTo(label, LayoutAttribute::Bottom).offset(20);
//   make.height().equalTo(view, LayoutAttribute::Width).multipliedBy(412.0 / 554);
class ConstraintMaker {
public:
    class Builder {
    public:
        // A fixed value (width and height), or the offset from the superview's same edge for the others.
        Builder& equalTo(double constant);
        Builder& equalToSuperview();
        Builder& equalToSuperview(LayoutAttribute attribute);
        Builder& equalTo(const std::shared_ptr<View>& view);
        Builder& equalTo(const std::shared_ptr<View>& view, LayoutAttribute attribute);
        Builder& offset(double amount);
        // Moves edges inwards: left and top by +amount, right and bottom by -amount.
        Builder& inset(double amount);
        Builder& multipliedBy(double factor);

    private:
        friend class ConstraintMaker;
        Builder(ConstraintMaker& maker, std::vector<std::size_t> indices)
            : maker_(maker), indices_(std::move(indices)) {}
        template <class F>
        Builder& each(F&& f);
        ConstraintMaker& maker_;
        std::vector<std::size_t> indices_;
    };

    Builder& left() { return add({LayoutAttribute::Left}); }
    Builder& right() { return add({LayoutAttribute::Right}); }
    Builder& top() { return add({LayoutAttribute::Top}); }
    Builder& bottom() { return add({LayoutAttribute::Bottom}); }
    Builder& centerX() { return add({LayoutAttribute::CenterX}); }
    Builder& centerY() { return add({LayoutAttribute::CenterY}); }
    Builder& width() { return add({LayoutAttribute::Width}); }
    Builder& height() { return add({LayoutAttribute::Height}); }
    Builder& edges() {
        return add({LayoutAttribute::Left, LayoutAttribute::Right, LayoutAttribute::Top, LayoutAttribute::Bottom});
    }
    Builder& center() { return add({LayoutAttribute::CenterX, LayoutAttribute::CenterY}); }
    // Fixed width and height.
    void size(double width, double height);

    std::vector<LayoutConstraint> constraints() const { return {constraints_.begin(), constraints_.end()}; }

private:
    Builder& add(std::vector<LayoutAttribute> attributes);
    std::deque<LayoutConstraint> constraints_;
    std::deque<Builder> builders_;
};

}  // namespace ui
