/*
 * Checks the geometry, tree order, hit testing, resizing, layout, first responder, tint and
 * description of views without drawing anything. Most tests build a small tree with tagged views,
 * change it, and compare tags or rectangles, so a failure shows which view ended up where. Table
 * tests build a fresh tree for each case, so that no case inherits changes from the one before.
 * The first responder is the one piece of state reached through the View class itself and not
 * through a particular tree.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "ui/controls/Control.h"
#include "ui/controls/TextField.h"
#include "ui/views/View.h"

namespace ui {
namespace {

// Tag 0 doubles as "nothing hit" in the hit test table, so views that take part there need a tag
// other than the default.
std::shared_ptr<View> makeView(Rect frame, long tag = 0) {
    auto v = View::create(frame);
    v->setTag(tag);
    return v;
}

// Lists the direct subviews from back to front, which lets one vector comparison check the whole
// sibling order.
std::vector<long> tags(const View& v) {
    std::vector<long> out;
    for (auto& s : v.subviews()) out.push_back(s->tag());
    return out;
}

TEST(ViewTransform, FrameIsTheBoundingBoxOfTheTurnedView) {
    struct Case {
        double radians;
        Rect expectedFrame;
    };
    const double pi = std::numbers::pi;
    // The centre (110, 70) stays fixed. After a quarter turn the half sizes swap to 50 and 100, so
    // the origin becomes (110 - 50, 70 - 100) = (60, -30).
    const Case cases[] = {
        {0, {10, 20, 200, 100}},
        {pi / 2, {60, -30, 100, 200}},  // a quarter turn swaps the sides about the centre
        {pi, {10, 20, 200, 100}},
        {-pi / 2, {60, -30, 100, 200}},
    };
    for (const auto& c : cases) {
        auto v = makeView({10, 20, 200, 100});
        v->setTransform(AffineTransform::rotation(c.radians));
        EXPECT_EQ(v->frame(), c.expectedFrame) << "turn " << c.radians;
        EXPECT_EQ(v->bounds(), Rect(0, 0, 200, 100)) << "bounds never turn";
        EXPECT_EQ(v->center(), Point(110, 70));
    }
    auto v = makeView({10, 20, 200, 100});
    v->setTransform(AffineTransform::rotation(pi / 4));
    // At 45 degrees both sides add to the width: (200 + 100) / sqrt(2), about 212.13. The result
    // is irrational, hence the tolerance.
    EXPECT_NEAR(v->frame().width(), 300 / std::sqrt(2.0), 1e-9);
    v->setTransform(AffineTransform::identity());
    EXPECT_EQ(v->frame(), Rect(10, 20, 200, 100));
}

TEST(ViewTransform, SettingTheFrameOfATurnedViewSetsItsBoundingBox) {
    auto v = makeView({0, 0, 375, 667});
    v->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    // With a transform in place, the frame is solved backwards: the centre moves to the middle of
    // the new rectangle and the bounds take the size that, once turned, fills it. A quarter turn
    // therefore needs bounds of 667 x 375.
    v->setFrame({0, 0, 375, 667});
    EXPECT_EQ(v->frame(), Rect(0, 0, 375, 667));
    EXPECT_EQ(v->bounds().size, Size(667, 375));
    EXPECT_EQ(v->center(), Point(187.5, 333.5));
    v->setTransform(AffineTransform::identity());
    // Dropping the turn keeps centre and bounds, so the origin is (187.5 - 333.5, 333.5 - 187.5) =
    // (-146, 146).
    EXPECT_EQ(v->frame(), Rect(-146, 146, 667, 375));
}

TEST(ViewHierarchy, OrderedInsertion) {
    auto root = makeView({0, 0, 100, 100});
    auto a = makeView({}, 1), b = makeView({}, 2), c = makeView({}, 3), d = makeView({}, 4);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubview(c, 0);
    EXPECT_EQ(tags(*root), (std::vector<long>{3, 1, 2}));
    root->insertSubviewAbove(d, c);
    EXPECT_EQ(tags(*root), (std::vector<long>{3, 4, 1, 2}));
    // The view is taken out first and the position is found among the rest: {3, 4, 1, 2} becomes
    // {4, 1, 2}, then 3 goes in just before 2.
    root->insertSubviewBelow(c, b);  // moves within the same superview
    EXPECT_EQ(tags(*root), (std::vector<long>{4, 1, 3, 2}));
    // An index past the end is clamped, so the view lands on top.
    root->insertSubview(a, 99);
    EXPECT_EQ(tags(*root), (std::vector<long>{4, 3, 2, 1}));
    root->bringSubviewToFront(d);
    EXPECT_EQ(tags(*root), (std::vector<long>{3, 2, 1, 4}));
    root->sendSubviewToBack(a);
    EXPECT_EQ(tags(*root), (std::vector<long>{1, 3, 2, 4}));
    root->addSubview(c);  // re-adding puts it on top
    EXPECT_EQ(tags(*root), (std::vector<long>{1, 2, 4, 3}));
}

TEST(ViewHierarchy, AViewThatStaysOnTopKeepsAboveWhatComesLater) {
    // Under a root holding 1, 2 and, staying on top, 8 and 9: how each change orders it.
    struct Case {
        const char* name;
        std::function<void(View& root, const std::vector<std::shared_ptr<View>>& views)> change;
        std::vector<long> order;
    };
    // Siblings form two groups, ordinary views below and staying-on-top views above, and a move is
    // confined to the view's own group. Sending 9 to the back thus puts it under 8 but still over
    // 2. Changing the flag moves a view just across the boundary: 9 becomes the highest ordinary
    // view, and 1 becomes the lowest of those on top.
    const Case cases[] = {
        {"nothing", [](View&, const auto&) {}, {1, 2, 8, 9}},
        {"a view added", [](View& root, const auto&) { root.addSubview(makeView({}, 3)); }, {1, 2, 3, 8, 9}},
        {"a view inserted past the end",
         [](View& root, const auto&) { root.insertSubview(makeView({}, 3), 99); },
         {1, 2, 3, 8, 9}},
        {"a view inserted above the top",
         [](View& root, const auto& v) { root.insertSubviewAbove(makeView({}, 3), v[3]); },
         {1, 2, 3, 8, 9}},
        {"a view brought to the front",
         [](View& root, const auto& v) { root.bringSubviewToFront(v[0]); },
         {2, 1, 8, 9}},
        {"one on top brought to the front",
         [](View& root, const auto& v) { root.bringSubviewToFront(v[2]); },
         {1, 2, 9, 8}},
        {"one on top sent to the back", [](View& root, const auto& v) { root.sendSubviewToBack(v[3]); }, {1, 2, 9, 8}},
        {"one on top inserted at the bottom",
         [](View& root, const auto& v) { root.insertSubview(v[3], 0); },
         {1, 2, 9, 8}},
        {"one on top no longer", [](View&, const auto& v) { v[3]->setStaysOnTop(false); }, {1, 2, 9, 8}},
        {"one below now on top", [](View&, const auto& v) { v[0]->setStaysOnTop(true); }, {2, 1, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = makeView({0, 0, 100, 100});
        // Kept in creation order, so the cases reach tags 1, 2, 8 and 9 as indices 0 to 3.
        std::vector<std::shared_ptr<View>> views;
        for (long tag : {1, 2, 8, 9}) {
            auto v = makeView({0, 0, 100, 100}, tag);
            // Marks 8 and 9. The flag is set before the view is added, so insertion already has to
            // respect it.
            v->setStaysOnTop(tag > 2);
            root->addSubview(v);
            views.push_back(v);
        }
        c.change(*root, views);
        EXPECT_EQ(tags(*root), c.order);
        // The four original views all cover the point, so only their order decides. The view some
        // cases add has an empty frame, but it is never expected last.
        EXPECT_EQ(root->hitTest({50, 50})->tag(), c.order.back()) << "the top view takes the touch";
    }
}

TEST(ViewHierarchy, AddingAViewWithAnotherSuperviewMovesIt) {
    auto first = makeView({}, 1), second = makeView({}, 2), child = makeView({}, 3);
    first->addSubview(child);
    // No explicit removal is needed: adding detaches the child from its old superview, which keeps
    // a view from being listed under two parents.
    second->addSubview(child);
    EXPECT_TRUE(first->subviews().empty());
    EXPECT_EQ(child->superview(), second);
    EXPECT_TRUE(child->isDescendantOf(second.get()));
    EXPECT_FALSE(child->isDescendantOf(first.get()));

    // An ancestor can never become a subview of its descendant.
    child->addSubview(second);
    // The refused call leaves both sides untouched: no subview was added, and second is still the
    // root of its tree.
    EXPECT_TRUE(child->subviews().empty());
    EXPECT_EQ(second->superview(), nullptr);

    child->removeFromSuperview();
    EXPECT_EQ(child->superview(), nullptr);
    EXPECT_TRUE(second->subviews().empty());
    // The search covers only the current tree, so a removed view can no longer be found by its
    // tag.
    EXPECT_EQ(second->viewWithTag(3), nullptr);
}

TEST(ViewHierarchy, SuperviewIsWeakAndViewWithTagSearchesDepthFirst) {
    // Held outside the block so that the child outlives its ancestors. The block's locals are the
    // last owners of the root and the middle view, because a child does not keep its superview
    // alive.
    auto child = makeView({}, 7);
    {
        auto root = makeView({}, 1);
        auto middle = makeView({}, 2);
        root->addSubview(middle);
        middle->addSubview(child);
        EXPECT_EQ(root->viewWithTag(7), child);
        // The search starts with the receiver itself, not with its subviews.
        EXPECT_EQ(root->viewWithTag(1), root);
        EXPECT_EQ(child->rootView(), root);
    }
    EXPECT_EQ(child->superview(), nullptr);  // the tree above it is gone
}

TEST(ViewHitTest, TableOfCases) {
    struct Case {
        const char* name;
        std::function<void(View& top, View& bottom)> setup;
        Point point;
        long expectedTag;  // 0: nothing
    };
    // The bottom view covers 0 to 100 and the top one 50 to 150 on both axes, so (60, 60) lies in
    // both. Alpha 0.005 and 0.01 sit on either side of the threshold below which a view is passed
    // over. The child that sticks out covers x 150 to 190 in the root; (170, 60) is inside it but
    // beyond its parent's edge at 150, so the search never descends to it and the root answers.
    const Case cases[] = {
        {"topmost wins where siblings overlap", [](View&, View&) {}, {60, 60}, 2},
        {"only the lower one here", [](View&, View&) {}, {10, 10}, 1},
        {"outside both hits the root", [](View&, View&) {}, {190, 10}, 100},
        {"outside the root hits nothing", [](View&, View&) {}, {250, 10}, 0},
        {"hidden top lets the lower one take it", [](View& t, View&) { t.setHidden(true); }, {60, 60}, 1},
        {"nearly clear top is skipped", [](View& t, View&) { t.setAlpha(0.005); }, {60, 60}, 1},
        {"alpha of 0.01 still takes touches", [](View& t, View&) { t.setAlpha(0.01); }, {60, 60}, 2},
        {"interaction off on top", [](View& t, View&) { t.setUserInteractionEnabled(false); }, {60, 60}, 1},
        {"interaction off on both",
         [](View& t, View& b) {
             t.setUserInteractionEnabled(false);
             b.setUserInteractionEnabled(false);
         },
         {60, 60},
         100},
        {"a child sticking out of its parent is not hit outside it",
         [](View& t, View&) {
             auto far = View::create({100, 0, 40, 40});
             far->setTag(9);
             t.addSubview(far);
         },
         {170, 60},
         100},
        {"a child of the top view",
         [](View& t, View&) {
             auto inner = View::create({0, 0, 10, 10});
             inner->setTag(3);
             t.addSubview(inner);
         },
         {52, 52},
         3},
    };
    for (const auto& c : cases) {
        auto root = makeView({0, 0, 200, 200}, 100);
        auto bottom = makeView({0, 0, 100, 100}, 1);
        auto top = makeView({50, 50, 100, 100}, 2);
        root->addSubview(bottom);
        root->addSubview(top);
        // Runs after both views are in the root, with the top view passed first.
        c.setup(*top, *bottom);
        auto hit = root->hitTest(c.point);
        EXPECT_EQ(hit ? hit->tag() : 0, c.expectedTag) << c.name;
    }
}

// What the finger is on, whether or not it takes the touch.
TEST(ViewHitTest, VisibleViewAtFindsViewsThatTakeNoTouches) {
    auto root = makeView({0, 0, 200, 200}, 100);
    auto bottom = makeView({0, 0, 100, 100}, 1);
    auto top = makeView({50, 50, 100, 100}, 2);
    root->addSubview(bottom);
    root->addSubview(top);
    // Switching interaction off on the root shuts out its whole subtree for hitTest, even though
    // the subviews still have it on.
    root->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({60, 60}), nullptr);
    EXPECT_EQ(root->visibleViewAt({60, 60})->tag(), 2);
    EXPECT_EQ(root->visibleViewAt({190, 10})->tag(), 100);
    EXPECT_EQ(root->visibleViewAt({250, 10}), nullptr);
    // Visibility still counts here: a nearly clear or hidden view is passed over just as in
    // hitTest, and the search falls through to what lies beneath.
    top->setAlpha(0.005);
    EXPECT_EQ(root->visibleViewAt({60, 60})->tag(), 1);
    bottom->setHidden(true);
    EXPECT_EQ(root->visibleViewAt({60, 60})->tag(), 100);
}

TEST(ViewHitTest, FollowsTransformsAndScrollOffsets) {
    auto root = makeView({0, 0, 300, 300}, 100);
    auto turned = makeView({100, 0, 100, 20}, 1);  // a bar turned upright about its centre (150, 10)
    turned->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    root->addSubview(turned);
    // The turned bar covers x 140 to 160 and y -40 to 60. (150, 50) is inside it though outside
    // the original frame, and (110, 10) is the reverse, so the point must be mapped through the
    // inverse transform.
    EXPECT_EQ(root->hitTest({150, 50})->tag(), 1);
    EXPECT_EQ(root->hitTest({110, 10})->tag(), 100);

    auto scrolled = makeView({0, 100, 100, 100}, 2);
    scrolled->setBounds({0, 50, 100, 100});  // content moved up by 50
    auto content = makeView({0, 60, 100, 10}, 3);
    scrolled->addSubview(content);
    root->addSubview(scrolled);
    // The content shows at y 100 + 60 - 50 = 110 and is 10 high, so 115 falls inside it. Without
    // the bounds origin it would be looked for at 160.
    EXPECT_EQ(root->hitTest({10, 115})->tag(), 3);
    EXPECT_EQ(content->convertPointTo({0, 0}, root.get()), Point(0, 110));
    EXPECT_EQ(root->convertRectTo({0, 0, 10, 10}, content.get()), Rect(0, -110, 10, 10));
    // Converting the turned view's whole bounds gives the box around its turned corners, which is
    // how its frame is defined.
    EXPECT_EQ(turned->convertRectTo(turned->bounds(), root.get()), turned->frame());
}

TEST(ViewAutoresizing, MaskTable) {
    struct Case {
        std::uint32_t mask;
        Rect expected;  // child (20, 10, 60, 30) in a 100 x 50 parent that becomes 200 x 100
    };
    // The parent grows by 100 across and 50 down. The flexible parts take up that growth and fixed
    // parts keep their length: a flexible width becomes 60 + 100, a flexible left margin 20 + 100.
    // With no flexible part on an axis the child keeps its origin and size, which is why a
    // flexible right margin gives the same result as no mask. For the 20 : 60 : 20 case the shares
    // are 20, 60 and 20, giving x 40 and width 120.
    const Case cases[] = {
        {AutoresizingNone, {20, 10, 60, 30}},
        {AutoresizingFlexibleWidth, {20, 10, 160, 30}},
        {AutoresizingFlexibleLeftMargin, {120, 10, 60, 30}},
        {AutoresizingFlexibleRightMargin, {20, 10, 60, 30}},
        {AutoresizingFlexibleHeight, {20, 10, 60, 80}},
        {AutoresizingFlexibleTopMargin, {20, 60, 60, 30}},
        {AutoresizingFlexibleWidth | AutoresizingFlexibleHeight, {20, 10, 160, 80}},
        // Spread over the flexible parts in proportion to their lengths (20 : 20 margins).
        {AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin, {70, 10, 60, 30}},
        // 20 : 60 : 20 share the 100 points.
        {AutoresizingFlexibleLeftMargin | AutoresizingFlexibleWidth | AutoresizingFlexibleRightMargin,
         {40, 10, 120, 30}},
    };
    for (const auto& c : cases) {
        auto parent = makeView({0, 0, 100, 50});
        auto child = makeView({20, 10, 60, 30});
        child->setAutoresizingMask(c.mask);
        // The child has to be in place before the parent changes size, since the resize is what
        // applies the mask.
        parent->addSubview(child);
        parent->setFrame({0, 0, 200, 100});
        EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
    }
    auto parent = makeView({0, 0, 100, 50});
    auto child = makeView({20, 10, 60, 30});
    child->setAutoresizingMask(AutoresizingFlexibleWidth);
    // Turned off on the parent, this overrides the child's mask, which would otherwise have
    // widened it to 160.
    parent->setAutoresizesSubviews(false);
    parent->addSubview(child);
    parent->setFrame({0, 0, 200, 100});
    EXPECT_EQ(child->frame(), Rect(20, 10, 60, 30));
}

// Replaces the layout step with a counter, so a test can tell whether layout ran and not just what
// it produced.
class CountingView : public View {
public:
    using View::View;
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
};

TEST(ViewLayout, LayoutRunsOnlyWhenMarkedAndAfterSizeChanges) {
    auto v = std::make_shared<CountingView>(Rect(0, 0, 10, 10));
    v->layoutIfNeeded();
    v->layoutIfNeeded();
    // A new view starts out marked, and the first pass clears the mark, so the second call does
    // nothing.
    EXPECT_EQ(v->layouts, 1);
    v->setFrame({5, 5, 10, 10});  // moved, same size
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->setFrame({5, 5, 20, 10});
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
    v->setNeedsLayout();
    auto parent = View::create({0, 0, 100, 100});
    parent->addSubview(v);
    // The parent is new and the child was marked before being added; one pass from the top lays
    // out the child exactly once.
    parent->layoutIfNeeded();  // reaches marked subviews
    EXPECT_EQ(v->layouts, 3);
}

TEST(ViewResponder, EndEditingResignsTheFirstResponderBelow) {
    auto root = View::create({0, 0, 300, 300});
    auto box = View::create({0, 0, 300, 100});
    auto field = TextField::create({0, 0, 100, 30});
    auto other = View::create({0, 100, 300, 100});
    root->addSubview(box);
    root->addSubview(other);
    box->addSubview(field);

    // Becoming first responder reports success, and a refusal leaves no responder behind.
    EXPECT_FALSE(box->becomeFirstResponder());  // a plain view cannot
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(View::currentFirstResponder(), field);
    // The result tells whether a responder was resigned. The field sits under box, so its sibling
    // finds nothing to resign while root, two levels up, does.
    EXPECT_FALSE(other->endEditing(true));  // not below it
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(root->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(View::currentFirstResponder(), nullptr);

    ASSERT_TRUE(field->becomeFirstResponder());
    // The field itself stays inside box; removing an ancestor is enough to make it resign.
    box->removeFromSuperview();  // leaving the tree gives the keyboard up
    EXPECT_FALSE(field->isFirstResponder());
}

TEST(ViewTint, InheritedFromTheNearestAncestorThatSetsIt) {
    auto root = View::create();
    auto child = View::create();
    root->addSubview(child);
    // With no tint set anywhere up the tree, the default blue is returned.
    EXPECT_EQ(child->tintColor(), Color(0, 122.0 / 255, 1, 1));
    root->setTintColor(Color::systemRed());
    // The child has stored no colour of its own, so a later change on the root shows through at
    // once. Its own colour takes precedence once set.
    EXPECT_EQ(child->tintColor(), Color::systemRed());
    child->setTintColor(Color::black());
    EXPECT_EQ(child->tintColor(), Color::black());
}

TEST(ViewDescribe, NamesClassFrameAndState) {
    auto v = View::create({1.5, 2, 30, 40});
    v->setTag(5);
    v->setHidden(true);
    v->setAccessibilityLabel("close");
    // Whole numbers print without a decimal part, and the state follows the frame in a fixed
    // order: hidden, tag, label.
    EXPECT_EQ(v->describe(), "View (1.5, 2, 30, 40) hidden tag=5 label=\"close\"");
}

}  // namespace
}  // namespace ui
