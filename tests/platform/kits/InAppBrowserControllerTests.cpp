/*
 * Creates in-app browsers from address strings and checks which are accepted, what a presented
 * browser displays and how it closes. Creation gives null for a refused address, so an accepted
 * one is tested before use. The presentation tests put a root controller in a window, present the
 * browser from it, settle, and then search the window or read pixels from its snapshot.
 */
#include <gtest/gtest.h>

#include "kits/InAppBrowserController.h"
#include "support/UiTest.h"
#include "ui/controls/Button.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Snapshot.h"

using kits::InAppBrowserController;
using namespace testsupport;

using InAppBrowserTest = UiTest;

TEST_F(InAppBrowserTest, OnlyHttpAndHttpsAddressesWithAHostMakeABrowser) {
    const std::pair<std::string, std::string> valid[] = {
        {"https://www.example.com/a/b?c=1#d", "www.example.com"},
        {"http://news.example:8080/", "news.example"},
        {"HTTPS://Upper.Example/x", "upper.example"},
    };
    for (const auto& [address, host] : valid) {
        auto browser = InAppBrowserController::create(address);
        ASSERT_TRUE(browser) << address;
        EXPECT_EQ(browser->url().absoluteString(), address);
        EXPECT_EQ(browser->title(), host) << address;
    }
    const std::string invalid[] = {
        "", "www.example.com", "ftp://files.example/a", "javascript:alert(1)", "file:///etc/passwd",
        "https://", "http:///path", "https://exa mple.com/", "data:text/html,<b>x</b>", "httpx://a.example",
    };
    for (const auto& address : invalid) EXPECT_FALSE(InAppBrowserController::create(address)) << address;
}

TEST_F(InAppBrowserTest, PresentedItShowsTheHostAndDoneDismissesIt) {
    auto root = std::make_shared<ui::ViewController>();
    auto window = showInWindow(root);
    auto browser = InAppBrowserController::create("https://shop.example/item/7");
    root->present(browser, true);
    settle();
    ui::Probe probe(window);
    EXPECT_EQ(probe.presentedViewController(), browser);
    EXPECT_TRUE(probe.findByText("shop.example"));
    EXPECT_TRUE(probe.findByText("https://shop.example/item/7"));

    ASSERT_TRUE(probe.tapText(InAppBrowserController::kDoneTitle));
    settle();
    // Looked at from both sides: the window shows no presented controller, and the root has let go
    // of its own.
    EXPECT_EQ(probe.presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(InAppBrowserTest, SnapshotShowsTheBarOverAWhitePage) {
    auto root = std::make_shared<ui::ViewController>();
    auto window = showInWindow(root);
    auto browser = InAppBrowserController::create("https://shop.example/item/7");
    root->present(browser, false);
    settle();
    auto png = ui::snapshot(*window);
    auto image = ui::Image::fromData(std::span<const std::uint8_t>(png));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(200, 400).rgba8(), ui::Color::white().rgba8()) << "the page";
    EXPECT_EQ(image->pixelAt(370, 40).rgba8(), ui::Color::fromRGB(0xF7F7F7).rgba8()) << "the bar";
}
