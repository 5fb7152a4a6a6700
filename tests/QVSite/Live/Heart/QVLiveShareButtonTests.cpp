/*
 * Checks the picture-over-caption button of the share panel: its title style, the placing of its
 * two parts and its reaction to taps. A helper builds a button that is already laid out, so the
 * cases can read frames at once or put it in a window for the tap probe.
 */
#include <gtest/gtest.h>

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Live/Heart/QVLiveShareButton.h"
#include "QVSite/Share/SiteShareViewController.h"
#include "support/UiTest.h"
#include "ui/graphics/Image.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Window.h"

using QVSite::QVLiveShareButton;

namespace {

using QVLiveShareButtonTest = testsupport::UiTest;

std::shared_ptr<QVLiveShareButton> panelButton(ui::Rect frame, const std::string& caption) {
    auto button = QVLiveShareButton::create();
    // The picture is 60 by 60 on purpose: it has to be shown at 45 by 45, whatever its own size.
    button->setImage(ui::Image::fromColor(ui::Color::fromRGB(0x2AAE67), {60, 60}));
    button->setTitle(caption);
    button->setFrame(frame);
    button->layoutIfNeeded();
    return button;
}

TEST_F(QVLiveShareButtonTest, HasTheShareTitleLook) {
    auto button = QVLiveShareButton::create();
    EXPECT_EQ(button->frame(), ui::Rect());
    EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), QVSite::shareButtonTitleColor());
    EXPECT_EQ(QVSite::shareButtonTitleColor(), ui::Color(0.6, 0.6, 0.6, 1));
    EXPECT_EQ(button->titleLabel()->font(), QVSite::appFont(12));
    EXPECT_EQ(button->titleLabel()->textAlignment(), ui::TextAlignment::Center);
    EXPECT_TRUE(button->backgroundColor().isClear());
}

TEST_F(QVLiveShareButtonTest, PutsThePictureAtAFixedPlaceAndTheCaptionAcrossTheWidth) {
    struct Case {
        ui::Rect frame;
        std::string caption;
    };
    // The cases vary origin, width, height and caption length. The picture stays put in the
    // button's own coordinates, and just the caption's width follows the frame, so 120 gives (0,
    // 76, 120, 12).
    for (const auto& c : {Case{{0, 0, 65, 99}, "复制链接"}, Case{{30, 5, 120, 99}, "微信好友"},
                          Case{{0, 0, 65, 200}, "一个比按钮宽得多的说明文字"}}) {
        auto button = panelButton(c.frame, c.caption);
        EXPECT_EQ(button->imageView()->frame(), ui::Rect(10, 22, 45, 45)) << c.caption;
        EXPECT_EQ(button->titleLabel()->frame(), ui::Rect(0, 76, c.frame.width(), 12)) << c.caption;
        EXPECT_EQ(button->titleLabel()->text(), c.caption);
    }
}

TEST_F(QVLiveShareButtonTest, ATapRunsThePanelsAction) {
    auto window = ui::Window::create();
    window->makeKeyAndVisible();
    auto button = panelButton({20, 40, 65, 99}, "复制链接");
    int taps = 0;
    button->addTarget([&](ui::Control&) { ++taps; }, ui::ControlEventTouchUpInside);
    window->addSubview(button);
    // Caption and picture are both tapped, because neither subview may keep the touch from the
    // button.
    EXPECT_TRUE(ui::Probe(window).tapText("复制链接"));
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(ui::Probe(window).tap(button->imageView()));
    EXPECT_EQ(taps, 2);
}

}  // namespace
