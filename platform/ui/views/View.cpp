/*
 * Implements the tree of rectangles the interface is built from: geometry, ordering, layout, touch
 * lookup, keyboard focus and drawing. Bounds, centre and transform are stored, and frames are
 * worked out from them. A change of bounds size autoresizes subviews at once but only marks the
 * view for layout, which waits for layoutIfNeeded. The subview list is drawn from first to last
 * and searched for touches from last to first, with stay-on-top views kept as a block at its end.
 */
#include "ui/views/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dispatch/MainQueue.h"
#include "ui/views/Constraints.h"
#include "ui/controls/GestureRecognizer.h"
#include "ui/controls/Keyboard.h"
#include "ui/graphics/Painter.h"

namespace ui {

namespace {

// The slot is weak, so a focused view that is destroyed simply stops being the first responder.
std::weak_ptr<View>& firstResponderSlot() {
    static std::weak_ptr<View> slot;
    return slot;
}

// The inverse of the linear part of a transform; identity when it cannot be inverted.
AffineTransform inverseLinear(const AffineTransform& t) {
    double det = t.a * t.d - t.b * t.c;
    if (std::abs(det) < 1e-12) return {};
    return {t.d / det, -t.b / det, -t.c / det, t.a / det, 0, 0};
}

Rect boundingBox(const Point* corners, int count) {
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Rounding noise from sines and cosines (a quarter turn gives 6e-17, not 0) would
// otherwise show in frames.
double clean(double v) {
    double r = std::round(v);
    return std::abs(v - r) < 1e-9 ? r + 0.0 : v;
}

Rect cleanRect(const Rect& r) { return {clean(r.x()), clean(r.y()), clean(r.width()), clean(r.height())}; }

// Trailing zeros are cut, so 12.50 gives 12.5 and 100.00 gives 100, as the point stops the
// cutting. A value of -0.001 comes down to -0, which becomes 0.
std::string formatNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

}  // namespace

std::string describeRect(const Rect& r) {
    return "(" + formatNumber(r.x()) + ", " + formatNumber(r.y()) + ", " + formatNumber(r.width()) + ", " +
           formatNumber(r.height()) + ")";
}

// Sets the fields directly, so no size-change hook runs during construction. A frame of (10, 20,
// 100, 40) gives bounds (0, 0, 100, 40) and centre (60, 40).
View::View(Rect frame) {
    bounds_ = {0, 0, frame.width(), frame.height()};
    center_ = frame.center();
}

// Subviews and recognizers can outlive this view when others hold them, so their links back are
// cut here; superview_ is a raw pointer and would dangle.
View::~View() {
    for (auto& g : gestureRecognizers_) g->view_.reset();
    for (auto& s : subviews_) s->superview_ = nullptr;
}

// --- Geometry -----------------------------------------------------------------

Rect View::frame() const {
    if (transform_.isIdentity()) {
        return {center_.x - bounds_.width() / 2, center_.y - bounds_.height() / 2, bounds_.width(), bounds_.height()};
    }
    double w = bounds_.width() / 2, h = bounds_.height() / 2;
    Point corners[4] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    for (auto& c : corners) {
        Point p = transform_.apply(c);
        c = {p.x + center_.x, p.y + center_.y};
    }
    return cleanRect(boundingBox(corners, 4));
}

void View::setFrame(const Rect& frame) {
    Size size = frame.size;
    if (!transform_.isIdentity()) {
        // The bounding box of a w x h box is (|a| w + |c| h) x (|b| w + |d| h); solve for w and h.
        double a = std::abs(transform_.a), b = std::abs(transform_.b), c = std::abs(transform_.c),
               d = std::abs(transform_.d);
        // A quarter turn has a = d = 0 and b = c = 1, so det is -1 and a 100 x 40 frame gives w =
        // 40 and h = 100. At 45 degrees all four are equal, det is 0 and the frame's size is kept.
        double det = a * d - c * b;
        if (std::abs(det) > 1e-9) {
            double w = (frame.width() * d - c * frame.height()) / det;
            double h = (a * frame.height() - b * frame.width()) / det;
            // A negative side means that no box fits: at 30 degrees a 100 x 10 frame solves to
            // about 163 x -83, so the frame's size is used. The tolerance admits rounding noise,
            // which is clamped to 0.
            if (w >= -1e-9 && h >= -1e-9) size = {clean(std::max(0.0, w)), clean(std::max(0.0, h))};
        }
    }
    // The centre moves first because setBounds may call hooks, which then see the final frame.
    center_ = frame.center();
    setBounds({bounds_.origin, size});
}

void View::setBounds(const Rect& bounds) {
    Size oldSize = bounds_.size;
    bounds_ = bounds;
    if (oldSize != bounds.size) boundsSizeDidChange(oldSize);
}

void View::boundsSizeDidChange(Size oldSize) {
    setNeedsLayout();
    if (autoresizesSubviews_) {
        // Runs at once rather than in the layout pass, and carries on down the tree, since a
        // subview whose size changes comes through here by its own setFrame.
        for (auto& s : subviews_) s->autoresize(oldSize, bounds_.size);
    }
    if (auto sup = superview()) sup->subviewSizeDidChange(*this);
}

void View::subviewSizeDidChange(View& subview) {
    if (!constraintGroups_.empty() || !subview.constraintGroups_.empty()) setNeedsLayout();
}

void View::autoresize(Size oldSuper, Size newSuper) {
    if (autoresizingMask_ == AutoresizingNone) return;
    Rect f = frame();
    // Spreads the change of the superview's size over the flexible parts of one axis,
    // in proportion to their current lengths (evenly when they are all zero).
    auto axis = [](double delta, double lead, double size, double trail, bool flexLead, bool flexSize, bool flexTrail,
                   double& newLead, double& newSize) {
        newLead = lead;
        newSize = size;
        int count = flexLead + flexSize + flexTrail;
        if (count == 0 || delta == 0) return;
        double total = (flexLead ? lead : 0) + (flexSize ? size : 0) + (flexTrail ? trail : 0);
        auto share = [&](bool flex, double part) {
            if (!flex) return 0.0;
            return total > 0 ? delta * part / total : delta / count;
        };
        // The trailing margin gets whatever is left. Say the superview grows from 100 to 160
        // around a left margin of 10, a width of 60 and a right margin of 30, the last two
        // flexible: total is 90, the width gains 60 * 60 / 90 = 40 and becomes 100, and the right
        // margin ends at 50.
        newLead = lead + share(flexLead, lead);
        newSize = size + share(flexSize, size);
    };
    auto m = autoresizingMask_;
    double x, w, y, h;
    axis(newSuper.width - oldSuper.width, f.x(), f.width(), oldSuper.width - f.maxX(),
         m & AutoresizingFlexibleLeftMargin, m & AutoresizingFlexibleWidth, m & AutoresizingFlexibleRightMargin, x, w);
    axis(newSuper.height - oldSuper.height, f.y(), f.height(), oldSuper.height - f.maxY(),
         m & AutoresizingFlexibleTopMargin, m & AutoresizingFlexibleHeight, m & AutoresizingFlexibleBottomMargin, y, h);
    // A superview that shrinks past the fixed parts would otherwise give a negative size.
    setFrame({x, y, std::max(0.0, w), std::max(0.0, h)});
}

// Points are taken relative to the middle of the bounds, so a shifted bounds origin moves the
// content. With bounds (0, 0, 100, 40) and centre (60, 40), point (0, 0) becomes (-50, -20) and
// then (10, 20).
Point View::toSuperview(Point p) const {
    Point local{p.x - bounds_.midX(), p.y - bounds_.midY()};
    Point t = transform_.apply(local);
    return {clean(t.x + center_.x), clean(t.y + center_.y)};
}

Point View::fromSuperview(Point p) const {
    Point rel{p.x - center_.x, p.y - center_.y};
    Point t = inverseLinear(transform_).apply(rel);
    return {clean(t.x + bounds_.midX()), clean(t.y + bounds_.midY())};
}

Point View::convertPointTo(Point point, const View* other) const {
    // Up to the root, then down to `other`; trees without a common root meet in
    // their roots' coordinates, as windows share the screen's.
    const View* v = this;
    Point p = point;
    while (View* s = v->superview_) {
        p = v->toSuperview(p);
        v = s;
    }
    if (!other) return p;
    return other->convertPointFrom(p, nullptr);
}

Point View::convertPointFrom(Point point, const View* other) const {
    Point p = other ? other->convertPointTo(point, nullptr) : point;
    // The chain holds at least this view, so skipping its last entry, the root, is valid; for a
    // root no step is left and the point comes back unchanged.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) chain.push_back(v);
    // chain: this ... root. Walk down from just below the root.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

Rect View::convertRectTo(const Rect& rect, const View* other) const {
    // All four corners are needed because a rotation between the views tilts the rectangle; the
    // answer is the box around it and can be larger than the original.
    Point corners[4] = {
        convertPointTo({rect.minX(), rect.minY()}, other), convertPointTo({rect.maxX(), rect.minY()}, other),
        convertPointTo({rect.maxX(), rect.maxY()}, other), convertPointTo({rect.minX(), rect.maxY()}, other)};
    return cleanRect(boundingBox(corners, 4));
}

Rect View::convertRectFrom(const Rect& rect, const View* other) const {
    Point corners[4] = {
        convertPointFrom({rect.minX(), rect.minY()}, other), convertPointFrom({rect.maxX(), rect.minY()}, other),
        convertPointFrom({rect.maxX(), rect.maxY()}, other), convertPointFrom({rect.minX(), rect.maxY()}, other)};
    return cleanRect(boundingBox(corners, 4));
}

// --- Hierarchy ----------------------------------------------------------------

void View::detachFromSuperview() {
    View* sup = superview_;
    if (!sup) return;
    auto& list = sup->subviews_;
    auto it = std::find_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; });
    // Erasing may drop the last reference to this view while superview_ is still to be written, so
    // callers hold a shared_ptr across this call.
    if (it != list.end()) list.erase(it);
    superview_ = nullptr;
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    // Refusing the view itself and its ancestors keeps the tree free of cycles, without which the
    // walks up superview_ would not end.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    auto keep = view;  // it may be held only by its old superview
    bool moved = view->superview_ != this;
    view->detachFromSuperview();
    // Counted after detaching: both index and firstOnTop refer to the list without the view.
    const std::size_t firstOnTop = firstSubviewOnTop();
    index = std::min(index, subviews_.size());
    // Keeps the on-top block last. With [A, B, overlay], a plain view sent to index 3 lands at 2,
    // below the overlay, and an on-top view sent to 0 also lands at 2.
    index = view->staysOnTop_ ? std::max(index, firstOnTop) : std::min(index, firstOnTop);
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    if (!view->constraintGroups_.empty()) setNeedsLayout();
    if (moved) view->didMoveToSuperview();
}

void View::addSubview(std::shared_ptr<View> view) {
    std::size_t end = subviews_.size();
    if (view && view->superview_ == this) --end;  // moving to the top of the same list
    insertSubview(std::move(view), end);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling) {
    if (!view || view == sibling) return;
    auto keep = view;
    // The view leaves first so that the sibling's position is read from the shortened list: in [A,
    // B, C], putting A above B finds B at 0 and inserts at 1, giving [B, A, C].
    if (view->superview_ == this) view->detachFromSuperview();
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (!sibling || it == subviews_.end()) return insertSubview(view, subviews_.size());
    insertSubview(view, static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling) {
    if (!view || view == sibling) return;
    auto keep = view;
    if (view->superview_ == this) view->detachFromSuperview();
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (!sibling || it == subviews_.end()) return insertSubview(view, subviews_.size());
    insertSubview(view, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::removeFromSuperview() {
    if (!superview_) return;
    auto keep = weak_from_this().lock();  // the superview may hold the last reference
    endEditing(true);                     // a first responder leaving the tree gives up the keyboard
    detachFromSuperview();
    didMoveToSuperview();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    auto front =
        view->staysOnTop_ ? subviews_.end() : subviews_.begin() + static_cast<std::ptrdiff_t>(firstSubviewOnTop());
    // Moves one view and keeps the order of the rest: bringing A forward in [A, B, C, overlay]
    // gives [B, C, A, overlay].
    std::rotate(it, it + 1, front);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    auto back =
        view->staysOnTop_ ? subviews_.begin() + static_cast<std::ptrdiff_t>(firstSubviewOnTop()) : subviews_.begin();
    std::rotate(back, it, it + 1);
}

void View::setStaysOnTop(bool on) {
    if (on == staysOnTop_) return;
    // The flag must change before the re-insertion, which reads it to choose the block. Switching
    // it on for A in [A, B, overlay] asks for index 0 and gets 1, giving [B, A, overlay].
    staysOnTop_ = on;
    if (!superview_) return;
    auto& siblings = superview_->subviews_;
    auto at = std::find_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; });
    superview_->insertSubview(shared_from_this(), static_cast<std::size_t>(at - siblings.begin()));
}

// Answers the size of the list when no view stays on top, so plain views may then go anywhere up
// to the end.
std::size_t View::firstSubviewOnTop() const {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [](const auto& v) { return v->staysOnTop_; });
    return static_cast<std::size_t>(it - subviews_.begin());
}

bool View::isDescendantOf(const View* view) const {
    if (!view) return false;
    for (const View* v = this; v; v = v->superview_) {
        if (v == view) return true;
    }
    return false;
}

std::shared_ptr<View> View::viewWithTag(long tag) {
    if (tag_ == tag) return shared_from_this();
    for (auto& s : subviews_) {
        if (auto found = s->viewWithTag(tag)) return found;
    }
    return nullptr;
}

std::shared_ptr<View> View::rootView() {
    auto v = shared_from_this();
    while (auto s = v->superview()) v = s;
    return v;
}

std::shared_ptr<View> View::windowView() {
    for (auto v = shared_from_this(); v; v = v->superview()) {
        if (v->isWindow()) return v;
    }
    return nullptr;
}

// --- Appearance ---------------------------------------------------------------

void View::setAlpha(double alpha) { alpha_ = std::clamp(alpha, 0.0, 1.0); }

Color View::tintColor() const {
    for (const View* v = this; v; v = v->superview_) {
        if (v->tintColor_) return *v->tintColor_;
    }
    return Color(0, 122.0 / 255, 1, 1);
}

// --- Layout -------------------------------------------------------------------

void View::layoutIfNeeded() {
    // Layout code may drop the last outside reference to this view.
    auto keep = weak_from_this().lock();
    if (needsLayout_) {
        // Cleared before the work, so a setNeedsLayout made during it survives for the next pass.
        needsLayout_ = false;
        Constraints::resolve(*this);
        layoutSubviews();
    }
    // Copy: a layout may add or remove subviews.
    auto children = subviews_;
    // Subviews are visited even when this view was not marked, since a mark does not travel up the
    // tree.
    for (auto& s : children) s->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const { return bounds_.size; }

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame({f.origin, s});
}

// --- Touches ------------------------------------------------------------------

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    if (auto old = recognizer->view(); old && old.get() != this) old->removeGestureRecognizer(recognizer);
    if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) != gestureRecognizers_.end())
        return;
    // Weak, because the view already owns the recognizer; a strong link would make a cycle that
    // frees neither.
    recognizer->view_ = weak_from_this();
    gestureRecognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (it == gestureRecognizers_.end()) return;
    (*it)->view_.reset();
    gestureRecognizers_.erase(it);
}

