#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/graphics/Color.h"
#include "ui/views/ContentMode.h"
#include "ui/graphics/Geometry.h"
#include "ui/views/Layer.h"

namespace ui {

class Painter;
class Window;
class GestureRecognizer;
class ConstraintGroup;

// Which margins and sizes of a view follow its superview when the superview's size changes.
enum AutoresizingMask : std::uint32_t {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// A rectangle of the interface: geometry, a place in the tree of views, how it
// looks, and how it takes touches. Views are held by shared_ptr; a view holds its
// subviews strongly and its superview weakly, so a view may build its subviews in
// its constructor. Main thread only.
class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    static std::shared_ptr<View> create(Rect frame = {}) { return std::make_shared<View>(frame); }

    // The name the text dump shows ("View", "Label", ...).
    virtual std::string className() const { return "View"; }
    virtual bool isWindow() const { return false; }

    // --- Geometry -----------------------------------------------------------
    // The frame is derived from bounds, centre and transform: the bounding box of
    // the transformed bounds in the superview's coordinates.
    Rect frame() const;
    // With a non-identity transform, the bounds size is chosen so that the bounding
    // box becomes `frame` (a quarter turn swaps the sides); when the transform makes
    // that impossible (a turn of 45 degrees) the bounds take the frame's size. The
    // centre always becomes the frame's centre.
    void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center) { center_ = center; }
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& transform) { transform_ = transform; }

    // Points and rectangles between this view's bounds coordinates and another view's.
    // A null `other` means the root of this view's tree (the window's coordinates).
    Point convertPointTo(Point point, const View* other) const;
    Point convertPointFrom(Point point, const View* other) const;
    Rect convertRectTo(const Rect& rect, const View* other) const;
    Rect convertRectFrom(const Rect& rect, const View* other) const;

    // --- Hierarchy ------------------------------------------------------------
    std::shared_ptr<View> superview() const { return superview_ ? superview_->weak_from_this().lock() : nullptr; }
    // The same without taking a reference; usable while the superview is being built.
    View* superviewPointer() const { return superview_; }
    // Back to front: the last subview is drawn on top and hit first.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // A view that has another superview moves here; adding an ancestor or the view
    // itself is refused.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    // When `sibling` is not a subview, the view is added on top.
    void insertSubviewAbove(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling);
    void insertSubviewBelow(std::shared_ptr<View> view, const std::shared_ptr<View>& sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    // A view that stays on top keeps above its siblings that do not: whatever its
    // superview adds, inserts or brings to the front later goes below it (an overlay
    // over a window whose screens put up pop-ups of their own). The order above and
    // below is as usual. Changing it moves the view as little as the new rank allows.
    bool staysOnTop() const { return staysOnTop_; }
    void setStaysOnTop(bool on);
    // True for the view itself and everything below it.
    bool isDescendantOf(const View* view) const;
    // This view or the first descendant (depth first, in subview order) with the tag.
    std::shared_ptr<View> viewWithTag(long tag);
    // The root of the tree this view is in (itself when it has no superview).
    std::shared_ptr<View> rootView();

    // The nearest ancestor (or this view) that is a window; null outside one.
    // Instantiated where the window class is complete.
    template <class W = Window>
    std::shared_ptr<W> window() {
        return std::dynamic_pointer_cast<W>(windowView());
    }
    std::shared_ptr<View> windowView();

    // Called after the view was added to or removed from a superview.
    virtual void didMoveToSuperview() {}

    // --- Appearance -----------------------------------------------------------
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    const Color& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(const Color& color) { backgroundColor_ = color; }
    bool clipsToBounds() const { return layer_.masksToBounds; }
    void setClipsToBounds(bool clips) { layer_.masksToBounds = clips; }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }
    // Inherited from the superview unless set; the system blue at the root.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color) { tintColor_ = std::move(color); }

    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label) { accessibilityLabel_ = std::move(label); }

    // --- Layout ---------------------------------------------------------------
    std::uint32_t autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(std::uint32_t mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    void setNeedsLayout() { needsLayout_ = true; }
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view when it is marked (constraints of its subviews, then
    // layoutSubviews), then does the same for every subview.
    void layoutIfNeeded();
    // Overrides place subviews; the base resolves nothing itself (constraints are
    // resolved before it is called).
    virtual void layoutSubviews() {}

    // The size this view would like within `size`; the base answers its current size.
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    // The natural size of the content; -1 in a dimension that has none.
    virtual Size intrinsicContentSize() const { return {-1, -1}; }

    // The constraint groups made for this view (see Constraints.h).
    const std::vector<std::shared_ptr<ConstraintGroup>>& constraintGroups() const { return constraintGroups_; }

    // --- Touches --------------------------------------------------------------
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // The deepest visible, interactive view under `point` (in this view's bounds
    // coordinates); null when the point is outside or this view takes no touches.
    virtual std::shared_ptr<View> hitTest(Point point);
    // The deepest visible view under `point`, as hitTest finds it but whether or not it
    // (or a view around it) takes touches: what the finger is on.
    std::shared_ptr<View> visibleViewAt(Point point);
    virtual bool pointInside(Point point) const;
    // This view and all its ancestors are shown, opaque enough and interactive.
    bool canReceiveTouches() const;

    // --- Responders -----------------------------------------------------------
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The view that currently takes the keyboard, if any.
    static std::shared_ptr<View> currentFirstResponder();
    // Resigns the first responder if it is this view or below it; answers whether it did.
    bool endEditing(bool force);

    // --- Drawing --------------------------------------------------------------
    // Draws this view and its subviews into `painter`, whose current coordinates are
    // the superview's bounds coordinates.
    void render(Painter& painter);
    // The view's own content in its bounds coordinates (the background is drawn before).
    virtual void drawContent(Painter& painter);
    // One line for the text dump: class name, frame and what the class shows.
    virtual std::string describe() const;

protected:
    // Extra words for describe() ("text=..."), empty by default.
    virtual std::string describeDetails() const { return {}; }
    // Lets the first-responder machinery record a change made by a subclass.
    static void setCurrentFirstResponder(const std::shared_ptr<View>& view);
    // Called when this view's bounds size changed.
    virtual void boundsSizeDidChange(Size oldSize);
    // Called when the bounds size of one of this view's subviews changed; the default
    // lays out again when constraints may depend on it.
    virtual void subviewSizeDidChange(View& subview);

private:
    friend class ConstraintGroup;
    friend class Constraints;

    void detachFromSuperview();
    // The index of the first subview that stays on top; those follow all the others.
    std::size_t firstSubviewOnTop() const;
    void autoresize(Size oldSuperSize, Size newSuperSize);
    Point toSuperview(Point p) const;
    Point fromSuperview(Point p) const;

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    // Not owning: a superview clears it in its subviews when it goes, so it never dangles.
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    bool hidden_ = false;
    double alpha_ = 1;
    Color backgroundColor_ = Color::clear();
    Layer layer_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::optional<Color> tintColor_;
    long tag_ = 0;
    std::string accessibilityLabel_;
    std::uint32_t autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool userInteractionEnabled_ = true;
    bool staysOnTop_ = false;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
    std::vector<std::shared_ptr<ConstraintGroup>> constraintGroups_;
};

// "(x, y, w, h)" with at most two decimals, for text dumps and test messages.
std::string describeRect(const Rect& rect);

}  // namespace ui
