/*
 * Builds small view trees, attaches constraints and compares the frames after a layout pass.
 * Making constraints only records them; layoutIfNeeded on the root resolves them into frames, and
 * contradictions show up there too. A view may hold several groups, which are resolved together
 * and can be replaced or removed one by one. What the constraints leave open is filled in from the
 * view's current size or, for a label, from its measured text.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/views/Constraints.h"
#include "ui/views/Label.h"
#include "ui/views/View.h"

namespace ui {
namespace {

using A = LayoutAttribute;

struct Screen {
    double w, h;
};

TEST(Constraints, ReloadScreenPictureAndButton) {
    for (Screen s : {Screen{375, 667}, Screen{320, 480}, Screen{414, 736}}) {
        auto root = View::create({0, 0, s.w, s.h});
        auto picture = View::create();
        auto button = View::create();
        root->addSubview(picture);
        root->addSubview(button);
        Constraints::make(picture, [](ConstraintMaker& make) {
            // The picture's own bottom edge is tied to the superview's vertical centre. On a 375 x
            // 667 screen that is 333.5, so with a height of 139 the top lands at 194.5.
            make.bottom().equalToSuperview(A::CenterY);
            make.centerX().equalToSuperview();
            make.size(100, 139);
        });
        Constraints::make(button, [](ConstraintMaker& make) {
            make.top().equalToSuperview(A::CenterY).offset(20);
            make.centerX().equalToSuperview();
            make.width().equalTo(98);
            make.height().equalTo(32);
        });
        root->layoutIfNeeded();
        EXPECT_EQ(picture->frame(), Rect(s.w / 2 - 50, s.h / 2 - 139, 100, 139)) << s.w;
        EXPECT_EQ(button->frame(), Rect(s.w / 2 - 49, s.h / 2 + 20, 98, 32)) << s.w;

        // A new screen size re-resolves on the next layout.
        root->setFrame({0, 0, s.h, s.w});
        root->layoutIfNeeded();
        EXPECT_EQ(button->frame(), Rect(s.h / 2 - 49, s.w / 2 + 20, 98, 32));
    }
}

TEST(Constraints, RelationsTable) {
    struct Case {
        const char* name;
        std::function<void(ConstraintMaker&, const std::shared_ptr<View>& self, const std::shared_ptr<View>& sibling)>
            make;
        Rect expected;  // superview 300 x 200; the sibling sits at (10, 20, 50, 40)
    };
    const Case cases[] = {
        {"pinned edges", [](auto& m, auto&, auto&) { m.edges().equalToSuperview(); }, {0, 0, 300, 200}},
        {"edges inset", [](auto& m, auto&, auto&) { m.edges().equalToSuperview().inset(10); }, {10, 10, 280, 180}},
        {"left and right with offsets, top and height",
         [](auto& m, auto&, auto&) {
             m.left().equalToSuperview().offset(15);
             // Offsets are added to the coordinate, so moving a right edge inwards takes a
             // negative one: 300 - 15 = 285, and from a left edge at 15 this leaves a width of
             // 270.
             m.right().equalToSuperview().offset(-15);
             // A plain number for an edge is a position in the superview, while for a height or
             // width it is a size.
             m.top().equalTo(5);
             m.height().equalTo(44);
         },
         {15, 5, 270, 44}},
        {"below a sibling, aligned to its left",
         [](auto& m, auto&, auto& sib) {
             // The sibling ends at 20 + 40 = 60, and the offset of 8 puts the top at 68.
             m.top().equalTo(sib, A::Bottom).offset(8);
             m.left().equalTo(sib);
             m.size(30, 10);
         },
         {10, 68, 30, 10}},
        {"right of a sibling to the superview's right",
         [](auto& m, auto&, auto& sib) {
             // No width is given: it follows from the two edges, 300 - (50 + 10 + 5) = 235.
             m.left().equalTo(sib, A::Right).offset(5);
             m.right().equalToSuperview();
             // The sibling's centre is at 20 + 20 = 40 and the height is half of 40, so the top is
             // 40 - 10 = 30.
             m.centerY().equalTo(sib);
             m.height().equalTo(sib).multipliedBy(0.5);
         },
         {65, 30, 235, 20}},
        {"height follows its own width",
         [](auto& m, auto& self, auto&) {
             m.top().equalToSuperview();
             m.left().equalToSuperview();
             m.width().equalTo(70);
             // A view may refer to itself as long as the attribute it names can be worked out
             // first, here the fixed width of 70.
             m.height().equalTo(self, A::Width);
         },
         {0, 0, 70, 70}},
        {"only a position: the current size stays",
         [](auto& m, auto&, auto&) { m.center().equalToSuperview(); },
         {149.5, 95, 1, 10}},
        {"width a fraction of the superview, centred",
         [](auto& m, auto&, auto&) {
             m.width().equalToSuperview().multipliedBy(0.5);
             // The height is taken from the superview's width, not its height: 300 * 0.1 = 30.
             m.height().equalToSuperview(A::Width).multipliedBy(0.1);
             m.center().equalToSuperview();
         },
         {75, 85, 150, 30}},
    };
    for (const auto& c : cases) {
        auto root = View::create({0, 0, 300, 200});
        auto sibling = View::create({10, 20, 50, 40});
        // The odd starting size of 1 x 10 shows up in the case that sets just a position: 150 -
        // 0.5 = 149.5 and 100 - 5 = 95. The other cases must override it.
        auto view = View::create({0, 0, 1, 10});
        root->addSubview(sibling);
        root->addSubview(view);
        Constraints::make(view, [&](ConstraintMaker& m) { c.make(m, view, sibling); });
        root->layoutIfNeeded();
        EXPECT_EQ(view->frame(), c.expected) << c.name;
    }
}

TEST(Constraints, SiblingsArePlacedBeforeWhatFollowsThem) {
    auto root = View::create({0, 0, 375, 667});
    auto follower = View::create();
    auto leader = View::create();
    root->addSubview(follower);  // added first, yet placed after what it follows
    root->addSubview(leader);
    // These refer to a view that has no constraints yet, so nothing may be resolved while
    // constraints are being made.
    Constraints::make(follower, [&](ConstraintMaker& m) {
        m.top().equalTo(leader, A::Bottom);
        m.left().equalTo(leader);
        m.right().equalTo(leader);
        m.height().equalTo(30);
    });
    Constraints::make(leader, [&](ConstraintMaker& m) {
        m.width().equalTo(70);
        m.height().equalTo(leader, A::Width);
        m.centerX().equalToSuperview();
        m.bottom().equalToSuperview().offset(-15);
    });
    root->layoutIfNeeded();
    // The centre at 187.5 less 35 gives x = 152.5. The bottom at 667 - 15 = 652 less 70 gives y =
    // 582, and the follower then starts at 652. Placing the follower first would use the leader's
    // old, empty frame.
    EXPECT_EQ(leader->frame(), Rect(152.5, 582, 70, 70));
    EXPECT_EQ(follower->frame(), Rect(152.5, 652, 70, 30));
}

TEST(Constraints, LabelsTakeTheirMeasuredSize) {
    auto root = View::create({0, 0, 375, 667});
    auto label = Label::create();
    label->setText("直播已结束");
    label->setFont(Font::system(16));
    root->addSubview(label);
    // The centre alone leaves the size open, and a label fills it with its natural size where a
    // plain view would keep its current one.
    Constraints::make(label, [](ConstraintMaker& m) { m.center().equalToSuperview(); });
    root->layoutIfNeeded();
    Size natural = label->sizeThatFits({});
    ASSERT_GT(natural.width, 0);
    EXPECT_EQ(label->frame().size, natural);
    EXPECT_DOUBLE_EQ(label->frame().midX(), 187.5);
}

TEST(Constraints, ALabelIsSizedAgainWhenItsTextOrFontChanges) {
    auto root = View::create({0, 0, 375, 667});
    auto label = Label::create();
    root->addSubview(label);
    Constraints::make(label, [](ConstraintMaker& m) {
        m.left().equalToSuperview().offset(10);
        m.top().equalToSuperview().offset(10);
    });
    root->layoutIfNeeded();
    EXPECT_EQ(label->frame().size, (Size{0, 0})) << "no text yet";

    label->setText("观看人数 12人");
    // Nothing asks for a new layout explicitly: the change of text, and the change of font further
    // down, must themselves mark the root as needing one, or this call would leave the old size.
    root->layoutIfNeeded();
    EXPECT_EQ(label->frame().size, label->sizeThatFits({}));
    EXPECT_GT(label->frame().height(), 0);

    const Size before = label->frame().size;
    label->setFont(Font::system(30));
    root->layoutIfNeeded();
    EXPECT_GT(label->frame().width(), before.width);
    EXPECT_EQ(label->frame().size, label->sizeThatFits({}));
}

TEST(Constraints, GroupsCanBeReplacedAndRemoved) {
    auto root = View::create({0, 0, 300, 200});
    auto view = View::create();
    root->addSubview(view);
    Constraints::make(view, [](ConstraintMaker& m) {
        m.left().equalToSuperview();
        m.top().equalToSuperview();
    });
    // A second group on the same view. It adds to the first, which goes on holding the position,
    // and the handle allows this part to be changed alone.
    auto height = Constraints::make(view, [](ConstraintMaker& m) { m.size(100, 20); });
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame(), Rect(0, 0, 100, 20));

    // Swaps the size and leaves the position group in place, so the view stays at the origin.
    height->replace([](ConstraintMaker& m) { m.size(100, 60); });
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame(), Rect(0, 0, 100, 60));

    // Unlike make, remake drops the groups the view already has. Otherwise the old size would
    // contradict the new edges, and the count below would not be 1.
    Constraints::remake(view, [](ConstraintMaker& m) { m.edges().equalToSuperview().inset(5); });
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame(), Rect(5, 5, 290, 190));
    EXPECT_EQ(view->constraintGroups().size(), 1u);

    // Removing constraints does not reset the frame: the view stays where the last layout put it,
    // even though its superview grows.
    Constraints::removeAll(view);
    root->setFrame({0, 0, 600, 400});
    root->layoutIfNeeded();
    EXPECT_EQ(view->frame(), Rect(5, 5, 290, 190));  // nothing moves it any more
}

#ifndef NDEBUG
// These checks are compiled in debug builds only, where contradictions are reported by throwing.
TEST(Constraints, MistakesThrowInDebugBuilds) {
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<View>& a, const std::shared_ptr<View>& b)> make;
    };
    const Case cases[] = {
        {"three horizontal values that disagree",
         [](auto& a, auto&) {
             Constraints::make(a, [](ConstraintMaker& m) {
                 m.left().equalTo(0);
                 m.right().equalTo(-100);
                 // Left and right already settle the width, so a third value has to match them,
                 // and 10 does not.
                 m.width().equalTo(10);
             });
         }},
        {"one attribute given two values",
         [](auto& a, auto&) {
             Constraints::make(a, [](ConstraintMaker& m) { m.width().equalTo(10); });
             // A second make adds a group instead of replacing the first, so both widths apply at
             // once and clash.
             Constraints::make(a, [](ConstraintMaker& m) { m.width().equalTo(20); });
         }},
        {"siblings following each other",
         [](auto& a, auto& b) {
             Constraints::make(a, [&](ConstraintMaker& m) { m.top().equalTo(b, A::Bottom); });
             // Each top needs the other view's bottom first, so there is no order in which the two
             // could be placed.
             Constraints::make(b, [&](ConstraintMaker& m) { m.top().equalTo(a, A::Bottom); });
         }},
    };
    for (const auto& c : cases) {
        auto root = View::create({0, 0, 300, 200});
        auto a = View::create(), b = View::create();
        root->addSubview(a);
        root->addSubview(b);
        c.make(a, b);
        // Making the constraints stands outside the check, as it must not throw: the mistake is
        // found when layout resolves them.
        EXPECT_THROW(root->layoutIfNeeded(), std::logic_error) << c.name;
    }
}
#endif

}  // namespace
}  // namespace ui