bool View::pointInside(Point point) const { return bounds_.contains(point); }

std::shared_ptr<View> View::hitTest(Point point) {
    if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
    if (!pointInside(point)) return nullptr;
    // A subview that declines lets the search go on to the sibling behind it, and at last to this
    // view. Parts of a subview outside these bounds are not reached, as the check above has
    // already failed.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& s = *it;
        if (auto hit = s->hitTest(s->fromSuperview(point))) return hit;
    }
    return shared_from_this();
}

std::shared_ptr<View> View::visibleViewAt(Point point) {
    if (hidden_ || alpha_ < 0.01 || !pointInside(point)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& s = *it;
        if (auto found = s->visibleViewAt(s->fromSuperview(point))) return found;
    }
    return shared_from_this();
}

bool View::canReceiveTouches() const {
    for (const View* v = this; v; v = v->superview_) {
        if (v->hidden_ || v->alpha_ < 0.01 || !v->userInteractionEnabled_) return false;
    }
    return true;
}

// --- Responders ---------------------------------------------------------------

bool View::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    if (isFirstResponder()) return true;
    // The current holder is asked first and may refuse by answering false; focus then stays where
    // it was.
    if (auto current = currentFirstResponder()) {
        if (!current->resignFirstResponder()) return false;
    }
    setCurrentFirstResponder(shared_from_this());
    return true;
}

