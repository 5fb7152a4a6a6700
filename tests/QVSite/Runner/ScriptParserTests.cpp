/*
 * Checks how script text becomes a list of actions, and how command-line arguments become launch
 * options, by calling the two parsers directly, with no app process. Both parsers return a variant
 * that holds either the result or an Error, so the tests ask which one it holds before they read
 * it. A script error is compared by line number and exact message, so rewording a message in the
 * parser means changing the table here too. Most launch option refusals are checked only for being
 * refused; the unknown option's message is compared as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "QVSite/Runner/LaunchOptions.h"
#include "QVSite/Runner/ScriptParser.h"

namespace {

using QVSite::Runner::LaunchOptions;
using QVSite::Runner::ScriptAction;
using QVSite::Runner::ScriptParser;
using Kind = ScriptAction::Kind;

// The line numbers are part of the result: comments and blank lines yield no action but still
// count, so 19 script lines give 17 actions.
TEST(ScriptParserTest, ReadsEveryActionWithItsLineAndSkipsCommentsAndBlankLines) {
    auto parsed = ScriptParser::parse(
        "# a tour\n"
        "\n"
        "wait \"首页\"\n"
        "wait \"设置\" 2.5\r\n"
        "  tap \"菜单\"  \n"
        "type \"say \\\"hi\\\" \\\\ there\"\n"
        "waitpage \"欢迎\" 30\n"
        "eval \"document.title\"\n"
        "snapshot \"out/main screen.png\"\n"
        "dump\n"
        "pause 0.5\n"
        "tapat 340 42.5\n"
        "swipe \"left\"\n"
        "tap \"\\ue802 \\u83dc\"\n"
        "key \"Return\"\n"
        "key \"BackSpace\"\n"
        "background\n"
        "foreground\n"
        "quit\n");
    // Stops the test here on a parse error, since std::get on the wrong alternative throws.
    ASSERT_TRUE(std::holds_alternative<std::vector<ScriptAction>>(parsed));
    const auto& actions = std::get<std::vector<ScriptAction>>(parsed);
    // Has no x and y: just one row, tapat, needs them, and they are checked after the loop.
    struct Expected {
        Kind kind;
        std::string text;
        double seconds;
        int line;
    };
    // In script order, as the loop compares by index. A wait without a number gets the default
    // time; actions that take no time are expected to hold 0.
    const std::vector<Expected> expected = {
        {Kind::Wait, "首页", QVSite::Runner::defaultWaitSeconds, 3},
        {Kind::Wait, "设置", 2.5, 4},
        {Kind::Tap, "菜单", 0, 5},
        {Kind::Type, "say \"hi\" \\ there", 0, 6},
        {Kind::WaitPage, "欢迎", 30, 7},
        {Kind::Eval, "document.title", 0, 8},
        {Kind::Snapshot, "out/main screen.png", 0, 9},
        {Kind::Dump, "", 0, 10},
        {Kind::Pause, "", 0.5, 11},
        {Kind::TapAt, "", 0, 12},
        {Kind::Swipe, "left", 0, 13},
        {Kind::Tap, "\ue802 菜", 0, 14},
        {Kind::Key, "Return", 0, 15},
        {Kind::Key, "BackSpace", 0, 16},
        {Kind::Background, "", 0, 17},
        {Kind::Foreground, "", 0, 18},
        {Kind::Quit, "", 0, 19},
    };
    // Must stop the test on a mismatch: the loop indexes actions up to the expected size.
    ASSERT_EQ(actions.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i].kind, expected[i].kind);
        EXPECT_EQ(actions[i].text, expected[i].text);
        EXPECT_DOUBLE_EQ(actions[i].seconds, expected[i].seconds);
        EXPECT_EQ(actions[i].line, expected[i].line);
    }
    EXPECT_DOUBLE_EQ(actions[9].x, 340);
    EXPECT_DOUBLE_EQ(actions[9].y, 42.5);
}

TEST(ScriptParserTest, RefusesWhatItCannotReadNamingTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"click \"首页\"", "unknown action \"click\""},
        {"tap 首页", "tap needs a quoted text"},
        {"tap", "tap needs a quoted text"},
        {"tap \"\"", "tap needs a text that is not empty"},
        {"tap \"首页", "a text is not closed with \""},
        {"tap \"a\"\"b\"", "a text must be followed by a blank"},
        {"tap \"a\\q\"", "unknown escape \\q"},
        {"tap \"a\\", "a text ends in a lone backslash"},
        {"tap \"a\" \"b\"", "tap: unexpected \"b\""},
        {"dump now", "dump: unexpected \"now\""},
        {"wait \"a\" -1", "wait: \"-1\" is not a number of seconds from 0 to 600"},
        {"wait \"a\" 601", "wait: \"601\" is not a number of seconds from 0 to 600"},
        {"wait \"a\" 1e3", "wait: \"1e3\" is not a number of seconds from 0 to 600"},
        {"wait \"a\" \"5\"", "wait: \"5\" is not a number of seconds from 0 to 600"},
        {"pause", "pause needs a number of seconds"},
        {"tapat 10", "tapat needs two numbers, x and y"},
        {"tapat 10 -1", "tapat: \"-1\" is not a coordinate from 0 to 10000"},
        {"tapat 10 20 30", "tapat: unexpected \"30\""},
        {"swipe \"up\"", "swipe takes \"left\", \"right\" or \"down\""},
        {"key \"Enter\"", "key takes \"Return\" or \"BackSpace\""},
        {"key \"return\"", "key takes \"Return\" or \"BackSpace\""},
        {"key Return", "key needs a quoted text"},
        {"key", "key needs a quoted text"},
        {"background now", "background: unexpected \"now\""},
        {"foreground \"app\"", "foreground: unexpected \"app\""},
        {"quit 0", "quit: unexpected \"0\""},
        {"tap \"\\u12\"", "\\u needs four hexadecimal digits of a character"},
        {"tap \"\\ud800\"", "\\u needs four hexadecimal digits of a character"},
        {"\"tap\"", "a line must start with an action"},
        {"ta\"p\"", "a quote inside a word"},
        {"tap \"a\x01\"", "a control character"},
        {"tap \"\xff\"", "the line is not UTF-8 text"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        auto parsed = ScriptParser::parse("dump\n# fine so far\n" + line + "\ndump\n");
        ASSERT_TRUE(std::holds_alternative<ScriptParser::Error>(parsed));
        EXPECT_EQ(std::get<ScriptParser::Error>(parsed).line, 3);
        EXPECT_EQ(std::get<ScriptParser::Error>(parsed).message, message);
    }
}

TEST(LaunchOptionsTest, TakesTheOptionsAndRefusesMalformedOnes) {
    auto parsed = LaunchOptions::parse(
        {"--bundle", "/b", "--home", "/h", "--connect-to", "api.quovanta.example:443:127.0.0.1:4431", "--connect-to",
         "www.quovanta.example:80:127.0.0.1:8080", "--trust-ca", "/ca.pem", "--web-proxy", "http://127.0.0.1:3128",
         "--web-certificate", "/s.pem", "--screen", "414x896", "--script", "tour.txt", "--timings"});
    ASSERT_TRUE(std::holds_alternative<LaunchOptions>(parsed));
    const auto& options = std::get<LaunchOptions>(parsed);
    EXPECT_EQ(options.bundle, "/b");
    EXPECT_EQ(options.home, "/h");
    // Repeating --connect-to adds to the list in the order given. The extra parentheses keep the
    // macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(options.connectTo, (std::vector<std::string>{"api.quovanta.example:443:127.0.0.1:4431",
                                                           "www.quovanta.example:80:127.0.0.1:8080"}));
    EXPECT_EQ(options.trustedCas, std::vector<std::string>{"/ca.pem"});
    EXPECT_EQ(options.webProxy, "http://127.0.0.1:3128");
    EXPECT_EQ(options.webCertificate, "/s.pem");
    EXPECT_EQ(options.screenSize, (std::pair{414, 896}));
    EXPECT_EQ(options.script, "tour.txt");
    EXPECT_TRUE(options.timings);

    // The ports 0 and 70000 lie outside 1 to 65535, and one --connect-to lacks its fourth part.
    // 10x10 is refused despite having the same form as the accepted 414x896.
    const std::vector<std::vector<std::string>> refused = {
        {"--script"},
        {"--script", ""},
        {"tour.txt"},
        {"--colour", "blue"},
        {"--connect-to", "api.quovanta.example:443:127.0.0.1"},
        {"--connect-to", "api.quovanta.example:0:127.0.0.1:4431"},
        {"--connect-to", "api.quovanta.example:443:127.0.0.1:70000"},
        {"--connect-to", "api quovanta:443:127.0.0.1:4431"},
        {"--web-proxy", "http://proxy.example:3128"},
        {"--screen", "414"},
        {"--screen", "10x10"},
    };
    for (const auto& arguments : refused) {
        // Some rows have a single argument, so the second is added to the trace only when it
        // exists.
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
        EXPECT_TRUE(std::holds_alternative<LaunchOptions::Error>(LaunchOptions::parse(arguments)));
    }
    // A misspelt option is named as unknown, also as the last argument, where no value follows it.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"--colour"}, {"--colour", "blue"}}) {
        auto error = LaunchOptions::parse(arguments);
        ASSERT_TRUE(std::holds_alternative<LaunchOptions::Error>(error));
        EXPECT_EQ(std::get<LaunchOptions::Error>(error).message, "unknown option --colour");
    }
}

}  // namespace
