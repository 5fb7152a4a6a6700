/*
 * Checks how a JSON record becomes a LiveRoom with its host, when two users count as equal, and
 * how a chat line is measured for its bubble. The room tests pass literal records through json()
 * to LiveRoom::create() and tell present but empty values from absent ones. The others build their
 * objects directly.
 */
#include <gtest/gtest.h>

#include <limits>

#include "QVSite/Live/LiveMessage.h"
#include "QVSite/Live/LiveRoom.h"
#include "QVSite/Live/LiveUser.h"
#include "ui/text/TextMeasure.h"

namespace QVSite {
namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON; it need not be an
// object.
foundation::Json json(const char* text) { return *foundation::Json::parse(text); }

TEST(LiveRoomTest, ReadsEveryFieldOfARecord) {
    auto room = LiveRoom::create(json(R"({"roomId":"r1","ownerId":"1001","siteId":"s9","RTMPPullUrl":"rtmp://pull/x",
        "streamName":"st_1","status":2,"videoUrl":"https://v/x.mp4","createdAt":1700000000,"duration":3725,
        "sceneName":"ignored","pushUrl":"ignored"})"));
    EXPECT_EQ(room->roomID, "r1");
    EXPECT_EQ(room->host->ID, "1001");
    // Compared with an optional holding "", so an absent name would fail. The record carries no
    // name, and the host still gets an empty one, while avatar and phone stay absent.
    EXPECT_EQ(room->host->name, std::optional<std::string>(""));
    EXPECT_FALSE(room->host->avatarURL);
    EXPECT_FALSE(room->host->avatar);
    EXPECT_FALSE(room->host->phone);
    EXPECT_EQ(room->siteId, "s9");
    EXPECT_EQ(room->pullURL, "rtmp://pull/x");
    EXPECT_EQ(room->streamName, "st_1");
    EXPECT_EQ(room->status, 2);
    EXPECT_EQ(room->videoUrl, std::optional<std::string>("https://v/x.mp4"));
    EXPECT_EQ(room->createdAt, std::optional<std::int64_t>(1700000000));
    EXPECT_EQ(room->duration, std::optional<std::int64_t>(3725));
    EXPECT_FALSE(room->pushURL);
    EXPECT_FALSE(room->sceneName);
    EXPECT_FALSE(room->introduce);
}

// A value of the wrong kind counts as absent and is not converted: the duration "60" gives 0, not
// 60. A record that is an array or a string gives the same empty room.
TEST(LiveRoomTest, AnEmptyOrMistypedRecordGivesEmptyPresentValues) {
    for (const char* text :
         {"{}", R"({"roomId":7,"ownerId":null,"status":"1","duration":"60","createdAt":[1]})", "[]", "\"room\""}) {
        SCOPED_TRACE(text);
        auto room = LiveRoom::create(json(text));
        EXPECT_EQ(room->roomID, "");
        EXPECT_EQ(room->host->ID, "");
        EXPECT_EQ(room->host->name, std::optional<std::string>(""));
        EXPECT_EQ(room->status, 0);
        EXPECT_EQ(room->videoUrl, std::optional<std::string>(""));
        EXPECT_EQ(room->createdAt, std::optional<std::int64_t>(0));
        EXPECT_EQ(room->duration, std::optional<std::int64_t>(0));
    }
}

TEST(LiveRoomTest, KeepsAnUnknownStatusAsItCame) {
    EXPECT_EQ(LiveRoom::create(json(R"({"status":3})"))->status, 3);
    EXPECT_EQ(LiveRoom::create(json(R"({"status":-7})"))->status, -7);
}

// The room keeps the pointer it was given, so a name set on the host afterwards shows in the room
// too.
TEST(LiveRoomTest, TheMemberwiseRoomSharesItsHost) {
    auto host = LiveUser::create("42");
    auto room = LiveRoom::create("chat", host, "s", "rtmp://pull", "st", 1, "rtmp://push", std::nullopt, std::nullopt,
                                 std::nullopt, 0, 0);
    host->name = "Ann";
    EXPECT_EQ(room->host, host);
    EXPECT_EQ(room->host->name, std::optional<std::string>("Ann"));
    EXPECT_EQ(room->pushURL, std::optional<std::string>("rtmp://push"));
    EXPECT_EQ(room->duration, std::optional<std::int64_t>(0));
}

// The first pair differs in everything but the id, the second agrees in everything but the id.
TEST(LiveUserTest, MembersAreEqualExactlyWhenTheirIdsAre) {
    auto url = foundation::Url::parse("https://a/x.png");
    LiveUser a("7", "Ann", url, nullptr, "138");
    LiveUser sameId("7", "Bob", std::nullopt, nullptr, std::nullopt);
    LiveUser otherId("8", "Ann", url, nullptr, "138");
    EXPECT_TRUE(a == sameId);
    EXPECT_FALSE(a == otherId);
}

// The 40 words are too long for one line at either width, so the label has to wrap: at 320 the
// limit is 187, at 375 it is 242.
TEST(LiveMessageTest, WrapsAtTheScreenWidthLess133AndPadsTheBubble) {
    std::string line;
    for (int i = 0; i < 40; ++i) line += "word ";
    ui::AttributedString text(line, {.font = ui::Font::system(14)});
    for (double screenWidth : {320.0, 375.0}) {
        SCOPED_TRACE(screenWidth);
        auto message = LiveMessage::create(text, "", LiveMessageType::normal, screenWidth);
        double wrap = screenWidth - 133;
        EXPECT_EQ(message->labelFrame.origin, (ui::Point{0, 0}));
        EXPECT_EQ(message->labelFrame.size, ui::boundingSize(text, wrap));
        EXPECT_LE(message->labelFrame.width(), wrap);
        // Lines break between words and so may end short of the limit; 40 points is the slack
        // allowed, which puts the label between 147 and 187 on the narrow screen.
        EXPECT_GT(message->labelFrame.width(), wrap - 40);
        EXPECT_EQ(message->backImageSize,
                  (ui::Size{message->labelFrame.width() + 35, message->labelFrame.height() + 26}));
    }
}

}  // namespace
}  // namespace QVSite