bool View::resignFirstResponder() {
    if (isFirstResponder()) setCurrentFirstResponder(nullptr);
    return true;
}

bool View::isFirstResponder() const { return firstResponderSlot().lock().get() == this; }

std::shared_ptr<View> View::currentFirstResponder() { return firstResponderSlot().lock(); }

void View::setCurrentFirstResponder(const std::shared_ptr<View>& view) {
    firstResponderSlot() = view;
    // The keyboard follows focus once the focus change has settled, so moving
    // focus from one field to another does not hide and show it again.
    dispatch::MainQueue::shared().post([] { Keyboard::shared().sync(); });
}

bool View::endEditing(bool) {
    auto current = currentFirstResponder();
    if (!current || !current->isDescendantOf(this)) return false;
    return current->resignFirstResponder();
}

// --- Drawing ------------------------------------------------------------------

void View::render(Painter& painter) {
    // A view with alpha between 0 and 0.01 is still drawn, though hitTest passes over it.
    if (hidden_ || alpha_ <= 0) return;
    painter.save();
    // The call made last acts first on a point: the middle of the bounds goes to the origin, the
    // transform applies, then the result moves out to the centre, as in toSuperview. Another order
    // would turn the view about a different point.
    painter.translate(center_.x, center_.y);
    if (!transform_.isIdentity()) painter.concat(transform_);
    painter.translate(-bounds_.midX(), -bounds_.midY());

    const Layer& l = layer_;
    // Drawn before the clip is set, because masksToBounds would cut off the shadow outside the
    // bounds.
    if (l.shadowOpacity > 0 && !l.shadowColor.isClear()) {
        painter.drawShadow(bounds_, l.cornerRadius, l.shadowColor.withAlpha(l.shadowColor.alpha * l.shadowOpacity),
                           l.shadowOffset, l.shadowRadius);
    }
    // Grouping applies the alpha once to the finished picture, so overlapping subviews do not show
    // through one another.
    bool grouped = alpha_ < 1;
    if (grouped) painter.beginLayer(alpha_);
    if (!backgroundColor_.isClear()) painter.fillRect(bounds_, backgroundColor_, l.cornerRadius);
    // This inner save confines the clip, and other painter state that drawContent leaves behind,
    // to the content and the subviews.
    painter.save();
    if (l.masksToBounds) painter.clip(bounds_, l.cornerRadius);
    drawContent(painter);
    // Walks the live list, not a copy as layoutIfNeeded does, so drawing code must not add or
    // remove subviews.
    for (auto& s : subviews_) s->render(painter);
    painter.restore();
    // The border sits above the content and the subviews, as the platform composites it.
    if (l.borderWidth > 0 && !l.borderColor.isClear()) {
        painter.strokeRect(bounds_, l.borderColor, l.borderWidth, l.cornerRadius);
    }
    if (grouped) painter.endLayer();
    painter.restore();
}

void View::drawContent(Painter&) {}

std::string View::describe() const {
    // Default values are left out, so a plain view reads "View (0, 0, 100, 40)" and anything after
    // the frame marks a difference.
    std::string line = className() + " " + describeRect(frame());
    if (hidden_) line += " hidden";
    if (alpha_ < 1) line += " alpha=" + formatNumber(alpha_);
    if (tag_ != 0) line += " tag=" + std::to_string(tag_);
    if (!accessibilityLabel_.empty()) line += " label=\"" + accessibilityLabel_ + "\"";
    if (!transform_.isIdentity()) line += " transformed";
    std::string details = describeDetails();
    if (!details.empty()) line += " " + details;
    return line;
}

}  // namespace ui
