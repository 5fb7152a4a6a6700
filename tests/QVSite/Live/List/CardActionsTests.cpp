/*
 * Checks what the cards of the live list show and what tapping or long-pressing them does. Most
 * cases fill the fake live service with rooms, open the list screen and then act on its cards; the
 * screen records the rooms it would open, so the list stays in front. Deletion runs from a long
 * press through a confirming alert to a request, and the list changes only after a successful
 * answer. Alerts are closed and settled before the next one is awaited.
 */
#include <algorithm>
#include <future>

#include "QVSite/App/Hosts.h"
#include "QVSite/Audience/AudienceViewController.h"
#include "QVSite/Live/List/LiveListFixture.h"
#include "ui/controls/LongPressGestureRecognizer.h"
#include "ui/controllers/Probe.h"

namespace QVSite {
namespace {

using CardActionsTest = LiveListTest;
using ui::GestureState;

TEST_F(CardActionsTest, ACardShowsItsRoomAndForgetsTheLastOne) {
    auto card = LiveRoomListCell::create({0, 0, 351, 99}, "LiveListCell");
    // One cell serves all the cases, as a reused card does, so anything left over from the
    // previous room shows up as a failure.
    auto& cell = *card;
    auto host = LiveUser::create("7", std::nullopt);
    struct Case {
        const char* name;
        std::int64_t status;
        std::optional<std::int64_t> duration;
        std::optional<std::string> sceneName;
        std::optional<std::string> hostName;
        std::string title, time;
        bool living, review, timeShown;
    };
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. 90000 seconds are 25 hours and show as
    // 01:00:00, because whole days are dropped; missing and negative durations show zero. Status 1
    // has just the live badge, 2 just the replay badge, and the other values tried have both. A
    // scene name that is present wins even when empty; otherwise the title is built from the
    // host's name, which may be missing.
    const Case cases[] = {
        {"live", 1, 3725, std::nullopt, "Ann", "Ann正在直播", "时长 01:02:05", true, false, false},
        {"ended", 2, 3725, "Show", "Ann", "Show", "时长 01:02:05", false, true, true},
        {"away", 3, 90000, "", "Ann", "", "时长 01:00:00", true, true, true},
        {"unknown status", 9, std::nullopt, std::nullopt, std::nullopt, "正在直播", "时长 00:00:00", true, true, true},
        {"negative", 2, -5, std::nullopt, "", "正在直播", "时长 00:00:00", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host is shared by the rooms of all cases, so its name has to be set before the card
        // reads it.
        host->name = c.hostName;
        auto room = LiveRoom::create("r", host, "s", "", "st", c.status, std::nullopt, c.sceneName, std::nullopt, "", 0,
                                     c.duration);
        cell.setRoom(room);
        EXPECT_EQ(cell.titleLabel()->text(), c.title);
        EXPECT_EQ(cell.livingIconView()->isHidden(), !c.living);
        EXPECT_EQ(cell.reviewIcon()->isHidden(), !c.review);
        EXPECT_EQ(cell.timeLabel()->isHidden(), !c.timeShown);
        EXPECT_EQ(cell.timeLabel()->text(), c.time);
        // The badge must not act as a button of its own, since a tap on it has to open the card's
        // room.
        EXPECT_FALSE(cell.reviewIcon()->isEnabled());
    }
}

TEST_F(CardActionsTest, ATapOpensARoomUnlessItIsTheMembersOwnLiveOne) {
    live->addRoom(room("other", "2002", 1));
    live->addRoom(room("mine_ended", memberId, 2));
    // The list puts the room added last in front, so the member's own ended room is rooms[0].
    open();
    ASSERT_EQ(screen->rooms.size(), 2u);
    ASSERT_TRUE(screen->collectionView()->tapItem({0, 0}));
    ASSERT_TRUE(screen->collectionView()->tapItem({0, 1}));
    ASSERT_EQ(screen->opened.size(), 2u);
    EXPECT_EQ(screen->opened[0], screen->rooms[0]);
    EXPECT_EQ(screen->opened[1], screen->rooms[1]);

    // Changing the status in place, without a reload, shows that the check is made at the moment
    // of the tap.
    screen->rooms[0]->status = 1;  // the member's own room went live since the load
    ASSERT_TRUE(screen->collectionView()->tapItem({0, 0}));
    auto alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "不能进入自己的直播");
    EXPECT_EQ(screen->opened.size(), 2u);
    alert->tapAction("确定");
    settle();

    // Calls the handler directly with an index past the end of a list of two, as a tap on an
    // outdated card might; it must answer with an alert and not read the missing room.
    screen->didSelectItem(*screen->collectionView(), {0, 5});
    alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "当前房间不存在，请刷新后再尝试");
}

// A person's finger (or click) anywhere on a card opens its room, also on the card's badges.
TEST_F(CardActionsTest, AFingerOnAnyPartOfTheCardOpensItsRoom) {
    live->addRoom(room("other_live", "2002", 1));
    live->addRoom(room("other_ended", "2002", 2));
    open();
    auto shown = cards();
    ASSERT_EQ(shown.size(), 2u);
    // The positions are looked up rather than assumed; with two cards the other one is 1 minus the
    // first.
    const std::size_t liveCard = screen->rooms[0]->status == 1 ? 0 : 1, endedCard = 1 - liveCard;
    struct Case {
        const char* name;
        std::size_t card;
        std::shared_ptr<ui::View> part;
    };
    const Case cases[] = {
        {"title of the live room", liveCard, shown[liveCard]->titleLabel()},
        {"live badge", liveCard, shown[liveCard]->livingIconView()},
        {"title of the ended room", endedCard, shown[endedCard]->titleLabel()},
        {"replay badge", endedCard, shown[endedCard]->reviewIcon()},
    };
    ui::Probe finger(window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each part, so the size of 1 below belongs to this tap alone.
        screen->opened.clear();
        EXPECT_TRUE(finger.tap(c.part));
        settle();
        ASSERT_EQ(screen->opened.size(), 1u);
        EXPECT_EQ(screen->opened[0], screen->rooms[c.card]);
    }
}

TEST_F(CardActionsTest, AnOpenedRoomIsWatchedOnTheListsOwnStack) {
    auto ended = room("other_ended", "2002", 2);
    ended.pullUrl = "";
    live->addRoom(ended);
    open();
    ASSERT_TRUE(screen->collectionView()->tapItem({0, 0}));
    ASSERT_EQ(screen->opened.size(), 1u);
    // The list's own hand-over, which the recording screen above stands in for.
    screen->QVLiveController::showRoom(screen->opened[0]);
    settle();
    auto watching = std::dynamic_pointer_cast<AudienceViewController>(navigation->topViewController());
    ASSERT_TRUE(watching);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    // Pointer comparison: the audience screen works on the list's own room and user objects, not
    // on copies.
    EXPECT_EQ(watching->room, screen->rooms[0]);
    EXPECT_EQ(watching->user, screen->user);
    EXPECT_TRUE(watching->isViewLoaded());
}

TEST_F(CardActionsTest, OnlyTheMembersOwnEndedRoomsOfferDeletion) {
    live->addRoom(room("other_ended", "2002", 2));
    live->addRoom(room("mine_live_away", memberId, 3));
    live->addRoom(room("mine_ended", memberId, 2));
    open();
    auto shown = cards();
    ASSERT_EQ(shown.size(), 3u);
    // Card 1 is the member's own room but has status 3, and card 2 has ended but belongs to
    // someone else. Each misses one of the two conditions for deletion.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(ui::LongPressGestureRecognizer::simulateLongPress(shown[i]), 2u);
        settle();
        EXPECT_EQ(navigation->presentedViewController(), nullptr) << screen->rooms[i]->streamName;
    }
    // A held press reports began, changed and ended: one alert only.
    EXPECT_EQ(ui::LongPressGestureRecognizer::simulateLongPress(
                  shown[0], {GestureState::Began, GestureState::Changed, GestureState::Changed, GestureState::Ended}),
              4u);
    auto alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), std::nullopt);
    EXPECT_EQ(alert->message(), "是否删除此直播活动？");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1]->style(), ui::AlertAction::Style::Cancel);
    alert->tapAction("取消");
    settle();
    EXPECT_EQ(navigation->presentedViewController(), nullptr);
    EXPECT_EQ(screen->rooms.size(), 3u);
    // Cancelling must leave the service untouched as well as the list.
    EXPECT_EQ(requestsTo("/live/store/stream/delete"), 0u);
}

