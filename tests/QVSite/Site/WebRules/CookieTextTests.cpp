/*
 * Pins how CookieText reads a cookie string: it cuts the text at semicolons into pieces and cuts a
 * piece at equals signs into parts. The access-token lookup and the push binding both work from
 * that text, so the table asks both questions of one object. Two further tests look at the
 * untrimmed pieces and at a very long text.
 */
#include <gtest/gtest.h>

#include "QVSite/Site/CookieText.h"

using namespace QVSite;

namespace {

using Binding = std::optional<std::pair<std::string, std::string>>;

struct Case {
    const char* name;
    const char* text;
    const char* token;  // what the access-token lookup finds
    Binding binding;    // what the push binding gets; none: unbind
};

class CookieTextRules : public testing::TestWithParam<Case> {};

TEST_P(CookieTextRules, TokenAndBinding) {
    const Case& c = GetParam();
    CookieText cookies(c.text);
    EXPECT_EQ(cookies.accessToken(), c.token) << c.name;
    EXPECT_EQ(cookies.pushBindingCookie(), c.binding) << c.name;
}

// A piece qualifies when access_token occurs anywhere in it, even inside a longer name or a value.
// The value is the second part, so access_token=ab=cd=ef gives ab. With "access_token;
// access_token=z" the binding stops at the first piece and yields none, while the lookup goes on
// and finds z.
const Case kCases[] = {
    {"only cookie", "access_token=abc", "abc", Binding({"access_token", "abc"})},
    {"middle cookie keeps its blank", "a=1; access_token=tok; b=2", "tok", Binding({" access_token", "tok"})},
    {"value with '=' keeps the text up to the second '='", "access_token=ab=cd=ef", "ab",
     Binding({"access_token", "ab"})},
    {"earlier piece holding the name in its value wins", "x=my_access_token_v; access_token=real", "my_access_token_v",
     Binding({"x", "my_access_token_v"})},
    {"longer name containing it wins", "old_access_token=o; access_token=n", "o", Binding({"old_access_token", "o"})},
    {"piece without '=' unbinds, the lookup goes on", "access_token; access_token=z", "z", std::nullopt},
    {"piece without '=' alone", "access_token", "", std::nullopt},
    {"empty text", "", "", std::nullopt},
    {"no token cookie", "a=1; b=2", "", std::nullopt},
    {"empty value", "access_token=", "", Binding({"access_token", ""})},
    {"two qualifying pieces: the first", "access_token=1; access_token=2", "1", Binding({"access_token", "1"})},
};

INSTANTIATE_TEST_SUITE_P(Table, CookieTextRules, testing::ValuesIn(kCases));

TEST(CookieText, SplitsWithoutTrimming) {
    CookieText cookies("a=1;  b = 2");
    ASSERT_EQ(cookies.pieces().size(), 2u);
    // The blanks belong to the parts too, which is why the table expects " access_token" with its
    // leading blank as a binding name.
    EXPECT_EQ(cookies.pieces()[1].text, "  b = 2");
    EXPECT_EQ(cookies.pieces()[1].parts, (std::vector<std::string>{"  b ", " 2"}));
}

TEST(CookieText, HugeTextIsReadInOnePass) {
    // This run of x forms one piece without the name or an equals sign, so the lookup must pass it
    // to reach the token.
    std::string text(4 * 1024 * 1024, 'x');
    text += "; access_token=end";
    EXPECT_EQ(CookieText(text).accessToken(), "end");
}

}  // namespace
