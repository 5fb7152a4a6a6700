/*
 * Records layout equalities through chained calls. Starting an attribute appends one or more
 * constraints and returns a builder that remembers their indices; the calls chained on it then
 * edit those constraints in place. Nothing is solved here.
 */
#include "ui/views/ConstraintMaker.h"

namespace ui {

template <class F>
ConstraintMaker::Builder& ConstraintMaker::Builder::each(F&& f) {
    // One builder may cover several constraints, as for edges or center, so every edit is applied
    // to all of them.
    for (auto i : indices_) f(maker_.constraints_[i]);
    return *this;
}

ConstraintMaker::Builder& ConstraintMaker::Builder::equalTo(double constant) {
    return each([&](LayoutConstraint& c) {
        bool isSize = c.attribute == LayoutAttribute::Width || c.attribute == LayoutAttribute::Height;
        c.reference = isSize ? LayoutConstraint::Reference::Constant : LayoutConstraint::Reference::Superview;
        c.otherAttribute = c.attribute;
        // This overwrites the constant, so an offset has to come afterwards: equalTo(20).offset(5)
        // gives 25, while offset(5).equalTo(20) gives 20.
        c.constant = constant;
    });
}

ConstraintMaker::Builder& ConstraintMaker::Builder::equalToSuperview() {
    return each([](LayoutConstraint& c) {
        c.reference = LayoutConstraint::Reference::Superview;
        c.otherAttribute = c.attribute;
    });
}

ConstraintMaker::Builder& ConstraintMaker::Builder::equalToSuperview(LayoutAttribute attribute) {
    return each([&](LayoutConstraint& c) {
        c.reference = LayoutConstraint::Reference::Superview;
        c.otherAttribute = attribute;
    });
}

ConstraintMaker::Builder& ConstraintMaker::Builder::equalTo(const std::shared_ptr<View>& view) {
    return each([&](LayoutConstraint& c) {
        c.reference = LayoutConstraint::Reference::View;
        c.other = view;
        c.otherAttribute = c.attribute;
    });
}

ConstraintMaker::Builder& ConstraintMaker::Builder::equalTo(const std::shared_ptr<View>& view,
                                                            LayoutAttribute attribute) {
    return each([&](LayoutConstraint& c) {
        c.reference = LayoutConstraint::Reference::View;
        c.other = view;
        c.otherAttribute = attribute;
    });
}

ConstraintMaker::Builder& ConstraintMaker::Builder::offset(double amount) {
    // Offsets add up over repeated calls, whereas multipliedBy keeps just the last factor.
    return each([&](LayoutConstraint& c) { c.constant += amount; });
}

ConstraintMaker::Builder& ConstraintMaker::Builder::inset(double amount) {
    return each([&](LayoutConstraint& c) {
        // In a superview 300 wide, edges().inset(10) puts left at 10 and right at 290. Centres and
        // sizes are not trailing, so they grow by the amount.
        bool trailing = c.attribute == LayoutAttribute::Right || c.attribute == LayoutAttribute::Bottom;
        c.constant += trailing ? -amount : amount;
    });
}

ConstraintMaker::Builder& ConstraintMaker::Builder::multipliedBy(double factor) {
    return each([&](LayoutConstraint& c) { c.multiplier = factor; });
}

ConstraintMaker::Builder& ConstraintMaker::add(std::vector<LayoutAttribute> attributes) {
    std::vector<std::size_t> indices;
    for (auto a : attributes) {
        LayoutConstraint c;
        c.attribute = a;
        c.otherAttribute = a;
        // An attribute with nothing chained to it equals the superview's same attribute, so
        // left().offset(10) alone is already a complete constraint.
        c.reference = LayoutConstraint::Reference::Superview;
        indices.push_back(constraints_.size());
        constraints_.push_back(c);
    }
    // The deque keeps earlier builders in place when more are appended, so references already
    // returned stay valid.
    builders_.push_back(Builder(*this, std::move(indices)));
    return builders_.back();
}

void ConstraintMaker::size(double width, double height) {
    this->width().equalTo(width);
    this->height().equalTo(height);
}

}  // namespace ui
