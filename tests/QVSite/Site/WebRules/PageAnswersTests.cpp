/*
 * Covers the small converters between a site's pages and the app: page info and share answers read
 * from JSON, messages posted by page script, links built from the site URL, and the access-token
 * cookie. Page data may have any shape, so most tests pair a well-formed value with wrong types
 * and missing members. Depending on the converter, bad input reads as empty, keeps what was there
 * or drops the whole message. The tests share just the parse helper and can run in any order.
 */
#include <gtest/gtest.h>

#include "QVSite/Site/AccessTokenCookie.h"
#include "QVSite/Site/PageInfo.h"
#include "QVSite/Site/PageMessage.h"
#include "QVSite/Site/SiteLinks.h"
#include "foundation/Json.h"

using namespace QVSite;
using foundation::Json;

namespace {

// Dereferences the parse result without a check, so pass well-formed JSON only. A plain text body
// needs its own quotes inside the C++ string, as in "\"Title\"".
Json parse(const char* text) { return *Json::parse(text); }

TEST(PageInfoAnswer, ReadsItsFourMembers) {
    auto info =
        PageInfo::fromJson(parse(R"({"site_name":"Demo","page_title":"首页","is_index_page":true,"site_id":"42"})"));
    EXPECT_EQ(info.siteName, "Demo");
    EXPECT_EQ(info.pageTitle, "首页");
    EXPECT_TRUE(info.isIndexPage);
    EXPECT_EQ(info.siteId, "42");
}

TEST(PageInfoAnswer, AnythingButAnObjectReadsEmpty) {
    // The last text is an object, but its members have the wrong types. Nothing is converted: the
    // number 5 does not become a title, and the text "true" does not count as true.
    for (const char* text : {"null", "\"page\"", "[1,2]", "12", R"({"page_title":5,"is_index_page":"true"})"}) {
        auto info = PageInfo::fromJson(parse(text));
        EXPECT_EQ(info.pageTitle, "") << text;
        EXPECT_FALSE(info.isIndexPage) << text;
        EXPECT_EQ(info.siteId, "") << text;
    }
}

TEST(PageInfoAnswer, FallbackTitleIsTheWebViewsEvenEmptyElseTheDisplayName) {
    EXPECT_EQ(PageInfo::fallbackTitle("Page", "App"), "Page");
    EXPECT_EQ(PageInfo::fallbackTitle("", "App"), "") << "a document with an empty title";
    EXPECT_EQ(PageInfo::fallbackTitle(std::nullopt, "App"), "App") << "a web view without a title";
}

struct ShareCase {
    const char* name;
    std::optional<std::string> result;  // JSON text
    bool failed;
    std::optional<std::string> webTitle;
    bool replaced;
    std::string title, descr, logo;
};

class ShareAnswers : public testing::TestWithParam<ShareCase> {};

TEST_P(ShareAnswers, ReplaceOrKeep) {
    const ShareCase& c = GetParam();
    // Stays empty when the row has no answer at all, which is different from an answer that is
    // present but not an object: the first keeps the old share data, the second replaces it.
    std::optional<Json> result;
    if (c.result) result = parse(c.result->c_str());
    auto site = PageInfo::shareSiteForAnswer(result, c.failed, c.webTitle);
    ASSERT_EQ(site != nullptr, c.replaced) << c.name;
    // A null result means the caller keeps its present share data, so there are no texts to
    // compare.
    if (!site) return;
    EXPECT_EQ(site->shareTitle, c.title) << c.name;
    EXPECT_EQ(site->shareDescr, c.descr) << c.name;
    EXPECT_EQ(site->shareLogoUrl, c.logo) << c.name;
}

// The web title matters only after a failure. With {} and the title W the share title becomes
// empty, not W; after a failure the title Page is used, and even an empty title replaces. A
// failure with no title returns null and keeps the old data.
const ShareCase kShares[] = {
    {"full answer", R"({"title":"T","desc":"D","pic":"https://p/x.png"})", false, "W", true, "T", "D",
     "https://p/x.png"},
    {"without desc", R"({"title":"T","pic":"P"})", false, "", true, "T", "", "P"},
    {"empty object", "{}", false, "W", true, "", "", ""},
    {"not an object", "\"x\"", false, "W", true, "", "", ""},
    {"no answer at all keeps", std::nullopt, false, "W", false, "", "", ""},
    {"failure with a page title", std::nullopt, true, "Page", true, "Page", "", ""},
    {"failure with an empty page title", std::nullopt, true, "", true, "", "", ""},
    {"failure without a title keeps", std::nullopt, true, std::nullopt, false, "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, ShareAnswers, testing::ValuesIn(kShares));

TEST(PageMessageNames, TwelveInRegistrationOrderMatchedExactly) {
    // The order is part of the contract, as the web view registers its script handlers in this
    // order. Matching respects case, so settitle is not setTitle.
    const auto& names = PageMessage::names();
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "wxLogin");
    EXPECT_EQ(names.back(), "pictureOperate");
    EXPECT_EQ(PageMessage::named("setCommNav"), PageMessage::Name::setCommNav);
    EXPECT_EQ(PageMessage::named("settitle"), std::nullopt);
    EXPECT_EQ(PageMessage::named("unknown"), std::nullopt);
}

// Wrong types read as neutral values instead of failing: an object or a number gives empty text,
// and the text "2" gives the integer 0. A caller therefore cannot tell a missing pageType from one
// that is really 0.
TEST(PageMessageBodies, ReadAnyBody) {
    EXPECT_EQ(PageMessage::bodyText(parse("\"Title\"")), "Title");
    EXPECT_EQ(PageMessage::bodyText(parse("{\"a\":1}")), "");
    EXPECT_EQ(PageMessage::bodyText(Json()), "");
    EXPECT_EQ(PageMessage::bodyText(parse("12")), "");
    EXPECT_EQ(PageMessage::keyText(parse(R"({"appid":"wx1"})"), "appid"), "wx1");
    EXPECT_EQ(PageMessage::keyText(parse("\"wx1\""), "appid"), "");
    EXPECT_EQ(PageMessage::keyInteger(parse(R"({"pageType":2})"), "pageType"), 2);
    EXPECT_EQ(PageMessage::keyInteger(parse(R"({"pageType":"2"})"), "pageType"), 0);
    // Text one byte over the limit yields nullopt, not empty text, so callers can tell an
    // oversized body from one of the wrong type.
    EXPECT_EQ(PageMessage::bodyText(Json(nlohmann::json(std::string(PageMessage::maxTextBytes + 1, 'x')))),
              std::nullopt);
}

struct PicturesCase {
    const char* name;
    const char* body;
    bool accepted;
    int64_t start;
};

class PicturesBodies : public testing::TestWithParam<PicturesCase> {};

TEST_P(PicturesBodies, TypedOrDropped) {
    auto pictures = PageMessage::pictures(parse(GetParam().body));
    // An assertion, because a mismatch leaves no start index worth comparing. For rejected rows
    // the start column is not read.
    ASSERT_EQ(pictures.has_value(), GetParam().accepted) << GetParam().name;
    if (pictures) {
        EXPECT_EQ(pictures->startIndex, GetParam().start);
    }
}

// An index out of range is clamped, while one of the wrong kind drops the message. With two URLs,
// 7 becomes 1, the last position, and -1 becomes 0. The value 1e300 does not fit in an int64_t, so
// it has to be clamped before any conversion to an integer. The text "0" and the fraction 0.5 are
// refused, as are an empty list and a list item that is not text.
const PicturesCase kPictures[] = {
    {"second of two", R"({"pictureUrls":["https://a/1.jpg","https://a/2.jpg"],"startPicIndex":1})", true, 1},
    {"index as text", R"({"pictureUrls":["https://a/1.jpg"],"startPicIndex":"0"})", false, 0},
    {"index past the end: the last", R"({"pictureUrls":["https://a/1.jpg","https://a/2.jpg"],"startPicIndex":7})", true,
     1},
    {"huge index: the last", R"({"pictureUrls":["https://a/1.jpg","https://a/2.jpg"],"startPicIndex":1e300})", true, 1},
    {"negative index: the first", R"({"pictureUrls":["https://a/1.jpg"],"startPicIndex":-1})", true, 0},
    {"fractional index", R"({"pictureUrls":["https://a/1.jpg"],"startPicIndex":0.5})", false, 0},
    {"empty list", R"({"pictureUrls":[],"startPicIndex":0})", false, 0},
    {"a URL that is no text", R"({"pictureUrls":[1],"startPicIndex":0})", false, 0},
    {"not an object", R"(["https://a/1.jpg"])", false, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, PicturesBodies, testing::ValuesIn(kPictures));

TEST(SiteLinks, PersonalPageJoinsWithOneSlash) {
    EXPECT_EQ(SiteLinks::personalPage("https://s.example/"), "https://s.example/auth/me");
    EXPECT_EQ(SiteLinks::personalPage("https://s.example"), "https://s.example/auth/me");
    // Trailing slashes are all removed before joining, so site// does not end up as
    // site///auth/me.
    EXPECT_EQ(SiteLinks::personalPage("https://s.example/site//"), "https://s.example/site/auth/me");
}

TEST(SiteLinks, LogoutRedirectIsHttpsOrTheSite) {
    const std::string site = "https://s.example/";
    EXPECT_EQ(SiteLinks::logoutRedirect("s.example/bye", site), "https://s.example/bye");
    EXPECT_EQ(SiteLinks::logoutRedirect("", site), site);
    EXPECT_EQ(SiteLinks::logoutRedirect("bad host/<x>", site), site);
}

TEST(SiteLinks, ScreenUrlTestsOnlyThePrefix) {
    EXPECT_EQ(SiteLinks::screenUrl("https://a.example/"), "https://a.example/");
    // Starting with http is enough to be kept, even for text that is no address; whoever loads the
    // result must still cope with an invalid URL.
    EXPECT_EQ(SiteLinks::screenUrl("httpnonsense"), "httpnonsense");
    EXPECT_NE(SiteLinks::screenUrl("ftp://a.example/"), "ftp://a.example/");
    EXPECT_NE(SiteLinks::screenUrl(""), "");
}

TEST(AccessTokenCookie, TokensMustBeCookieOctets) {
    EXPECT_TRUE(AccessTokenCookie::isAcceptableToken(""));
    EXPECT_TRUE(AccessTokenCookie::isAcceptableToken("abc.DEF-123_~!#$%&'()*+/:<=>?@[]^`{|}"));
    // Blank, semicolon, comma, double quote, backslash, control characters and non-ASCII bytes are
    // refused, since they could end or split the cookie value. The empty token above is accepted.
    for (const char* bad : {"a b", "a;b", "a,b", "a\"b", "a\\b", "a\nb", "令牌"}) {
        EXPECT_FALSE(AccessTokenCookie::isAcceptableToken(bad)) << bad;
    }
    // The limit is inclusive: exactly maxTokenLength characters pass and one more fails.
    EXPECT_TRUE(AccessTokenCookie::isAcceptableToken(std::string(AccessTokenCookie::maxTokenLength, 'a')));
    EXPECT_FALSE(AccessTokenCookie::isAcceptableToken(std::string(AccessTokenCookie::maxTokenLength + 1, 'a')));
}

TEST(AccessTokenCookie, ForTheSiteHostAndItsSubdomainsFor180Days) {
    auto cookie = AccessTokenCookie::make("tok", "https://Demo.quovanta.example/x", 1000);
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->name, "access_token");
    EXPECT_EQ(cookie->value, "tok");
    // The host is put in lower case, and hostOnly is false so that subdomains receive the cookie
    // too.
    EXPECT_EQ(cookie->domain, "demo.quovanta.example");
    EXPECT_FALSE(cookie->hostOnly);
    EXPECT_EQ(cookie->path, "/");
    // The lifetime is in seconds: 180 days times 86400 is 15552000, added to the given time of
    // 1000.
    EXPECT_EQ(cookie->expires, 1000 + 15552000.0);
    EXPECT_FALSE(AccessTokenCookie::make("tok", "no url", 0));
    EXPECT_FALSE(AccessTokenCookie::make("a;b", "https://s.example/", 0));
}

}  // namespace
