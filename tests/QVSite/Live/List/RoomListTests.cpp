/*
 * Drives the room list screen against a fake live platform and checks which rooms it keeps, what
 * it asks for, when it is locked and where its cards lie. Rooms are set up before the screen is
 * shown, because showing it starts the first load. Most tests then call open(), which waits for
 * that load; two show the screen by hand, one to look at it while a request is out and one to put
 * it on a presenter.
 */
#include <filesystem>

#include "QVSite/App/Hosts.h"
#include "QVSite/Live/List/LiveListFixture.h"
#include "foundation/Console.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/Snapshot.h"

namespace QVSite {
namespace {

using RoomListTest = LiveListTest;

TEST_F(RoomListTest, AnEmptyListShowsThePlaceholderAndLooksNothingUp) {
    open();
    EXPECT_TRUE(screen->rooms.empty());
    EXPECT_TRUE(screen->collectionView()->showPlaceholder());
    EXPECT_FALSE(screen->collectionView()->textPlaceholder()->isHidden());
    EXPECT_EQ(screen->collectionView()->textPlaceholder()->text(), "木有人在直播~下拉刷新试试");
    EXPECT_EQ(requestsTo("/live/store/stream/list/all"), 1u);
    EXPECT_EQ(requestsTo("/live/store/stream/scene/config"), 0u);
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_FALSE(ui::Application::shared().isNetworkActivityIndicatorVisible());
}

// Status 1 is a live room. The member's own live rooms are dropped before any lookup, so both go
// and the list falls back to the placeholder as if nothing had come.
TEST_F(RoomListTest, TheMembersOwnLiveRoomsAreLeftOutWithoutLookups) {
    live->addRoom(room("mine_a", memberId, 1));
    live->addRoom(room("mine_b", memberId, 1));
    open();
    EXPECT_TRUE(screen->rooms.empty());
    EXPECT_TRUE(screen->collectionView()->showPlaceholder());
    EXPECT_EQ(requestsTo("/live/store/stream/scene/config"), 0u);
}

TEST_F(RoomListTest, ListsOtherRoomsAndOwnEndedOnesAndFillsThemIn) {
    auto other = room("other_live", "2002", 1);
    other.sceneName = "Evening show";
    live->addRoom(other);
    live->addRoom(room("mine_ended", memberId, 2, 3725));
    live->addRoom(room("mine_away", memberId, 3, 90000));
    live->addRoom(room("mine_live", memberId, 1));
    open();
    // The rooms stand in the reverse of the order they were added, and mine_live, added last, is
    // left out: three of four remain.
    ASSERT_EQ(screen->rooms.size(), 3u);
    EXPECT_EQ(screen->rooms[0]->streamName, "mine_away");
    EXPECT_EQ(screen->rooms[1]->streamName, "mine_ended");
    EXPECT_EQ(screen->rooms[2]->streamName, "other_live");
    EXPECT_FALSE(screen->collectionView()->showPlaceholder());

    // Every room is looked up with the screen's site id; titles and names come in.
    ASSERT_TRUE(testsupport::waitFor([&] {
        // The lookups may still be out when open() returns. sceneName is optional, so a present
        // but empty title, as for mine_away, already counts as filled in.
        return screen->rooms[2]->sceneName && screen->rooms[2]->host->name == "Other" && screen->rooms[0]->sceneName;
    }));
    EXPECT_EQ(screen->rooms[2]->sceneName, "Evening show");
    EXPECT_EQ(screen->rooms[0]->sceneName, "");
    for (const auto& r : platform->requests()) {
        if (r.path == "/live/store/stream/scene/config") {
            EXPECT_EQ(r.scheme, "http");
            EXPECT_EQ(r.queryItems.find("siteId")->second, siteId);
        }
    }
    // The cards are loaded again so that their labels show the titles that came in late.
    screen->collectionView()->reloadData();
    auto shown = cards();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2]->titleLabel()->text(), "Evening show");
    EXPECT_TRUE(shown[2]->timeLabel()->isHidden());
    EXPECT_EQ(shown[1]->timeLabel()->text(), "时长 01:02:05");
    // 90000 seconds are 25 hours, but the hours start again after a day: 90000 - 86400 = 3600,
    // shown as one hour.
    EXPECT_EQ(shown[0]->timeLabel()->text(), "时长 01:00:00");
}

TEST_F(RoomListTest, ShowsAtMostTheFirstTwentyRooms) {
    for (int i = 0; i < 25; ++i) live->addRoom(room("s" + std::to_string(i), "2002", 2));
    open();
    // Of s0 to s24 the last added comes first, so s24 leads and s5 is the last one kept.
    ASSERT_EQ(screen->rooms.size(), 20u);
    EXPECT_EQ(screen->rooms[0]->streamName, "s24");
    auto list = platform->requests();
    auto request =
        std::find_if(list.begin(), list.end(), [](const auto& r) { return r.path == "/live/store/stream/list/all"; });
    ASSERT_NE(request, list.end());
    EXPECT_EQ(request->queryItems.find("offset")->second, "0");
    EXPECT_EQ(request->queryItems.find("limit")->second, "20");
}

