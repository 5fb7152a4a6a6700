/*
 * Exercises one process-wide key-value store through its shared instance. Values go in through
 * set, reload then reads the preferences file again, and the typed getters are compared with what
 * was stored. Since the instance outlives a single test, the temporary home declared first in a
 * test keeps its keys apart from those of the others. Further tests feed the store damaged files,
 * write to it from several threads and swap the home beneath it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "foundation/Console.h"
#include "foundation/Sandbox.h"
#include "foundation/UserDefaults.h"
#include "support/TemporaryHome.h"

using foundation::Json;
using foundation::UserDefaults;

namespace {

TEST(UserDefaultsTest, TypedValuesSurviveARestart) {
    testsupport::TemporaryHome home;
    auto& defaults = UserDefaults::standard();
    const std::vector<uint8_t> blob = {0x00, 0xFF, 0x10, 0x7F};
    defaults.set("SiteUrl", "https://s.example/");
    defaults.set("Walkthrough1.0", true);
    defaults.set("count", 42);
    defaults.set("ratio", 0.25);
    defaults.set("token", blob);
    defaults.set("RemoteAd", *Json::parse(R"({"start_time":1,"img":"a.png"})"));
    defaults.set("empty", std::string());

    // Without this reload the checks below could be answered from memory and would say nothing
    // about the file.
    defaults.reload();
    EXPECT_EQ(defaults.string("SiteUrl"), "https://s.example/");
    EXPECT_TRUE(defaults.boolean("Walkthrough1.0"));
    EXPECT_EQ(defaults.integer("count"), 42);
    EXPECT_EQ(defaults.doubleValue("ratio"), 0.25);
    // A stored integer also answers as a double: 42 reads back as 42.0.
    EXPECT_EQ(defaults.doubleValue("count"), 42.0);
    EXPECT_EQ(defaults.bytes("token"), blob);
    ASSERT_TRUE(defaults.json("RemoteAd"));
    EXPECT_EQ((*defaults.json("RemoteAd"))["img"].string(), "a.png");
    EXPECT_EQ(defaults.string("empty"), "");
    EXPECT_TRUE(defaults.contains("empty"));

    defaults.remove("SiteUrl");
    defaults.reload();
    EXPECT_FALSE(defaults.contains("SiteUrl"));
    // Seven keys were set and one was removed, which leaves six.
    EXPECT_EQ(defaults.keys().size(), 6u);
}

TEST(UserDefaultsTest, GettersAnswerOnlyForTheStoredType) {
    testsupport::TemporaryHome home;
    auto& defaults = UserDefaults::standard();
    defaults.set("text", "true");
    defaults.set("flag", true);
    defaults.set("number", 1);
    // boolean() returns a plain bool, so its column holds the expected value while the other
    // columns hold presence. The text "true" and the number 1 must both read as false, because
    // neither is converted.
    struct {
        const char* key;
        bool hasString, boolean, hasInteger, hasBytes, hasJson;
    } cases[] = {
        {"text", true, false, false, false, false},
        {"flag", false, true, false, false, false},
        {"number", false, false, true, false, false},
        {"missing", false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults.string(c.key).has_value(), c.hasString);
        EXPECT_EQ(defaults.boolean(c.key), c.boolean);
        EXPECT_EQ(defaults.integer(c.key).has_value(), c.hasInteger);
        EXPECT_EQ(defaults.bytes(c.key).has_value(), c.hasBytes);
        EXPECT_EQ(defaults.json(c.key).has_value(), c.hasJson);
    }
    defaults.set("text", 3);  // a later set replaces the type too
    EXPECT_EQ(defaults.string("text"), std::nullopt);
    EXPECT_EQ(defaults.integer("text"), 3);
}

TEST(UserDefaultsTest, ConcurrentWritersLoseNothing) {
    testsupport::TemporaryHome home;
    auto& defaults = UserDefaults::standard();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &defaults] {
            for (int i = 0; i < 25; ++i) {
                defaults.set("k" + std::to_string(t) + "_" + std::to_string(i), i);
                // Reads run against the writes here. The result is ignored because k0_0 may not
                // have been written yet.
                defaults.string("k0_0");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    defaults.reload();
    // Four threads with 25 distinct keys each make 100, so a smaller count means that one write
    // overwrote another.
    ASSERT_EQ(defaults.keys().size(), 100u);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) EXPECT_EQ(defaults.integer("k" + std::to_string(t) + "_" + std::to_string(i)), i);
    }
}

TEST(UserDefaultsTest, UnreadableFileLoadsAsEmptyWithAConsoleLine) {
    testsupport::TemporaryHome home;
    // Pairs file contents with the number of keys left after loading. A file that cannot be
    // parsed, or is not an object, leaves none. In the last case entries are judged one by one,
    // and only "good" has a value that fits its type. The explicit length of 10 keeps the leading
    // zero byte, which would otherwise end the string.
    const std::pair<std::string, size_t> cases[] = {
        {"", 0},
        {"{\"a\":{\"type\":\"string\",\"val", 0},  // torn
        {std::string("\x00\xff\x13garbage", 10), 0},
        {"[1,2,3]", 0},
        {R"({"good":{"type":"bool","value":true},"bad":{"type":"bool","value":"yes"},"odd":5,
            "hex":{"type":"bytes","value":"zz"}})",
         1},
    };
    for (const auto& [contents, survivors] : cases) {
        SCOPED_TRACE(contents);
        foundation::Sandbox::writeFileAtomically(foundation::Sandbox::preferences() / "defaults.json", contents);
        foundation::Console::Capture console;
        UserDefaults::standard().reload();
        EXPECT_EQ(UserDefaults::standard().keys().size(), survivors);
        EXPECT_TRUE(console.contains("UserDefaults"));
    }
    // Relies on the last case in the table being the one that holds "good".
    EXPECT_TRUE(UserDefaults::standard().boolean("good"));
    // The store goes on working after a bad file.
    UserDefaults::standard().set("after", "ok");
    UserDefaults::standard().reload();
    EXPECT_EQ(UserDefaults::standard().string("after"), "ok");
}

TEST(UserDefaultsTest, ANewHomeStartsEmpty) {
    {
        // The braces end the first home before the second is made.
        testsupport::TemporaryHome first;
        UserDefaults::standard().set("x", "1");
    }
    testsupport::TemporaryHome second;
    EXPECT_FALSE(UserDefaults::standard().contains("x"));
}

}  // namespace
