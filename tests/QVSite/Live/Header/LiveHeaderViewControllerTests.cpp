/*
 * Checks the header laid over a live room's screen: which parts it shows for each room status,
 * where they sit, and how replies from the platform change them. Tests register replies first,
 * then embed a header for a room, since loading its view already asks for the host's profile and,
 * for an ended room, the viewer total. The member list is fetched only on a separate call. Header
 * and test share the room object, so a profile reply can be seen both in the room's host and in
 * the labels.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HeaderFixture.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "QVSite/Live/Header/LiveAudienceCell.h"
#include "QVSite/Live/Header/LiveAudienceListView.h"
#include "QVSite/Live/Header/LiveHeaderViewController.h"
#include "QVSite/Live/Header/LiveHostView.h"
#include "foundation/Console.h"
#include "support/ScopedTimeZone.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/TestEnvironment.h"
#include "ui/views/ImageView.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/Snapshot.h"
#include "ui/controllers/Window.h"

using QVSite::LiveHeaderViewController;
using testsupport::waitFor;

namespace {

using TimeZone = testsupport::ScopedTimeZone;

const std::string kEndInfo = "/live/store/stream/info";
const std::string kMembers = "/live/store/chat/room/members";

class LiveHeaderTest : public header_test::HeaderTest {
protected:
    // A screen of 375 points that lays the header over its top 60 points.
    std::shared_ptr<LiveHeaderViewController> embed(const std::shared_ptr<QVSite::LiveRoom>& room) {
        // The environment is handed over before view() is first called, because loading the view
        // already sends requests.
        auto header = LiveHeaderViewController::create(room);
        environment.handTo(header);
        screen->addChildViewController(header);
        header->view()->setFrame(ui::Rect(0, 0, 375, 60));
        // The order follows the usual steps for a child controller: add the child, add its view,
        // then tell it that the move is done. The closing layout pass lets callers read frames at
        // once.
        screen->view()->addSubview(header->view());
        header->didMoveToParentViewController(screen.get());
        window->layoutIfNeeded();
        return header;
    }
    void layOut() { window->layoutIfNeeded(); }

    // Only a direct child counts; a view nested deeper in the header is not reported as shown.
    static bool shows(const ui::View& root, const std::shared_ptr<ui::View>& view) {
        return view && view->superview().get() == &root;
    }
    static std::string textOf(const std::shared_ptr<ui::View>& view) {
        return ui::Probe::textOf(*view).value_or("<no text>");
    }

    // The base class comes first: it clears the picture cache, so no picture from an earlier test
    // can answer for a request here.
    void SetUp() override {
        HeaderTest::SetUp();
        screen->view()->setBackgroundColor(ui::Color::fromRGB(0x30405A));
        window = showInWindow(screen);
    }

    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::Window> window;
    testsupport::TestEnvironment environment;
};

TEST_F(LiveHeaderTest, ALiveRoomShowsTheLiveBadgeAndTheHostView) {
    servePicture("tiny", ui::Color::fromRGB(0xFF8800));
    // The host view takes the "tiny" address, unlike the audience strip, which takes "mid". The
    // "x" under "mid" would show up in avatarURL if the wrong key were read.
    serveProfile("host1", {{"nick", "小王"}, {"avatar", {{"tiny", avatarUrl("tiny")}, {"mid", "x"}}}});
    auto room = header_test::room(1, "host1");
    auto header = embed(room);
    auto root = header->view();

    auto badge = header->livingIconView();
    ASSERT_TRUE(shows(*root, badge));
    EXPECT_EQ(badge->frame(), ui::Rect(305, 10, 60, 20));
    EXPECT_EQ(badge->layer().cornerRadius, 10);
    EXPECT_EQ(badge->layer().borderColor, ui::Color::white());
    EXPECT_EQ(badge->backgroundColor(), ui::Color::black().withAlpha(0.2));
    ASSERT_EQ(badge->subviews().size(), 2u);
    auto icon = std::dynamic_pointer_cast<ui::ImageView>(badge->subviews()[0]);
    ASSERT_TRUE(icon && icon->image());
    EXPECT_EQ(icon->frame(), ui::Rect(7, 6, 12, 8));
    EXPECT_EQ(textOf(badge->subviews()[1]), "直播中");
    EXPECT_EQ(badge->subviews()[1]->frame(), ui::Rect(22, 5, 31, 10));

    ASSERT_TRUE(shows(*root, header->hostView()));
    EXPECT_EQ(header->hostView()->frame(), ui::Rect(10, 10, 135, 30));
    EXPECT_EQ(header->hostView()->host(), room->host) << "built on the room's own host";
    EXPECT_EQ(root->subviews().back(), header->hostView()) << "the host view on top";
    EXPECT_EQ(root->subviews().front(), header->audienceList());
    EXPECT_EQ(root->subviews().size(), 3u) << "no date or count labels";
    // The strip is 40 points wide before it has any ids, so its left edge is at 375 - 40 = 335.
    EXPECT_EQ(header->audienceList()->frame(), ui::Rect(335, 10, 40, 30));

    // The picture is the last link in the chain, as its address comes from the profile reply. Once
    // it is there, the name and address can be checked without further waiting.
    ASSERT_TRUE(waitFor([&] { return room->host->avatar != nullptr; }));
    EXPECT_EQ(room->host->name, "小王");
    EXPECT_EQ(header->hostView()->nameLabel()->text(), "小王");
    ASSERT_TRUE(room->host->avatarURL);
    EXPECT_EQ(room->host->avatarURL->absoluteString(), avatarUrl("tiny"));
    EXPECT_EQ(header->hostView()->avatarImageView()->image(), room->host->avatar);
    EXPECT_EQ(requestsFor(kEndInfo), 0u);
    EXPECT_EQ(requestsFor(profilePath("host1")), 1u);
}

TEST_F(LiveHeaderTest, AnEndedRoomShowsTheReplayBadgeTheDateAndTheViewerTotal) {
    // The date depends on the local zone, so the zone is fixed. 1500000000 is 02:40 UTC on 14 July
    // 2017, or 10:40 in Shanghai, but still 13 July in zones three or more hours behind UTC.
    TimeZone zone("Asia/Shanghai");
    serveProfile("host2", {{"nick", "老李"}});
    serveJson(kEndInfo, R"({"memberCount":5})");
    auto room = header_test::room(2, "host2", 1500000000);
    auto header = embed(room);
    auto root = header->view();

    auto badge = header->livingIconView();
    EXPECT_EQ(badge->frame(), ui::Rect(315, 10, 50, 20));
    ASSERT_EQ(badge->subviews().size(), 1u);
    EXPECT_EQ(textOf(badge->subviews()[0]), "回放");
    EXPECT_EQ(badge->subviews()[0]->center(), (ui::Point{25, 10}));
    EXPECT_FALSE(shows(*root, header->hostView()));

    // The order of the children is strip, badge, date, count, which is why the date is looked up
    // at index 2. The host view is absent.
    ASSERT_EQ(root->subviews().size(), 4u);
    auto date = root->subviews()[2];
    EXPECT_EQ(textOf(date), "2017.07.14");
    EXPECT_EQ(date->frame().origin, (ui::Point{10, 10}));
    EXPECT_EQ(root->subviews()[3], header->countLabel());

    // The total shown is one less than the reply's memberCount: 5 gives 4.
    ASSERT_TRUE(waitFor([&] { return header->countLabel()->text() == "4人观看"; }));
    // The new text can change the label's size, so layout runs again before its frame is compared
    // with the date's lower edge.
    layOut();
    EXPECT_EQ(header->countLabel()->frame().origin, (ui::Point{10, date->frame().maxY()}));
    ASSERT_TRUE(waitFor([&] { return room->host->name == std::optional<std::string>("老李"); }));
    // The search works on one local copy, so begin and end belong to the same container.
    auto query = platform.requests();
    auto info = std::find_if(query.begin(), query.end(), [](const auto& r) { return r.path == kEndInfo; });
    ASSERT_NE(info, query.end());
    EXPECT_EQ(info->queryItem("siteId"), "site9");
    EXPECT_EQ(info->queryItem("streamName"), "stream-host2");
}

TEST_F(LiveHeaderTest, TheViewerTotalNeverShowsBelowZero) {
    TimeZone zone("UTC");
    struct Case {
        std::string reply;
        std::string shown;
    };
    // One is taken off and the result held at zero: 31 gives 30, while 1 and 0 both give 0. A
    // missing count or one sent as a string counts as zero, and -1e30, far outside the integer
    // range, must also end at 0.
    for (const auto& c : {Case{R"({"memberCount":1})", "0人观看"}, Case{R"({"memberCount":0})", "0人观看"},
                          Case{R"({})", "0人观看"}, Case{R"({"memberCount":"12"})", "0人观看"},
                          Case{R"({"memberCount":31})", "30人观看"}, Case{R"({"memberCount":-1e30})", "0人观看"}}) {
        serveJson(kEndInfo, c.reply);
        auto header = embed(header_test::room(2, "h", 0));
        // The label is empty until a reply is handled, so even the text for zero proves that the
        // reply was processed.
        EXPECT_TRUE(waitFor([&] { return header->countLabel()->text() == c.shown; })) << c.reply;
        header->view()->removeFromSuperview();
    }
}

TEST_F(LiveHeaderTest, AFailedViewerTotalLeavesTheCountEmptyAndSaysSoOnTheConsole) {
    foundation::Console::Capture console;
    serveJson(kEndInfo, R"({"msg":"没有这个直播"})", 400);
    auto header = embed(header_test::room(2, "h", 0));
    // The console line joins the call's name and the server's message without a space. Waiting for
    // it shows that the failure was handled, so the empty label below is not just a reply still on
    // its way.
    ASSERT_TRUE(waitFor([&] { return console.contains("GetLiveEndInfo没有这个直播"); }));
    EXPECT_EQ(header->countLabel()->text(), "");
}

TEST_F(LiveHeaderTest, OtherStatusesShowOnlyAnEmptyBadgeAndTheStrip) {
    // Neither 1 (live) nor 2 (ended) is among these, so the header adds no host view, date or
    // count. Only the strip and the badge remain, the badge at the replay size but without
    // content.
    for (long status : {3L, 0L, 7L, -1L}) {
        // Each status gets its own host id, -1 giving "h0" and 3 giving "h4", so the count of one
        // profile request below holds for each pass separately.
        auto header = embed(header_test::room(status, "h" + std::to_string(status + 1)));
        auto root = header->view();
        EXPECT_EQ(root->subviews().size(), 2u) << status;
        EXPECT_EQ(header->livingIconView()->frame(), ui::Rect(315, 10, 50, 20)) << status;
        EXPECT_TRUE(header->livingIconView()->subviews().empty()) << status;
        EXPECT_TRUE(waitFor([&] { return requestsFor(profilePath("h" + std::to_string(status + 1))) == 1; }))
            << "the profile is still asked for";
        header->view()->removeFromSuperview();
    }
    EXPECT_EQ(requestsFor(kEndInfo), 0u);
}

TEST_F(LiveHeaderTest, ABadgeOrStripHiddenBeforeLoadingStaysHidden) {
    auto room = header_test::room(1, "h");
    // The header is not embedded here, because embed() loads the view and the parts have to be
    // hidden before that. They can be reached earlier, as they exist without the view, and loading
    // must keep the same objects and their hidden state.
    auto header = LiveHeaderViewController::create(room);
    environment.handTo(header);
    auto badge = header->livingIconView();
    auto strip = header->audienceList();
    auto host = header->hostView();
    badge->setHidden(true);
    strip->setHidden(true);
    EXPECT_FALSE(header->isViewLoaded());
    header->loadViewIfNeeded();
    EXPECT_EQ(header->livingIconView(), badge);
    EXPECT_EQ(header->hostView(), host);
    EXPECT_TRUE(shows(*header->view(), badge) && badge->isHidden());
    EXPECT_TRUE(shows(*header->view(), strip) && strip->isHidden());
}

TEST_F(LiveHeaderTest, TheStripIsFortyPointsWidePerId) {
    auto header = embed(header_test::room(1, "h"));
    auto strip = header->audienceList();
    // An empty array has the width of one cell only until the first update; afterwards no ids
    // means a width of 0.
    EXPECT_EQ(strip->frame().width(), 40) << "before the first update";
    struct Case {
        std::vector<std::string> ids;
        double width;
    };
    for (const auto& c : {Case{{"a", "b", "c"}, 120}, Case{{}, 0}, Case{{"a", "b", "c", "d", "e"}, 200}}) {
        strip->audienceArray = c.ids;
        // Setting the array does not resize the strip; this call does. The right edge stays at
        // 375, so three ids give x = 375 - 120 = 255.
        header->updatCollectionViewWidth();
        EXPECT_EQ(strip->frame(), ui::Rect(375 - c.width, 10, c.width, 30));
        EXPECT_EQ(strip->collectionView()->visibleCells().size(), c.ids.size());
        // Repeated updates must leave a single width constraint. A second one with another
        // constant would contradict the first.
        EXPECT_EQ(header->audienceListViewWidthConstrain()->constraints().size(), 1u);
    }
}

TEST_F(LiveHeaderTest, AMemberListSetsTheViewerCountAndLeavesTheStripAlone) {
    auto header = embed(header_test::room(1, "h"));
    header->audienceList()->audienceArray = {"x"};
    struct Case {
        std::string reply;
        std::string shown;
    };
    foundation::Console::Capture console;
    // The count is one less than the number of ids and never below zero: three ids give 2, one or
    // none gives 0. A reply that is not a list gives 0, and so does a list with a single entry
    // that is no string: ["h","a",3] is not counted as 2.
    for (const auto& c : {Case{R"(["h","a","b"])", "观看人数 2人"}, Case{R"(["h"])", "观看人数 0人"},
                          Case{R"([])", "观看人数 0人"}, Case{R"({"a":"b"})", "观看人数 0人"},
                          Case{R"(["h","a",3])", "观看人数 0人"}, Case{R"("h")", "观看人数 0人"}}) {
        header->handleMemberList(*foundation::Json::parse(c.reply));
        EXPECT_EQ(header->hostView()->countLabel()->text(), c.shown) << c.reply;
        // The console line puts the prefix before a text that already starts with it, so the words
        // appear twice.
        EXPECT_EQ(console.lines().back(), "观看人数 " + c.shown);
    }
    // The strip still holds the id set before the loop, so none of the replies was copied into it.
    EXPECT_EQ(header->audienceList()->audienceArray, std::vector<std::string>{"x"});
}

TEST_F(LiveHeaderTest, CountsTheMembersThePlatformHasInTheRoom) {
    testsupport::FakeLiveApi live(platform);
    live.addMember({"host7", "主播七", "", avatarUrl("mid"), avatarUrl("tiny")});
    servePicture("tiny", ui::Color::fromRGB(0x884422));
    testsupport::FakeLiveApi::Room record;
    record.siteId = "site9";
    record.streamName = "stream-host7";
    record.ownerId = "host7";
    record.roomId = "room-host7";
    record.members = {"host7", "v1", "v2", "v3"};
    // The record deliberately disagrees with itself: four members but a memberCount of 9. A live
    // header must show 4 - 1 = 3 from the member list and an ended one 9 - 1 = 8 from the count,
    // so each number tells where it came from.
    record.memberCount = 9;
    live.addRoom(record);

    auto room = header_test::room(1, "host7");
    auto header = embed(room);
    header->loadMemberList();
    ASSERT_TRUE(waitFor([&] { return header->hostView()->countLabel()->text() == "观看人数 3人"; }));
    ASSERT_TRUE(waitFor([&] { return room->host->avatar != nullptr; }));
    EXPECT_EQ(header->hostView()->nameLabel()->text(), "主播七");
    EXPECT_EQ(centreOf(header->hostView()->avatarImageView()->image()), ui::Color::fromRGB(0x884422).rgba8())
        << "the tiny picture";
    EXPECT_EQ(header->audienceList()->audienceArray, std::vector<std::string>{}) << "the strip is the screen's";

    auto replay = header_test::room(2, "host7");
    auto ended = embed(replay);
    ASSERT_TRUE(waitFor([&] { return ended->countLabel()->text() == "8人观看"; }));

    foundation::Console::Capture console;
    // The header reads the id from the shared room at each call, so changing it here makes the
    // next fetch fail. The console line marks the end of that failure, after which the old count
    // must still stand.
    room->roomID = "no-such-room";
    header->loadMemberList();
    ASSERT_TRUE(waitFor([&] { return console.contains("拉取观众列表"); }));
    EXPECT_EQ(header->hostView()->countLabel()->text(), "观看人数 3人") << "the last count stays";
}

TEST_F(LiveHeaderTest, AProfileWithoutAUsableAvatarSetsOnlyTheName) {
    struct Case {
        std::string id;
        nlohmann::json profile;
        std::optional<std::string> name;
    };
    // A nick that is missing or not a string sets an empty name, not none. An address is refused
    // when it is a script, a number or present only under "mid", which the host view does not
    // read.
    const Case cases[] = {
        {"p1", {{"nick", "甲"}}, "甲"},
        {"p2", {{"nick", "乙"}, {"avatar", {{"tiny", "javascript:alert(1)"}}}}, "乙"},
        {"p3", {{"avatar", {{"tiny", 5}}}}, ""},
        {"p4", {{"nick", 12}, {"avatar", {{"mid", avatarUrl("a")}}}}, ""},
    };
    for (const auto& c : cases) {
        serveProfile(c.id, c.profile);
        auto room = header_test::room(1, c.id);
        room->host->name = std::nullopt;  // so that the reply shows, even when it sets the empty name
        auto header = embed(room);
        // With no name at all the label shows the fallback word, while an empty name shows as
        // empty text. That difference makes the reply visible for "p3" and "p4".
        EXPECT_EQ(header->hostView()->nameLabel()->text(), "主播");
        ASSERT_TRUE(waitFor([&] { return room->host->name.has_value(); })) << c.id;
        EXPECT_EQ(room->host->name, c.name);
        EXPECT_EQ(header->hostView()->nameLabel()->text(), *c.name);
        EXPECT_FALSE(room->host->avatarURL) << c.id;
        header->view()->removeFromSuperview();
    }
    dispatch::MainQueue::shared().drain();
    for (const auto& request : platform.requests()) EXPECT_EQ(request.path.find("/avatars/"), std::string::npos);
}

TEST_F(LiveHeaderTest, SnapshotsOfTheLiveAndTheEndedHeader) {
    // The ended header prints a date, so its picture would otherwise vary with the machine's zone.
    TimeZone zone("Asia/Shanghai");
    servePicture("tiny", ui::Color::fromRGB(0xE0A040));
    servePicture("m", ui::Color::fromRGB(0x40A0E0));
    serveProfile("host1", {{"nick", "小王的直播间"}, {"avatar", {{"tiny", avatarUrl("tiny")}}}});
    serveProfile("v1", {{"avatar", {{"mid", avatarUrl("m")}}}});
    serveProfile("v2", {{"nick", "v2"}});
    serveJson(kEndInfo, R"({"memberCount":128})");
    serveJson(kMembers, R"(["host1","v1","v2"])");

    auto live = header_test::room(1, "host1");
    auto header = embed(live);
    header->audienceList()->audienceArray = {"v1", "v2"};
    // The strip is widened by hand for its two ids; otherwise it would stay at 40 points and have
    // no room for the second cell.
    header->updatCollectionViewWidth();
    header->loadMemberList();
    // The pictures are taken only when everything has arrived: the host's avatar, the count of 3 -
    // 1 = 2, and both cells. The cells come from visibleCells on each poll, so the check does not
    // rely on ones fetched earlier.
    ASSERT_TRUE(waitFor([&] {
        auto cells = header->audienceList()->collectionView()->visibleCells();
        return live->host->avatar && header->hostView()->countLabel()->text() == "观看人数 2人" && cells.size() == 2 &&
               std::all_of(cells.begin(), cells.end(), [](const auto& cell) {
                   auto avatar = std::dynamic_pointer_cast<QVSite::LiveAudienceCell>(cell);
                   const bool pictured = avatar && avatar->userId() == "v1";
                   // For "v1" some picture is not enough, since it could be the placeholder; its
                   // centre must have the served colour. "v2" has no avatar, so the placeholder
                   // will do.
                   return avatar && avatar->imageView()->image() &&
                          (!pictured || centreOf(avatar->imageView()->image()) == ui::Color::fromRGB(0x40A0E0).rgba8());
               });
    }));
    // The files go to the system's temporary folder under fixed names. The test checks that they
    // were written and that a snapshot is not tiny; it compares them with no stored picture.
    const auto folder = std::filesystem::temp_directory_path();
    ASSERT_TRUE(ui::writeSnapshot(*window, (folder / "qvsite-live-header.png").string(), 2));
    ASSERT_TRUE(ui::writeSnapshot(*header->hostView(), (folder / "qvsite-live-host-view.png").string(), 3));
    EXPECT_GT(ui::snapshot(*header->view()).size(), 1000u);
    // The live header has to leave the screen first, or it would show in the ended header's
    // snapshot as well.
    header->view()->removeFromSuperview();

    auto ended = embed(header_test::room(2, "host1", 1500000000));
    ASSERT_TRUE(waitFor([&] { return ended->countLabel()->text() == "127人观看"; }));
    ASSERT_TRUE(ui::writeSnapshot(*window, (folder / "qvsite-live-header-ended.png").string(), 2));
}

}  // namespace
