#include <algorithm>

#include "QVSite/App/Hosts.h"
#include "QVSite/Site/LoadingIndicator.h"
#include "QVSite/Site/NoneNavViewController.h"
#include "WebScreenTest.h"
#include "support/app/FakeAppConfigApi.h"
#include "ui/controllers/ProgressHUD.h"

using namespace QVSite;
using testsupport::FakeAppConfigApi;
using testsupport::FakeSitePages;
using webscreens::WebScreenTest;

namespace {

// A site screen on the site URL with the loading settings the platform serves.
class LoadingIndicatorTest : public WebScreenTest {
protected:
    void SetUp() override {
        WebScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        settings = std::make_unique<FakeAppConfigApi>(fixture->platform());
    }
    void TearDown() override {
        settings.reset();
        WebScreenTest::TearDown();
    }

    // The screen once its page has loaded and the settings have reached its indicator.
    std::shared_ptr<QVViewController> showSite(int64_t type) {
        auto screen = showScreen(QVViewController::create(FakeSitePages::siteUrl()));
        EXPECT_TRUE(waitForPage(*screen, FakeSitePages::siteUrl()));
        EXPECT_TRUE(waitFor([&] {
            auto& indicator = *screen->loadingIndicator();
            return indicator.type() == type && (type != 1 || indicator.gifView()->animatedImage());
        }));
        return screen;
    }

    std::unique_ptr<FakeAppConfigApi> settings;
};

}  // namespace

TEST_F(LoadingIndicatorTest, TheSettingsGifShowsAboveTheMiddleOfTheScreenWhileAPageLoads) {
    // The settings name a GIF 200 wide and 100 high; it shows at half that.
    auto screen = showSite(1);
    auto gif = screen->loadingIndicator()->gifView();
    EXPECT_EQ(gif->superview().get(), screen->view().get());
    const ui::Size size = screen->view()->frame().size;
    EXPECT_EQ(gif->frame(), ui::Rect({(size.width - 100) / 2, (size.height - 50) / 2 - 32}, {100, 50}));

    screen->showLoading();
    EXPECT_FALSE(gif->isHidden());
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
    screen->hideLoading();
    EXPECT_TRUE(gif->isHidden());
}

TEST_F(LoadingIndicatorTest, TypeZeroShowsTheProgressPanelInTheMainWindowInstead) {
    settings->setRecord(FakeAppConfigApi::Setting::loading, FakeAppConfigApi::loadingRecord(0, "", 0, 0));
    auto screen = showSite(0);
    auto gif = screen->loadingIndicator()->gifView();

    screen->showLoading();
    EXPECT_TRUE(ui::ProgressHUD::HUDForView(window));
    EXPECT_FALSE(gif->animatedImage());
    screen->hideLoading();
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
    EXPECT_TRUE(gif->isHidden());
}

TEST_F(LoadingIndicatorTest, AScreenLeftWhileItsPageLoadsTakesItsPanelAlong) {
    settings->setRecord(FakeAppConfigApi::Setting::loading, FakeAppConfigApi::loadingRecord(0, "", 0, 0));
    auto root = showSite(0);
    settle();
    ASSERT_FALSE(ui::ProgressHUD::HUDForView(window));

    // Pages that come only when the case lets them.
    fixture->platform().hold(Hosts::webHost, "GET", "/page");
    std::weak_ptr<QVViewController> left;
    {
        auto pushed = NoneNavViewController::create(FakeSitePages::pageUrl("slow=1"));
        environment.handTo(pushed);
        navigation->pushViewController(pushed, false);
        left = pushed;
        ASSERT_TRUE(waitFor([&] { return pushed->loadingIndicator()->type() == 0; }));
        // A link followed before the first page has come.
        ASSERT_TRUE(pushed->loadURLText(FakeSitePages::pageUrl("slow=2")));
        ASSERT_TRUE(waitFor([&] { return ui::ProgressHUD::HUDForView(window) != nullptr; }));
        // The person goes back before the page has come.
        pushed->popViewController();
    }
    settle();
    ASSERT_TRUE(waitFor([&] { return left.expired(); }));
    fixture->platform().releaseStalls();
    settle();

    // The panel lay over the whole window and took every touch meant for the screen below.
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
    const ui::Rect bounds = window->bounds();
    EXPECT_FALSE(
        std::dynamic_pointer_cast<ui::ProgressHUD>(window->hitTest({bounds.width() / 2, bounds.height() / 2})));
}

TEST_F(LoadingIndicatorTest, LoadsThatOverlapShareOnePanelThatTheirEndTakesAway) {
    settings->setRecord(FakeAppConfigApi::Setting::loading, FakeAppConfigApi::loadingRecord(0, "", 0, 0));
    auto screen = showSite(0);
    // A load that starts before the one before it has ended, which then never reports its end.
    screen->showLoading();
    screen->showLoading();
    auto huds = ui::ProgressHUD::allHUDsForView(window);
    EXPECT_EQ(std::count_if(huds.begin(), huds.end(), [](const auto& hud) { return !hud->isHiding(); }), 1);
    screen->hideLoading();
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(window));
}
