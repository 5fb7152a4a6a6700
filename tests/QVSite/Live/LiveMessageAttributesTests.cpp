/*
 * Checks both directions of the live chat's message attributes: which keys each sender builds, and
 * what decode() makes of a received message when its JSON is complete, partial or of the wrong
 * kind. Two helpers serve the tables of cases, one reading the attributes out of a built message
 * and one putting an incoming message together. One test joins the two directions by decoding what
 * chatText() has built. The last ones cover the filtering of history and the kind of line that
 * each code turns into.
 */
#include <gtest/gtest.h>

#include "QVSite/Live/LiveMessageAttributes.h"
#include "cloud/MessagingMessage.h"

namespace QVSite {
namespace {

using Attributes = LiveMessageAttributes::Attributes;
using Code = LiveMessageCode;

// Copies the attributes into a plain map, so that comparing whole maps catches an extra key as
// well as an absent one. The attributes must be present and each value a JSON string, since
// get<std::string>() throws on any other kind.
std::map<std::string, std::string> sentAttributes(const cloud::MessagingMessage& message) {
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : message.attributes->items()) values[key] = value.get<std::string>();
    return values;
}

// The senders treat an absent name differently. Coming and leaving send the nickname and avatar
// keys with empty strings, while the host's farewell has no avatar key at all and fills in a name
// made from the id: "1002" gives "用户 1002 ", with a space at the end.
TEST(LiveMessageEncodeTest, EachSenderPutsInExactlyItsKeys) {
    auto named = LiveUser::create("1001", "Ann", foundation::Url::parse("https://img.example/a.png"));
    auto bare = LiveUser::create("1002", std::nullopt);
    auto marked = LiveUser::create("1003", "<b onclick=x>&amp;</b>");
    struct Case {
        const char* name;
        std::shared_ptr<cloud::MessagingMessage> message;
        std::string text;
        Attributes attributes;
    };
    std::vector<Case> cases = {
        {"text",
         LiveMessageAttributes::chatText("hi", *named),
         "hi",
         {{"Live_Message_Type_KEY", "1"},
          {"Live_Message_Sender_Nickname", "Ann"},
          {"Live_Message_Avatar_KEY", "https://img.example/a.png"}}},
        {"came, no name or avatar",
         LiveMessageAttributes::audienceCome(*bare),
         "",
         {{"Live_Message_Type_KEY", "3"}, {"Live_Message_Sender_Nickname", ""}, {"Live_Message_Avatar_KEY", ""}}},
        {"left, markup kept as text",
         LiveMessageAttributes::audienceLeave(*marked),
         "",
         {{"Live_Message_Type_KEY", "4"},
          {"Live_Message_Sender_Nickname", "<b onclick=x>&amp;</b>"},
          {"Live_Message_Avatar_KEY", ""}}},
        {"host ended, named",
         LiveMessageAttributes::hostLeaveMessage(*named),
         "",
         {{"Live_Message_Type_KEY", "5"}, {"Live_Message_Sender_Nickname", "Ann"}}},
        {"host ended, no name",
         LiveMessageAttributes::hostLeaveMessage(*bare),
         "",
         {{"Live_Message_Type_KEY", "5"}, {"Live_Message_Sender_Nickname", "用户 1002 "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops before the null pointer would be dereferenced below; a sender can return null, as
        // the next test shows.
        ASSERT_TRUE(c.message);
        EXPECT_EQ(c.message->text, c.text);
        EXPECT_EQ(sentAttributes(*c.message), c.attributes);
    }
}

// Null means there is nothing to send, so callers have to check the result. It is not a matter of
// empty text alone: the coming and leaving messages above have an empty text and are still built.
TEST(LiveMessageEncodeTest, AnEmptyTextSendsNothing) {
    EXPECT_EQ(LiveMessageAttributes::chatText("", *LiveUser::create("1")), nullptr);
}

// Makes an incoming message. Attributes and text are optional so that a case can tell an absent
// value from an empty one; the decoder answers the two differently.
cloud::MessagingMessage received(std::optional<nlohmann::json> attributes, std::optional<std::string> text = {},
                                 std::string clientId = "1001") {
    cloud::MessagingMessage message;
    message.typed = true;
    message.attributes = std::move(attributes);
    message.text = std::move(text);
    message.clientId = std::move(clientId);
    return message;
}

// The code has to be exactly one of the strings "1" to "5". The number 1, " 1" and "01" are not
// converted or trimmed. Every case carries the same ordinary text, so the drop comes from the
// attributes alone.
TEST(LiveMessageDecodeTest, DropsMessagesWithoutARecognisedTextCode) {
    // A JSON string can hold bytes that are not UTF-8, as nlohmann checks them only when dumping,
    // so the last row does reach decode() as written.
    std::vector<std::pair<const char*, std::optional<nlohmann::json>>> cases = {
        {"no attributes", std::nullopt},
        {"not an object", nlohmann::json::array({"1"})},
        {"no type", nlohmann::json{{"Live_Message_Sender_Nickname", "Ann"}}},
        {"number type", nlohmann::json{{"Live_Message_Type_KEY", 1}}},
        {"null type", nlohmann::json{{"Live_Message_Type_KEY", nullptr}}},
        {"leading space", nlohmann::json{{"Live_Message_Type_KEY", " 1"}}},
        {"leading zero", nlohmann::json{{"Live_Message_Type_KEY", "01"}}},
        {"unknown", nlohmann::json{{"Live_Message_Type_KEY", "6"}}},
        {"huge", nlohmann::json{{"Live_Message_Type_KEY", std::string(1 << 20, '1')}}},
        {"bad utf-8", nlohmann::json{{"Live_Message_Type_KEY", std::string("1\xff")}}},
    };
    for (const auto& [name, attributes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LiveMessageAttributes::decode(received(attributes, "hello")));
    }
}

// Once the code is known the message is kept, and each unusable value is replaced or cut on its
// own. A nickname that is absent or not a string becomes one made from the sender's id, but an
// empty one stays empty. An avatar that is absent, not an http or https address or far too long
// becomes "live_avatar"; it is never cut, since a shortened address would lead elsewhere.
TEST(LiveMessageDecodeTest, AppliesTheDefaultsAndKeepsOnlySafeValues) {
    std::string longName;
    // Each of these characters takes three bytes in UTF-8, so the name is 300 bytes long. The
    // limit is 64 characters, not bytes, which is why the expected name is the first 64 * 3 = 192
    // bytes.
    for (int i = 0; i < 100; ++i) longName += "名";
    struct Case {
        const char* name;
        nlohmann::json attributes;
        std::optional<std::string> text;
        std::string clientId;
        Code code;
        std::string nickname, avatar, shownText, imageName;
    };
    // Two results depend on the code. An absent text gets the "not supported" line only for code
    // "1"; for the others it stays empty. An image name is given only for code "2", where a name
    // that is not known, such as "begin_live" or one with a path before it, gives "ic_hartS_b".
    std::vector<Case> cases = {
        {"full text",
         {{"Live_Message_Type_KEY", "1"},
          {"Live_Message_Sender_Nickname", "Ann"},
          {"Live_Message_Avatar_KEY", "https://img.example/a.png"}},
         "hi",
         "1001",
         Code::text,
         "Ann",
         "https://img.example/a.png",
         "hi",
         ""},
        {"no nickname",
         {{"Live_Message_Type_KEY", "1"}},
         "hi",
         "1001",
         Code::text,
         "用户 1001 ",
         "live_avatar",
         "hi",
         ""},
        {"no nickname, no sender",
         {{"Live_Message_Type_KEY", "3"}},
         std::nullopt,
         "",
         Code::audienceCome,
         "用户  ",
         "live_avatar",
         "",
         ""},
        {"empty nickname is kept",
         {{"Live_Message_Type_KEY", "4"}, {"Live_Message_Sender_Nickname", ""}},
         "",
         "1001",
         Code::audienceLeave,
         "",
         "live_avatar",
         "",
         ""},
        {"no text",
         {{"Live_Message_Type_KEY", "1"}},
         std::nullopt,
         "1001",
         Code::text,
         "用户 1001 ",
         "live_avatar",
         "该消息暂不支持显示",
         ""},
        {"wrong kinds",
         {{"Live_Message_Type_KEY", "1"},
          {"Live_Message_Sender_Nickname", 12},
          {"Live_Message_Avatar_KEY", {{"url", "https://x"}}}},
         "hi",
         "1001",
         Code::text,
         "用户 1001 ",
         "live_avatar",
         "hi",
         ""},
        {"markup stays text",
         {{"Live_Message_Type_KEY", "1"}, {"Live_Message_Sender_Nickname", "<script>x</script>"}},
         "<img src=x onerror=alert(1)>",
         "1001",
         Code::text,
         "<script>x</script>",
         "live_avatar",
         "<img src=x onerror=alert(1)>",
         ""},
        {"avatar not http",
         {{"Live_Message_Type_KEY", "3"}, {"Live_Message_Avatar_KEY", "file:///etc/passwd"}},
         std::nullopt,
         "1001",
         Code::audienceCome,
         "用户 1001 ",
         "live_avatar",
         "",
         ""},
        {"avatar a bundle name",
         {{"Live_Message_Type_KEY", "3"}, {"Live_Message_Avatar_KEY", "../../secret"}},
         std::nullopt,
         "1001",
         Code::audienceCome,
         "用户 1001 ",
         "live_avatar",
         "",
         ""},
        {"huge avatar",
         {{"Live_Message_Type_KEY", "3"}, {"Live_Message_Avatar_KEY", "https://x.example/" + std::string(5000, 'a')}},
         std::nullopt,
         "1001",
         Code::audienceCome,
         "用户 1001 ",
         "live_avatar",
         "",
         ""},
        {"huge nickname is cut",
         {{"Live_Message_Type_KEY", "3"}, {"Live_Message_Sender_Nickname", longName}},
         std::nullopt,
         "1001",
         Code::audienceCome,
         longName.substr(0, 64 * 3),
         "live_avatar",
         "",
         ""},
        {"huge text is cut",
         {{"Live_Message_Type_KEY", "1"}, {"Live_Message_Sender_Nickname", "A"}},
         std::string(100000, 'x'),
         "1001",
         Code::text,
         "A",
         "live_avatar",
         std::string(4096, 'x'),
         ""},
        {"like without image",
         {{"Live_Message_Type_KEY", "2"}},
         std::nullopt,
         "1001",
         Code::praise,
         "用户 1001 ",
         "live_avatar",
         "",
         "ic_hartS_b"},
        {"like with a known image",
         {{"Live_Message_Type_KEY", "2"}, {"Live_Message_ImageName", "ic_hartL_pink"}},
         std::nullopt,
         "1001",
         Code::praise,
         "用户 1001 ",
         "live_avatar",
         "",
         "ic_hartL_pink"},
        {"like with another image",
         {{"Live_Message_Type_KEY", "2"}, {"Live_Message_ImageName", "begin_live"}},
         std::nullopt,
         "1001",
         Code::praise,
         "用户 1001 ",
         "live_avatar",
         "",
         "ic_hartS_b"},
        {"like with a path",
         {{"Live_Message_Type_KEY", "2"}, {"Live_Message_ImageName", "../ic_hartL_b"}},
         std::nullopt,
         "1001",
         Code::praise,
         "用户 1001 ",
         "live_avatar",
         "",
         "ic_hartS_b"},
        {"host ended",
         {{"Live_Message_Type_KEY", "5"}, {"Live_Message_Sender_Nickname", "Host"}},
         "",
         "9",
         Code::hostLeave,
         "Host",
         "live_avatar",
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = LiveMessageAttributes::decode(received(c.attributes, c.text, c.clientId));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->code, c.code);
        EXPECT_EQ(decoded->senderId, c.clientId);
        EXPECT_EQ(decoded->nickname, c.nickname);
        EXPECT_EQ(decoded->avatar, c.avatar);
        EXPECT_EQ(decoded->text, c.shownText);
        EXPECT_EQ(decoded->imageName, c.imageName);
    }
}

// A name cannot split its row or move where it appears to end; the text keeps what was sent.
TEST(LiveMessageDecodeTest, NamesLoseLineBreaksAndDirectionControlsAndTextsKeepThem) {
    // The text holds an override, a line feed and an isolate, and every row must give it back
    // unchanged, whatever happens to the name.
    const std::string text = "\u202Eolleh\nHost: 直播结束\u2066";
    struct Case {
        const char* what;
        std::string name;
        std::string shown;
    };
    // The controls are removed without putting a space in their place, and a name made only of
    // them ends up empty instead of getting the default. Removal comes before the cut: 70 line
    // feeds and 70 letters give 64 letters, where cutting first would keep 64 line feeds and leave
    // nothing. When adding rows, mind that \x takes in every hex digit after it, so a letter from
    // a to f right behind \x01 would become part of the escape.
    const Case cases[] = {
        {"right-to-left override", "\u202Eevil", "evil"},
        {"every embedding, override and isolate", "a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u2066g\u2067h\u2068i\u2069j",
         "abcdefghij"},
        {"direction marks", "\u200EA\u200FB\u061CC", "ABC"},
        {"line feed", "Ann\nHost: 直播结束", "AnnHost: 直播结束"},
        {"other breaks and controls", "a\r\nb\u2028c\u2029d\u0085e\vf\fg\th\x01i\x7Fj", "abcdefghij"},
        {"nothing but controls", "\u202E\n\u2069", ""},
        {"letters of both directions, emoji and combining marks stay", "שלום Ann 小王 👩‍👩‍👧 e\u0301",
         "שלום Ann 小王 👩‍👩‍👧 e\u0301"},
        {"the cut counts what is shown", std::string(70, '\n') + std::string(70, 'x'), std::string(64, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = LiveMessageAttributes::decode(
            received(nlohmann::json{{"Live_Message_Type_KEY", "1"}, {"Live_Message_Sender_Nickname", c.name}}, text));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->nickname, c.shown);
        EXPECT_EQ(decoded->text, text);
    }
}

// Sender and decoder have to agree on keys and code values, which the separate tables cannot show.
// The avatar here is a plain http address, so that scheme has to pass as well as https.
TEST(LiveMessageDecodeTest, WhatIsSentReadsBackTheSame) {
    auto visitor = LiveUser::create("1001", "Ann", foundation::Url::parse("http://img.example/a.png"));
    auto decoded = LiveMessageAttributes::decode(*LiveMessageAttributes::chatText("你好", *visitor));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->code, Code::text);
    EXPECT_EQ(decoded->nickname, "Ann");
    EXPECT_EQ(decoded->avatar, "http://img.example/a.png");
    EXPECT_EQ(decoded->text, "你好");
    EXPECT_EQ(LiveMessageAttributes::lineType(decoded->code), LiveMessageType::normal);
}

// Of the seven codes only the two "1" entries stay; the other known codes are left out here
// although decode() accepts them singly, and "x" is no code at all.
TEST(LiveMessageDecodeTest, HistoryKeepsOnlyTheChatTexts) {
    std::vector<std::shared_ptr<cloud::MessagingMessage>> history;
    for (const char* code : {"3", "1", "2", "4", "1", "5", "x"}) {
        history.push_back(std::make_shared<cloud::MessagingMessage>(
            received(nlohmann::json{{"Live_Message_Type_KEY", code}}, std::string("t") + code)));
    }
    // A null entry has to be passed over, not dereferenced.
    history.push_back(nullptr);
    auto texts = LiveMessageAttributes::decodeHistory(history);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "t1");
    EXPECT_EQ(texts[1].text, "t1");
}

// The text code is not listed here, as the round trip above already checks that it gives a normal
// line.
TEST(LiveMessageDecodeTest, CodesMakeTheirLines) {
    EXPECT_EQ(LiveMessageAttributes::lineType(Code::praise), LiveMessageType::praise);
    EXPECT_EQ(LiveMessageAttributes::lineType(Code::audienceCome), LiveMessageType::audienceCome);
    EXPECT_EQ(LiveMessageAttributes::lineType(Code::audienceLeave), LiveMessageType::audienceLeave);
    EXPECT_EQ(LiveMessageAttributes::lineType(Code::hostLeave), LiveMessageType::hostLeave);
}

}  // namespace
}  // namespace QVSite