TEST_F(RoomListTest, AFailedRefreshKeepsTheCardsAndShowsTheText) {
    live->addRoom(room("kept", "2002", 2));
    open();
    ASSERT_EQ(screen->rooms.size(), 1u);
    auto before = screen->rooms[0];
    // Set after open(), so that the first load fills the list and only the refresh fails.
    platform->reply(Hosts::apiHost, "GET", "/live/store/stream/list/all", 400, R"({"msg":"站点已关闭"})");
    screen->refreshHeader()->pull(80);
    screen->refreshHeader()->release();
    auto alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "失败");
    EXPECT_EQ(alert->message(), "站点已关闭");
    ASSERT_EQ(screen->rooms.size(), 1u);
    // Shared pointers are compared: the old room object itself must still be there, not an equal
    // one built again.
    EXPECT_EQ(screen->rooms[0], before);
    EXPECT_EQ(cards().size(), 1u);
    EXPECT_FALSE(screen->refreshHeader()->isRefreshing());
    EXPECT_EQ(screen->busyCount(), 0);
}

TEST_F(RoomListTest, StaysBusyUntilEveryRequestOfItsOwnHasEnded) {
    // The stall has to be in place before the screen is shown, or the list could end at once.
    // open() cannot be used here, since it waits for an idle screen.
    platform->stall(Hosts::apiHost, "GET", "/live/store/stream/list/all");
    screen = std::make_shared<RecordingLiveController>(siteId, memberId);
    environment.handTo(screen);
    navigation = ui::NavigationController::create(screen);
    window = showInWindow(navigation);
    // The permission check ends first; the list is still out, so the screen stays locked.
    ASSERT_TRUE(testsupport::waitFor([&] { return !screen->createStreamButton()->isHidden(); }));
    EXPECT_EQ(screen->busyCount(), 1);
    EXPECT_FALSE(screen->view()->isUserInteractionEnabled());
    EXPECT_FALSE(navigation->navigationBar()->isUserInteractionEnabled());
    EXPECT_TRUE(ui::Application::shared().isNetworkActivityIndicatorVisible());
    // The back button does nothing meanwhile.
    window->layoutIfNeeded();
    EXPECT_EQ(navigation->navigationBar()->hitTest({20, 20}), nullptr);

    platform->releaseStalls();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(screen->view()->isUserInteractionEnabled());
    EXPECT_TRUE(navigation->navigationBar()->isUserInteractionEnabled());
    EXPECT_FALSE(ui::Application::shared().isNetworkActivityIndicatorVisible());
}

TEST_F(RoomListTest, TheBackButtonDismissesTheWholeLiveFlow) {
    auto presenter = std::make_shared<ui::ViewController>();
    window = showInWindow(presenter);
    screen = std::make_shared<RecordingLiveController>(siteId, memberId);
    environment.handTo(screen);
    navigation = ui::NavigationController::create(screen);
    presenter->present(navigation, false);
    settle();
    ASSERT_TRUE(waitIdle());
    // The screen is the only one on its navigation stack, so going back has nothing to return to
    // there and has to close the presented navigation controller instead.
    screen->popViewController();
    settle();
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(RoomListTest, Snapshot) {
    auto away = room("away", "2002", 3, 4000);
    away.sceneName = "Cooking with a very long title that will not fit on one card line";
    live->addRoom(away);
    live->addRoom(room("ended", memberId, 2, 3725));
    live->addRoom(room("live", "2002", 1));
    open();
    // Added first, the long-titled room ends up at index 2; its title must be in before the
    // picture is taken.
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->rooms.size() == 3 && screen->rooms[2]->sceneName; }));
    screen->collectionView()->reloadData();
    auto path = std::filesystem::temp_directory_path() / "qvsite-live-room-list.png";
    ASSERT_TRUE(ui::writeSnapshot(*window, path.string()));
    auto shown = cards();
    ASSERT_EQ(shown.size(), 3u);
    // Below the bars, one card per row, 12 points apart, 99 high.
    EXPECT_EQ(screen->collectionView()->contentOffset().y, -64);
    EXPECT_EQ(shown[0]->frame(), (ui::Rect{12, 12, 375 - 24, 99}));
    EXPECT_EQ(shown[1]->frame().y(), 12 + 99 + 12);
    EXPECT_EQ(shown[0]->avatarImageView()->frame(), (ui::Rect{8.5, 8.5, 82, 82}));
    // The title starts at 8.5 + 82 + 16.5 = 107, in line with the icon, whose top is at 99 - 16 -
    // 20 = 63.
    EXPECT_EQ(shown[0]->titleLabel()->frame().x(), 8.5 + 82 + 16.5);
    EXPECT_EQ(shown[0]->livingIconView()->frame(), (ui::Rect{107, 99 - 16 - 20, 60, 20}));
}

TEST_F(RoomListTest, EmptySnapshot) {
    open();
    auto path = std::filesystem::temp_directory_path() / "qvsite-live-room-list-empty.png";
    ASSERT_TRUE(ui::writeSnapshot(*window, path.string()));
    auto picture = screen->collectionView()->imagePlaceholder()->frame();
    EXPECT_EQ(picture.width(), 220);
    // The height follows from the width by the ratio 412 to 554, about 163.6.
    EXPECT_DOUBLE_EQ(picture.height(), 220 * 412.0 / 554);
    EXPECT_EQ(picture.y(), 100);
    EXPECT_EQ(screen->collectionView()->textPlaceholder()->frame().y(), picture.maxY() + 15);
}

}  // namespace
}  // namespace QVSite
