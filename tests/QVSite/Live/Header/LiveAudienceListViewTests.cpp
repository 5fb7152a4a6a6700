/*
 * Checks the strip of round audience avatars: its geometry, the picture each cell ends up with,
 * and the requests made on the way. A test first registers profiles and pictures with the fake
 * platform, then builds the strip, because the cells ask for their profiles as they are filled. A
 * cell's picture arrives in two steps, the profile and then the address under its "mid" key, so
 * the tests wait for pixels or request counts before they compare. Pictures are told apart by the
 * colour at their centre.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "HeaderFixture.h"
#include "QVSite/Live/Header/LiveAudienceCell.h"
#include "QVSite/Live/Header/LiveAudienceListView.h"
#include "ui/views/Constraints.h"
#include "ui/graphics/Image.h"

using QVSite::LiveAudienceCell;
using QVSite::LiveAudienceListView;
using testsupport::waitFor;

namespace {

class LiveAudienceListViewTest : public header_test::HeaderTest {
protected:
    // The strip showing `ids`, 40 points wide per id, as the header sizes it.
    std::shared_ptr<LiveAudienceListView> strip(std::vector<std::string> ids) {
        auto view = LiveAudienceListView::create(kits::ImageCache::shared());
        view->audienceArray = std::move(ids);
        stage->addSubview(view);
        // The width is taken from the view's own array because ids has been moved from by now.
        const double width = 40.0 * view->audienceArray.size();
        ui::Constraints::make(view, [width](ui::ConstraintMaker& make) {
            make.top().equalToSuperview().offset(10);
            make.right().equalToSuperview();
            make.width().equalTo(width);
        });
        view->collectionView()->reloadData();
        // Layout is forced after the reload so that frames and cells can be read as soon as the
        // strip is returned.
        stage->layoutIfNeeded();
        return view;
    }

    static std::vector<std::shared_ptr<LiveAudienceCell>> cellsOf(const LiveAudienceListView& view) {
        std::vector<std::shared_ptr<LiveAudienceCell>> cells;
        // Entry i belongs to id i. An entry is null when the cast fails, so callers assert on the
        // cells they use.
        for (std::size_t i = 0; i < view.audienceArray.size(); ++i) {
            cells.push_back(std::dynamic_pointer_cast<LiveAudienceCell>(
                view.collectionView()->cellForItemAt(ui::IndexPath::forItem(i))));
        }
        return cells;
    }

    std::uint32_t liveAvatar() const { return centreOf(ui::Image::named("live_avatar")); }

    std::shared_ptr<ui::View> stage = ui::View::create(ui::Rect(0, 0, 375, 60));
};

TEST_F(LiveAudienceListViewTest, ShowsOneRoundAvatarPerIdRepeatsIncluded) {
    servePicture("a", ui::Color::fromRGB(0xFF0000));
    serveProfile("m1", {{"nick", "一"}, {"avatar", {{"mid", avatarUrl("a")}}}});
    serveProfile("m2", {{"nick", "二"}});
    auto view = strip({"m1", "m2", "m1"});
    // No height is constrained, so the 30 points come from the strip itself. Three ids make 120
    // points, and the right edge at 375 puts the left one at 255.
    EXPECT_EQ(view->frame(), ui::Rect(255, 10, 120, 30));
    EXPECT_EQ(view->collectionView()->frame(), ui::Rect(0, 0, 120, 30));
    EXPECT_FALSE(view->collectionView()->showsHorizontalScrollIndicator());
    EXPECT_TRUE(view->collectionView()->backgroundColor().isClear());

    auto cells = cellsOf(*view);
    ASSERT_EQ(cells.size(), 3u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        ASSERT_TRUE(cells[i]) << i;
        // Cells are 30 points wide but start 40 apart, which leaves a gap of 10: the third starts
        // at 80.
        EXPECT_EQ(cells[i]->frame(), ui::Rect(40.0 * i, 0, 30, 30)) << i;
        EXPECT_EQ(cells[i]->layer().cornerRadius, 15);
        EXPECT_TRUE(cells[i]->clipsToBounds());
        EXPECT_EQ(cells[i]->imageView()->superview(), cells[i]) << "on the cell itself";
        EXPECT_FALSE(cells[i]->imageView()->image()) << "a new cell shows no picture";
    }
    EXPECT_EQ(cells[0]->userId(), "m1");
    EXPECT_EQ(cells[1]->userId(), "m2");

    const auto red = ui::Color::fromRGB(0xFF0000).rgba8();
    // A missing picture has the centre value 0, so neither comparison with red can hold before the
    // picture is there. The middle cell has no avatar address, so for it the wait asks only for
    // some picture.
    ASSERT_TRUE(waitFor([&] {
        return centreOf(cells[0]->imageView()->image()) == red && centreOf(cells[2]->imageView()->image()) == red &&
               cells[1]->imageView()->image();
    }));
    EXPECT_EQ(centreOf(cells[1]->imageView()->image()), liveAvatar()) << "no avatar: the placeholder";
    EXPECT_EQ(requestsFor(profilePath("m1")), 2u) << "one request per cell, no profile cache";
    EXPECT_EQ(requestsFor("/avatars/a.png"), 1u) << "the picture once, through the image cache";
}

TEST_F(LiveAudienceListViewTest, AnEmptyListShowsNothing) {
    auto view = strip({});
    EXPECT_EQ(view->collectionView()->numberOfItems(0), 0u);
    EXPECT_TRUE(view->collectionView()->visibleCells().empty());
    EXPECT_EQ(view->frame().height(), 30);
}

TEST_F(LiveAudienceListViewTest, UnusableAvatarsFetchNothingAndFailuresKeepThePicture) {
    struct Case {
        std::string id;
        nlohmann::json profile;
    };
    // Each "mid" here is no web address or no string at all, and the last profile has only a
    // "tiny" address, which the strip does not use. All five must end with the placeholder.
    const Case cases[] = {
        {"text", {{"avatar", {{"mid", "not a url"}}}}},
        {"number", {{"avatar", {{"mid", 42}}}}},
        {"script", {{"avatar", {{"mid", "javascript:alert(1)"}}}}},
        {"file", {{"avatar", {{"mid", "file:///etc/passwd"}}}}},
        {"tiny", {{"avatar", {{"tiny", avatarUrl("a")}}}}},
    };
    std::vector<std::string> ids;
    for (const auto& c : cases) {
        serveProfile(c.id, c.profile);
        ids.push_back(c.id);
    }
    platform.reply(mobileHost(), "GET", profilePath("gone"), 500, "{}");
    ids.push_back("gone");
    auto view = strip(ids);
    auto cells = cellsOf(*view);
    ASSERT_TRUE(waitFor([&] { return requestsFor(profilePath("gone")) == 1; }));
    // The bound leaves out the last cell, the one whose profile request fails.
    for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
        ASSERT_TRUE(waitFor([&] { return cells[i]->imageView()->image() != nullptr; })) << ids[i];
        EXPECT_EQ(centreOf(cells[i]->imageView()->image()), liveAvatar()) << ids[i];
    }
    // The request count shows only that the request reached the platform. Draining runs the
    // callbacks already queued before the cell is checked.
    dispatch::MainQueue::shared().drain();
    EXPECT_FALSE(cells.back()->imageView()->image()) << "a failed profile keeps what the cell showed";
    for (const auto& request : platform.requests()) EXPECT_EQ(request.path.find("/avatars/"), std::string::npos);
}

TEST_F(LiveAudienceListViewTest, AReusedCellIgnoresTheLateReplyForItsEarlierMember) {
    servePicture("old", ui::Color::fromRGB(0x00FF00));
    servePicture("new", ui::Color::fromRGB(0x0000FF));
    // Holds back the profile of "old" until set_value. If an assert ends the test early,
    // destroying the promise also makes the future ready, so the waiting handler is released.
    std::promise<void> open;
    serveProfileLate("old", {{"avatar", {{"mid", avatarUrl("old")}}}}, open.get_future().share());
    serveProfile("new", {{"avatar", {{"mid", avatarUrl("new")}}}});

    auto view = strip({"old"});
    auto cell = cellsOf(*view).at(0);
    // The request for "old" must be under way before the cell is reused, or there would be no late
    // reply to ignore.
    ASSERT_TRUE(waitFor([&] { return requestsFor(profilePath("old")) == 1; }));
    view->audienceArray = {"new"};
    view->collectionView()->reloadData();
    view->collectionView()->layoutIfNeeded();
    ASSERT_EQ(cellsOf(*view).at(0), cell) << "the same cell, reused";
    EXPECT_EQ(cell->userId(), "new");

    const auto blue = ui::Color::fromRGB(0x0000FF).rgba8();
    // Blue has to appear while the gate is still closed, so the new member's picture may not
    // depend on the old reply.
    ASSERT_TRUE(waitFor([&] { return centreOf(cell->imageView()->image()) == blue; }));
    open.set_value();
    // Three requests are the two profiles and the new picture. The old picture must never join
    // them, as checked at the end.
    ASSERT_TRUE(waitFor([&] { return requestsFor(profilePath("old")) == 1 && platform.requestCount() >= 3; }));
    // Give the late reply every chance to land.
    dispatch::MainQueue::shared().runUntilSeconds([] { return false; }, 0.3);
    EXPECT_EQ(centreOf(cell->imageView()->image()), blue);
    EXPECT_EQ(requestsFor("/avatars/old.png"), 0u);
}

}  // namespace
