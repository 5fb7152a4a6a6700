/*
 * Checks the URL parser and the percent encoding helpers against tables of input and expected
 * result. Parsing either yields all the parts or nothing, and the parts keep their escapes;
 * decoding happens only in queryValue() and percentDecode(). Encoding depends on the character set
 * chosen, and the last test sends values through both directions.
 */
#include <gtest/gtest.h>

#include "foundation/Url.h"

using foundation::CharacterSet;
using foundation::Url;

namespace {

// What one URL must yield. The optional fields separate a part that is absent from one that is
// present but empty.
struct ParsedCase {
    const char* text;
    const char* scheme;
    const char* host;
    // Set only when the text itself gives a number; a default port does not appear here.
    std::optional<int> port;
    // The written port, else the scheme's default, such as 443 for https and wss, else -1.
    int effectivePort;
    const char* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Scheme and host come back in lower case, and an IPv6 host without its brackets. A bare "?" or
// "#" gives an empty query or fragment, not a missing one. An empty port counts as none.
// "live:room42" passes because its scheme is not a web one: the host is "live" and the text after
// the colon is no port.
const ParsedCase kValid[] = {
    {"https://Example.COM/a/b?x=1&y=%E4%B8%AD#top", "https", "example.com", {}, 443, "/a/b", "x=1&y=%E4%B8%AD", "top"},
    {"HTTP://host.example:8080", "http", "host.example", 8080, 8080, "", {}, {}},
    {"http://host.example:/p", "http", "host.example", {}, 80, "/p", {}, {}},
    {"http://[::1]:9000/x", "http", "::1", 9000, 9000, "/x", {}, {}},
    {"https://[2001:DB8::A]/", "https", "2001:db8::a", {}, 443, "/", {}, {}},
    {"https://127.0.0.1/a%20b", "https", "127.0.0.1", {}, 443, "/a%20b", {}, {}},
    {"http://h.example?", "http", "h.example", {}, 80, "", "", {}},
    {"http://h.example/#", "http", "h.example", {}, 80, "/", {}, ""},
    {"http://user:pw@h.example/", "http", "h.example", {}, 80, "/", {}, {}},
    {"https://h.example/p?next=/a?b#frag/x?y", "https", "h.example", {}, 443, "/p", "next=/a?b", "frag/x?y"},
    {"tel:10086", "tel", "", {}, -1, "10086", {}, {}},
    {"mailto:a@b.example", "mailto", "", {}, -1, "a@b.example", {}, {}},
    {"file:///tmp/x.png", "file", "", {}, -1, "/tmp/x.png", {}, {}},
    {"quovanta://live:", "quovanta", "live", {}, -1, "", {}, {}},
    {"quovanta://live:room42", "quovanta", "live", {}, -1, "", {}, {}},
    {"rtmp://push.example:1935/live/s1?sig=a", "rtmp", "push.example", 1935, 1935, "/live/s1", "sig=a", {}},
    {"wss://m.example/ws", "wss", "m.example", {}, 443, "/ws", {}, {}},
};

TEST(UrlTest, ParsesValidUrlsIntoTheirParts) {
    for (const auto& c : kValid) {
        SCOPED_TRACE(c.text);
        auto url = Url::parse(c.text);
        // Must stop the test here, as the checks below dereference the result.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->effectivePort(), c.effectivePort);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
        // The text comes back exactly as given, capitals included, although scheme() and host()
        // are in lower case.
        EXPECT_EQ(url->absoluteString(), c.text);
    }
}

TEST(UrlTest, RefusesTextThatIsNotAUrl) {
    // One fault in each entry where possible, so that a refusal points to a single rule. The
    // parser does not repair input: a space or raw UTF-8 has to be escaped by the caller
    // beforehand.
    const char* invalid[] = {
        "",
        "example.com/path",  // no scheme
        "/relative/path",
        "://no-scheme",
        "1http://digit.example/",  // scheme must start with a letter
        "http://a b.example/",     // space
        "http://a.example/p q",
        "http://a.example/\n",  // control character
        "http://a.example/\x7f",
        "https://例子.example/",  // raw UTF-8
        "http://a.example/%zz",   // malformed escape
        "http://a.example/%4",
        "http://a.example/p#a#b",  // second fragment mark
        "http://a.example/[x]",    // bracket outside a host
        "http://[::1/",            // unclosed IPv6 literal
        "http://[not:ipv6:zz]/",
        "http://[::1]x/",
        "http://a.example:99999/",  // port out of range
        "http://a.example:80a/",    // non-numeric port on a web scheme
        "http:///path",             // web URL without a host
        "https:",
        "http://u@v@a.example/",  // two user sections
        "http://a\"b.example/",
        "http://a<b>.example/",
        "http://a.example/{x}",
        "http://a.example/a|b",
        "http://a.example/a\\b",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Url::parse(text).has_value());
    }
    // The length of 19 covers the 17 characters up to the last slash, the zero byte and the "x".
    // Without it the text would end early and form a valid URL.
    EXPECT_FALSE(Url::parse(std::string_view("http://a.example/\0x", 19)).has_value());
}

TEST(UrlTest, QueryValueDecodesTheFirstMatchingItem) {
    auto url = Url::parse("https://h.example/?a=1&b=%E4%B8%AD%E6%96%87&flag&a=2&bad=%FF&c=x%2By+z");
    ASSERT_TRUE(url);
    // The key occurs twice, with 1 and then 2; the first one wins.
    EXPECT_EQ(url->queryValue("a"), "1");
    EXPECT_EQ(url->queryValue("b"), "中文");
    // A key without "=" is present with an empty value, unlike the missing key below.
    EXPECT_EQ(url->queryValue("flag"), "");
    // "%2B" becomes a plus and the bare plus stays one. A form decoder would have turned the
    // second into a space.
    EXPECT_EQ(url->queryValue("c"), "x+y+z");
    EXPECT_EQ(url->queryValue("missing"), std::nullopt);
    // %FF is not valid UTF-8, so the caller gets the same answer as for a missing key.
    EXPECT_EQ(url->queryValue("bad"), std::nullopt);
    // Without any query there is nothing to search, and the answer is again nullopt.
    EXPECT_EQ(Url::parse("https://h.example/")->queryValue("a"), std::nullopt);
}

TEST(UrlTest, HostForUrlPutsBracketsBackOnIpv6) {
    // host() gives "::1", which would be ambiguous next to a port; the brackets return here but
    // the port does not.
    EXPECT_EQ(Url::parse("http://[::1]:8/")->hostForUrl(), "[::1]");
    EXPECT_EQ(Url::parse("http://H.example/")->hostForUrl(), "h.example");
}

struct EncodeCase {
    const char* text;
    CharacterSet set;
    const char* encoded;
};

TEST(PercentEncodingTest, EncodesOutsideTheChosenSet) {
    // The first two rows encode the same text: a query keeps its separators "&", "=" and "+",
    // while a form value escapes them so they cannot split it. A path escapes "?", which would
    // otherwise begin the query. The percent sign is escaped too, so encoding a text twice changes
    // it twice.
    const EncodeCase cases[] = {
        {"a b&c=d+e;f#g/h?i:j@k", CharacterSet::queryAllowed, "a%20b&c=d+e;f%23g/h?i:j@k"},
        {"a b&c=d+e;f#g/h?i:j@k", CharacterSet::formValueAllowed, "a%20b%26c%3Dd%2Be%3Bf%23g%2Fh%3Fi%3Aj%40k"},
        {"AZaz09-._~", CharacterSet::formValueAllowed, "AZaz09-._~"},
        {"中", CharacterSet::formValueAllowed, "%E4%B8%AD"},
        {"100%", CharacterSet::queryAllowed, "100%25"},
        {"/a b/c?d", CharacterSet::pathAllowed, "/a%20b/c%3Fd"},
        {"\"<>\\^`{|}", CharacterSet::queryAllowed, "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"", CharacterSet::queryAllowed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(foundation::percentEncode(c.text, c.set), c.encoded);
    }
}

TEST(PercentEncodingTest, DecodesOnlyWellFormedUtf8) {
    // Hex digits may be in either case, and a plus stays a plus. One bad escape or byte sequence
    // refuses the whole text, with no partial result. "%C0%AF" would spell "/" in two bytes, and
    // "%F4%90%80%80" would be U+110000, one past the last code point.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"%E4%B8%AD%e6%96%87", "中文"}, {"a%20b+c", "a b+c"},   {"plain", "plain"},    {"", ""}, {"%zz", std::nullopt},
        {"%4", std::nullopt},           {"abc%", std::nullopt}, {"%FF", std::nullopt},  // not UTF-8
        {"%C0%AF", std::nullopt},                                                       // overlong "/"
        {"%ED%A0%80", std::nullopt},                                                    // surrogate
        {"%E4%B8", std::nullopt},                                                       // truncated sequence
        {"%F4%90%80%80", std::nullopt},                                                 // past U+10FFFF
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(foundation::percentDecode(text), expected);
    }
}

TEST(PercentEncodingTest, FormValuesRoundTrip) {
    for (std::string text : {"a&b=c", "x+y z", "中文;#%", "~._-"}) {
        auto encoded = foundation::percentEncode(text, CharacterSet::formValueAllowed);
        // No separator may survive, or the value would break apart inside a form: "x+y z" has to
        // become "x%2By%20z".
        EXPECT_EQ(encoded.find_first_of("&=+;# /"), std::string::npos) << encoded;
        // Works because the plus was escaped on the way out, so decoding has no bare plus to
        // interpret.
        EXPECT_EQ(foundation::percentDecode(encoded), text);
    }
}

}  // namespace
