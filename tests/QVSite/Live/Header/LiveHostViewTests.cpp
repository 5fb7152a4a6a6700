/*
 * Checks the host pill of the live header in two ways: its geometry and styling once a superview
 * has laid it out, and the name and picture it takes from a host object that changes after the
 * view was made. The second case reads no frames, so it works without a stage or a layout pass.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "HeaderFixture.h"
#include "QVSite/Live/LiveUser.h"
#include "QVSite/Live/Header/LiveHostView.h"
#include "ui/views/Constraints.h"
#include "ui/graphics/Image.h"

using QVSite::LiveHostView;

namespace {

using LiveHostViewTest = header_test::HeaderTest;

// The pill laid out in a superview, as the header places it.
std::shared_ptr<LiveHostView> placed(const std::shared_ptr<QVSite::LiveUser>& host) {
    auto view = LiveHostView::create(host);
    auto stage = ui::View::create(ui::Rect(0, 0, 200, 50));
    stage->addSubview(view);
    // Just two edges are pinned, so the 135 by 30 size expected later has to come from the pill
    // itself.
    ui::Constraints::make(view, [](ui::ConstraintMaker& make) {
        make.left().equalToSuperview().offset(10);
        make.top().equalToSuperview().offset(10);
    });
    stage->layoutIfNeeded();
    return view;
}

TEST_F(LiveHostViewTest, IsAPillWithTheAvatarAtItsLeftEndAndTwoLinesBeside) {
    auto view = placed(header_test::user("h1", std::string("主播小王")));
    EXPECT_EQ(view->frame(), ui::Rect(10, 10, 135, 30));
    EXPECT_EQ(view->backgroundColor(), ui::Color::fromRGB(0x1F1F1F, 0.2));
    // Half the height of 30, which rounds both ends into half circles.
    EXPECT_EQ(view->layer().cornerRadius, 15);
    EXPECT_TRUE(view->clipsToBounds());

    auto avatar = view->avatarImageView();
    EXPECT_EQ(avatar->frame(), ui::Rect(0, 0, 30, 30));
    EXPECT_EQ(avatar->layer().cornerRadius, 15);
    EXPECT_EQ(avatar->layer().borderWidth, 1);
    EXPECT_EQ(avatar->layer().borderColor, ui::Color::white());

    auto name = view->nameLabel()->frame();
    // The avatar ends at 30, which leaves a gap of 7.
    EXPECT_EQ(name.minX(), 37);
    EXPECT_EQ(name.minY(), 2);
    EXPECT_EQ(name.maxX(), 122) << "13 points inside the pill's right end";
    EXPECT_EQ(view->nameLabel()->font(), ui::Font::system(12));
    EXPECT_EQ(view->nameLabel()->shadowOffset(), (ui::Size{0, 1}));

    auto count = view->countLabel();
    EXPECT_EQ(count->text(), "观看人数0人");
    EXPECT_EQ(count->frame().minX(), 37);
    // 2 points above the pill's bottom edge at 30, mirroring the name's 2 points from the top.
    EXPECT_EQ(count->frame().maxY(), 28);
    EXPECT_EQ(count->font(), ui::Font::system(10));
    EXPECT_EQ(count->shadowColor(), ui::Color::black().withAlpha(0.5));
}

TEST_F(LiveHostViewTest, ShowsTheHostAsTheSharedObjectSaysOnEveryReload) {
    auto placeholder = ui::Image::named("小头像");
    ASSERT_TRUE(placeholder);
    auto picture = ui::Image::fromColor(ui::Color::fromRGB(0x3366FF), {30, 30});
    struct Case {
        std::optional<std::string> name;
        std::shared_ptr<ui::Image> avatar;
        std::string shownName;
    };
    // A missing name falls back to "主播", while an empty one is shown as it is.
    for (const auto& c : {Case{std::nullopt, nullptr, "主播"}, Case{std::string(), nullptr, ""},
                          Case{std::string("小明"), picture, "小明"}}) {
        auto host = header_test::user("h1", std::nullopt);
        auto view = LiveHostView::create(host);
        EXPECT_EQ(view->nameLabel()->text(), "主播");
        // The view was given this same object, so a reload is enough and no new host is handed
        // over.
        host->name = c.name;
        host->avatar = c.avatar;
        view->reloadData();
        EXPECT_EQ(view->nameLabel()->text(), c.shownName);
        if (c.avatar) {
            EXPECT_EQ(view->avatarImageView()->image(), c.avatar);
        } else {
            // Compared by content, because the view may have loaded its own copy of the
            // placeholder.
            EXPECT_EQ(view->avatarImageView()->image()->pngData(), placeholder->pngData());
        }
    }
}

}  // namespace