TEST_F(CardActionsTest, ConfirmedDeletionRemovesThePressedRoomEvenWhenTheListMoved) {
    live->addRoom(room("mine_ended", memberId, 2));
    open();
    ASSERT_EQ(screen->rooms.size(), 1u);
    auto pressed = screen->rooms[0];
    // The deletion is answered only once the list has moved.
    std::promise<void> moved;
    // The handler has to be copyable, which a plain future is not. If a check fails before the
    // value is set, destroying the promise still ends the wait, so the handler cannot hang.
    std::shared_future<void> listMoved = moved.get_future().share();
    platform->route(Hosts::apiHost, "POST", "/live/store/stream/delete",
                    [listMoved](const testsupport::CapturedRequest&, testsupport::FakeReply& reply) {
                        listMoved.wait();
                        reply.body = R"({"code":0})";
                    });
    ui::LongPressGestureRecognizer::simulateLongPress(cards()[0]);
    auto alert = waitForAlert();
    ASSERT_TRUE(alert);
    alert->tapAction("确定");
    settle();
    // Not locked while the deletion is out.
    EXPECT_EQ(screen->busyCount(), 0);
    // The request must be out before the list is changed, otherwise the deletion would not have
    // been started against the old order.
    ASSERT_TRUE(testsupport::waitFor([&] { return requestsTo("/live/store/stream/delete") == 1; }));
    auto newer = LiveRoom::create(*foundation::Json::parse(R"({"streamName":"newer","ownerId":"2002","status":1})"));
    // The pressed room moves from index 0 to 1. A removal by remembered index would now take out
    // the newer room, so the room itself has to be found again.
    screen->rooms.insert(screen->rooms.begin(), newer);
    screen->collectionView()->reloadData();
    moved.set_value();
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->rooms.size() == 1; }));
    EXPECT_EQ(screen->rooms[0], newer);
    // The list's own lookups may still come in after it on a busy machine.
    auto requests = platform->requests();
    auto request = std::find_if(requests.begin(), requests.end(),
                                [](const auto& r) { return r.path == "/live/store/stream/delete"; });
    ASSERT_NE(request, requests.end());
    EXPECT_EQ(request->formField("siteId"), siteId);
    EXPECT_EQ(request->formField("streamName"), "mine_ended");
    EXPECT_EQ(cards().size(), 1u);
}

