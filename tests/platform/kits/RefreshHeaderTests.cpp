/*
 * Pulls a refresh header on a scroll view and follows it through idle, pulled and refreshing. A
 * refresh starts on release, or directly through beginRefreshing(), and lasts until
 * endRefreshing(). While it lasts the header adds its height to the list's top inset and must take
 * exactly that much away at the end, so the tests check inset and offset together with the label.
 */
#include <gtest/gtest.h>

#include "kits/RefreshHeader.h"
#include "ui/views/ScrollView.h"

namespace kits {
namespace {

struct RefreshHeaderTest : testing::Test {
    std::shared_ptr<ui::ScrollView> scroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 480});
    int refreshes = 0;
    // The callback uses the fixture's counter through this pointer, so the count covers only this
    // header and not others a test creates.
    std::shared_ptr<RefreshHeader> header = RefreshHeader::create([this] { ++refreshes; });
    void SetUp() override {
        scroll->setContentSize({320, 200});
        header->attachTo(scroll);
    }
};

TEST_F(RefreshHeaderTest, SitsAboveTheContentAsWideAsTheList) {
    EXPECT_EQ(header->superview().get(), scroll.get());
    // The negative y places the header just above the content, out of sight until the list is
    // pulled down.
    EXPECT_EQ(header->frame(), (ui::Rect{0, -RefreshHeader::height, 320, RefreshHeader::height}));
    EXPECT_EQ(header->stateLabel()->text(), RefreshHeader::idleText);
}

TEST_F(RefreshHeaderTest, APullFarEnoughRefreshesOnceItIsLetGo) {
    struct Case {
        double distance;
        bool refreshes;
        std::string textWhilePulled;
    };
    const Case cases[] = {
        {20, false, RefreshHeader::idleText},
        {RefreshHeader::height - 1, false, RefreshHeader::idleText},
        {RefreshHeader::height, true, RefreshHeader::pullingText},
        {200, true, RefreshHeader::pullingText},
    };
    // The cases share one header, so each must leave it idle with inset and offset back at 0. The
    // limit is inclusive: height - 1 springs back, and height itself refreshes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        refreshes = 0;
        header->pull(c.distance);
        EXPECT_EQ(scroll->contentOffset().y, -c.distance);
        EXPECT_EQ(header->stateLabel()->text(), c.textWhilePulled);
        header->release();
        EXPECT_EQ(refreshes, c.refreshes ? 1 : 0);
        EXPECT_EQ(header->isRefreshing(), c.refreshes);
        if (c.refreshes) {
            // The header stays in view while refreshing; a second pull does nothing.
            EXPECT_EQ(header->stateLabel()->text(), RefreshHeader::refreshingText);
            EXPECT_EQ(scroll->contentInset().top, RefreshHeader::height);
            EXPECT_EQ(scroll->contentOffset().y, -RefreshHeader::height);
            header->pull(100);
            header->release();
            header->beginRefreshing();
            // Neither the second pull nor a direct beginRefreshing() starts another refresh while
            // one is running.
            EXPECT_EQ(refreshes, 1);
            header->endRefreshing();
        }
        EXPECT_EQ(header->state(), RefreshHeader::State::idle);
        EXPECT_EQ(header->stateLabel()->text(), RefreshHeader::idleText);
        EXPECT_EQ(scroll->contentInset().top, 0);
        EXPECT_EQ(scroll->contentOffset().y, 0);
    }
}

TEST_F(RefreshHeaderTest, EndingWhenNotRefreshingChangesNothingAndATargetMayGoAway) {
    // A list may have an inset of its own. The header adds to that 10 and later restores it, and
    // an extra endRefreshing() must not subtract the height again.
    scroll->setContentInset({10, 0, 0, 0});
    header->endRefreshing();
    EXPECT_EQ(scroll->contentInset().top, 10);
    header->beginRefreshing();
    EXPECT_EQ(scroll->contentInset().top, 10 + RefreshHeader::height);
    header->endRefreshing();
    header->endRefreshing();
    EXPECT_EQ(scroll->contentInset().top, 10);

    struct Target {
        int calls = 0;
        void refresh() { ++calls; }
    };
    auto target = std::make_shared<Target>();
    auto weakHeader = RefreshHeader::create(target, &Target::refresh);
    weakHeader->attachTo(scroll);
    weakHeader->beginRefreshing();
    EXPECT_EQ(target->calls, 1);
    weakHeader->endRefreshing();
    // Drops the test's pointer to the target. The header must still enter the refreshing state
    // with no one to tell.
    target.reset();
    weakHeader->beginRefreshing();  // nothing to call, nothing fails
    EXPECT_TRUE(weakHeader->isRefreshing());
}

TEST_F(RefreshHeaderTest, AListThatTakesNoTouchesCannotBePulled) {
    scroll->setUserInteractionEnabled(false);
    // The pull must be ignored entirely: the offset stays at 0, so the release has nothing to act
    // on.
    header->pull(100);
    header->release();
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

}  // namespace
}  // namespace kits