TEST_F(CardActionsTest, TheLastDeletedRoomBringsThePlaceholderBack) {
    live->addRoom(room("mine_ended", memberId, 2));
    open();
    ui::LongPressGestureRecognizer::simulateLongPress(cards()[0]);
    auto alert = waitForAlert();
    ASSERT_TRUE(alert);
    alert->tapAction("确定");
    settle();
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->rooms.empty(); }));
    // The fake service has lost the room too, so the empty list reflects a real deletion and not
    // just a local one.
    EXPECT_TRUE(live->rooms().empty());
    EXPECT_TRUE(screen->collectionView()->showPlaceholder());
    EXPECT_TRUE(cards().empty());
}

TEST_F(CardActionsTest, AFailedDeletionKeepsTheCardAndShowsTheText) {
    live->addRoom(room("mine_ended", memberId, 2));
    open();
    // Replaces the fake service's normal answer, so the room stays on both sides and the text in
    // "msg" is what the member gets to read.
    platform->reply(Hosts::apiHost, "POST", "/live/store/stream/delete", 400, R"({"msg":"直播不存在"})");
    ui::LongPressGestureRecognizer::simulateLongPress(cards()[0]);
    auto alert = waitForAlert();
    ASSERT_TRUE(alert);
    alert->tapAction("确定");
    settle();
    // The confirming alert is gone after settling, so this one is the report of the failure.
    alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "失败");
    EXPECT_EQ(alert->message(), "直播不存在");
    EXPECT_EQ(screen->rooms.size(), 1u);
    EXPECT_EQ(cards().size(), 1u);
    EXPECT_EQ(screen->busyCount(), 0);
}

}  // namespace
}  // namespace QVSite
