/*
 * Checks the cookie store from parsing to disk: which Set-Cookie lines are accepted, which cookies
 * a URL gets back and in what order, and what survives a reload. The tests share one process-wide
 * CookieStorage and open a TemporaryHome first, so that cookies of an earlier test do not show up
 * in them. Changes reach the file through the FileWriter, which is why a test that reads the file
 * itself must flush first. Calling reload plays the part of an app restart.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "foundation/Console.h"
#include "foundation/CookieStorage.h"
#include "foundation/FileWriter.h"
#include "foundation/Sandbox.h"
#include "support/TemporaryHome.h"

using foundation::Cookie;
using foundation::CookieAccess;
using foundation::CookieStorage;
using foundation::Url;

namespace {

// Pass only text that parses: the result is dereferenced whether or not the expectation holds.
Url url(const char* text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return *parsed;
}

// The httpOnly and hostOnly flags are not set here and keep the defaults of Cookie.
Cookie makeCookie(std::string name, std::string value, std::string domain, std::string path = "/",
                  std::optional<double> expires = std::nullopt, bool secure = false) {
    Cookie cookie;
    cookie.name = std::move(name);
    cookie.value = std::move(value);
    cookie.domain = std::move(domain);
    cookie.path = std::move(path);
    cookie.expires = expires;
    cookie.secure = secure;
    return cookie;
}

// Far enough ahead that the real clock, which these tests run on, does not reach it.
const char* kFuture = "Wed, 09 Jun 2100 10:18:14 GMT";

// One row: the setCookies lines arrive in order in a response from the URL in from, then each
// expected URL is asked for its header. An empty header means that no cookie may be sent.
struct MatchCase {
    const char* name;
    const char* from;
    std::vector<std::string> setCookies;
    std::vector<std::pair<const char*, const char*>> expected;  // query URL -> Cookie header
};

// Domain rules: without a Domain attribute a cookie goes back to the same host only, compared
// without case. With one, it also goes to subdomains, but only at a dot, so evila.example does not
// match a.example. A domain that does not cover the sending host, a bare top-level domain, or part
// of an IP address is refused.
TEST(CookieStorageTest, MatchesByDomainPathExpiryAndSecurity) {
    // Path rules: the default path is the directory of the request, so /docs/page?q=1 gives /docs.
    // That matches /docs and /docs/x/y but not /docsx, as a match must end at a slash. Path=/a/
    // keeps its slash and so misses /a. In the ordering row, r=deep leads because /x is longer
    // than /, and the others follow by age.
    const MatchCase cases[] = {
        {"host-only",
         "https://www.a.example/",
         {"h=1"},
         {{"https://www.a.example/x", "h=1"},
          {"https://WWW.A.EXAMPLE/", "h=1"},
          {"https://sub.www.a.example/", ""},
          {"https://a.example/", ""}}},
        {"domain with leading dot",
         "https://www.a.example/",
         {"d=1; Domain=.A.example"},
         {{"https://a.example/", "d=1"}, {"https://x.y.a.example/", "d=1"}, {"https://evila.example/", ""}}},
        {"foreign domain refused",
         "https://www.a.example/",
         {"f=1; Domain=b.example", "g=1; Domain=www.a.example.evil"},
         {{"https://b.example/", ""}, {"https://www.a.example/", ""}}},
        {"top-level domain refused",
         "https://www.a.example/",
         {"t=1; Domain=example"},
         {{"https://www.a.example/", ""}}},
        {"default path",
         "https://h.example/docs/page?q=1",
         {"p=1"},
         {{"https://h.example/docs", "p=1"},
          {"https://h.example/docs/x/y", "p=1"},
          {"https://h.example/docsx", ""},
          {"https://h.example/", ""}}},
        {"explicit path with slash",
         "https://h.example/",
         {"p=1; Path=/a/"},
         {{"https://h.example/a/b", "p=1"}, {"https://h.example/a", ""}}},
        {"relative path attribute falls back to default",
         "https://h.example/d/e",
         {"p=1; Path=rel"},
         {{"https://h.example/d/z", "p=1"}, {"https://h.example/", ""}}},
        {"expired", "https://h.example/", {"e=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT"}, {{"https://h.example/", ""}}},
        {"future expiry",
         "https://h.example/",
         {std::string("e=1; Expires=") + kFuture},
         {{"https://h.example/", "e=1"}}},
        {"max-age wins over expires",
         "https://h.example/",
         {"m=1; Max-Age=100; Expires=Sun, 06 Nov 1994 08:49:37 GMT",
          std::string("n=1; Expires=") + kFuture + "; Max-Age=0"},
         {{"https://h.example/", "m=1"}}},
        {"max-age zero deletes",
         "https://h.example/",
         {"z=1", "z=1; Max-Age=0", "y=1", "y=1; Max-Age=-5"},
         {{"https://h.example/", ""}}},
        {"bad max-age ignored", "https://h.example/", {"b=1; Max-Age=soon"}, {{"https://h.example/", "b=1"}}},
        {"secure only over https",
         "https://h.example/",
         {"s=1; Secure", "p=2"},
         {{"https://h.example/", "s=1; p=2"}, {"http://h.example/", "p=2"}}},
        {"secure from plain http refused", "http://h.example/", {"s=1; Secure"}, {{"https://h.example/", ""}}},
        {"replacement", "https://h.example/", {"r=1", "r=2"}, {{"https://h.example/", "r=2"}}},
        {"same name other path kept, longer path first, then older",
         "https://h.example/",
         {"a=1", "r=root", "r=deep; Path=/x", "b=2"},
         {{"https://h.example/x/y", "r=deep; a=1; r=root; b=2"}, {"https://h.example/", "a=1; r=root; b=2"}}},
        {"ip host", "http://127.0.0.1/", {"i=1", "j=1; Domain=0.0.1"}, {{"http://127.0.0.1/", "i=1"}}},
        {"malformed values ignored",
         "https://h.example/",
         {"noequals", "=novalue", "c=a\x01z", " sp = ace ; Path=/"},
         {{"https://h.example/", "sp=ace"}}},
        {"no cookies for other schemes", "ftp://h.example/", {"x=1"}, {{"https://h.example/", ""}}},
    };
    // Expiry in the table: Max-Age beats Expires in whichever order they stand, and zero or a
    // negative value removes a stored cookie. A Max-Age that is not a number is skipped and the
    // cookie kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Most rows use the same host and the same storage object, so the new home is what gives a
        // row an empty start.
        testsupport::TemporaryHome home;
        auto& storage = CookieStorage::shared();
        storage.setCookiesFromResponseHeaders(c.setCookies, url(c.from));
        for (const auto& [query, header] : c.expected) {
            SCOPED_TRACE(query);
            EXPECT_EQ(storage.cookieHeaderForUrl(url(query)), header);
        }
    }
}

TEST(CookieStorageTest, ParsedCookieCarriesItsAttributes) {
    // The last argument is the current time, so Max-Age=60 gives an expiry of 1000 + 60 = 1060
    // without depending on a clock.
    auto cookie = CookieStorage::parseSetCookie("sid=abc; Domain=a.example; Path=/p; Secure; HttpOnly; Max-Age=60",
                                                url("https://www.a.example/"), 1000);
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->name, "sid");
    EXPECT_EQ(cookie->value, "abc");
    EXPECT_EQ(cookie->domain, "a.example");
    EXPECT_EQ(cookie->path, "/p");
    EXPECT_EQ(cookie->expires, 1060.0);
    EXPECT_TRUE(cookie->secure);
    EXPECT_TRUE(cookie->httpOnly);
    EXPECT_FALSE(cookie->hostOnly);
}

TEST(CookieStorageTest, ParsesCookieDatesInTheirCommonForms) {
    // The weekday may be left out and the month's case does not matter, but a time of day is
    // required. Two-digit years work both ways: 94 is 1994 and 21 is 2021. Impossible dates are
    // refused, not rolled over, so 29 Feb 2019 does not become 1 March. The row for 1970 shows
    // that 0 is a valid result, distinct from no result.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Wed, 09 Jun 2100 10:18:14 GMT", 4116219494},
        {"09 jun 21 10:18:14", 1623233894},  // two-digit years before 70 are 20xx
        {"Sat, 29 Feb 2020 12:00:00 GMT", 1582977600},
        {"Fri, 29 Feb 2019 12:00:00 GMT", std::nullopt},
        {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1500 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Xyz 1994 08:49:37 GMT", std::nullopt},
        {"06 Nov 1994", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CookieStorage::parseCookieDate(text), expected);
    }
}

TEST(CookieStorageTest, PersistentCookiesSurviveARestartSessionCookiesDoNot) {
    testsupport::TemporaryHome home;
    auto& storage = CookieStorage::shared();
    // The three cookies differ in what makes them last: session has no expiry, kept has a Max-Age
    // and domain an Expires date.
    storage.setCookiesFromResponseHeaders(
        {"session=1", "kept=2; Max-Age=3600; HttpOnly", std::string("domain=3; Domain=h.example; Expires=") + kFuture},
        url("https://www.h.example/"));
    auto file = home.path() / "Library/Cookies/Cookies.json";
    // The file is written in the background; reading it before the flush could find it missing or
    // old.
    foundation::FileWriter::shared().flush();
    auto text = foundation::Sandbox::readFile(file);
    ASSERT_TRUE(text);
    // A session cookie may not even be written out; filtering it on load would not be enough.
    EXPECT_EQ(text->find("session"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Cookies can hold login tokens, so the file must be readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    storage.reload();
    auto all = storage.allCookies();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(storage.cookieHeaderForUrl(url("https://www.h.example/")), "kept=2; domain=3");
    // Only the cookie with a Domain attribute goes to a sibling host; kept must still be host-only
    // after the reload.
    EXPECT_EQ(storage.cookieHeaderForUrl(url("https://other.h.example/")), "domain=3");
    for (const auto& cookie : all) {
        if (cookie.name == "kept") {
            EXPECT_TRUE(cookie.httpOnly && cookie.hostOnly);
        }
    }

    storage.deleteCookie(all[0]);
    // There is no flush between the deletion and this reload, so reload itself has to take account
    // of a write that is still pending.
    storage.reload();
    EXPECT_EQ(storage.allCookies().size(), 1u);
}

TEST(CookieStorageTest, UnreadableFileLoadsAsEmpty) {
    testsupport::TemporaryHome home;
    // Three ways to fail: text that is not JSON, JSON that is not a list, and a list whose entries
    // are a number, an object with a name of the wrong type, and an object with nothing but a
    // name.
    const char* contents[] = {"{not json", "{\"an\":\"object\"}", "[1, {\"name\": 5}, {\"name\":\"x\"}]"};
    for (const char* text : contents) {
        SCOPED_TRACE(text);
        foundation::Sandbox::writeFileAtomically(foundation::Sandbox::cookies() / "Cookies.json",
                                                 std::string_view(text));
        foundation::Console::Capture console;
        CookieStorage::shared().reload();
        EXPECT_TRUE(CookieStorage::shared().allCookies().empty());
    }
    foundation::Console::Capture console;
    foundation::Sandbox::writeFileAtomically(foundation::Sandbox::cookies() / "Cookies.json", std::string_view("]]"));
    CookieStorage::shared().reload();
    // Loading as empty is not silent: a broken file has to leave a message on the console.
    EXPECT_TRUE(console.contains("CookieStorage"));
}

TEST(CookieStorageTest, DirectSettingAndDeletion) {
    testsupport::TemporaryHome home;
    auto& storage = CookieStorage::shared();
    // The leading dot in the domain must not hinder the match with m.site.example. The expiry
    // makes the token persistent, which the removal check at the end depends on.
    Cookie token = makeCookie("access_token", "t0k", ".site.example", "/", 4102444800.0);
    storage.setCookie(token);
    storage.setCookie(makeCookie("evil", "a;b=c", "site.example"));  // refused: would inject a second cookie
    storage.setCookie(makeCookie("", "v", "site.example"));
    EXPECT_EQ(storage.cookieHeaderForUrl(url("https://m.site.example/p")), "access_token=t0k");

    // Cookies set along with a URL take what they lack from it. An empty domain becomes the host
    // and stays bound to it, so x.m.site.example does not get fromUrl. An empty path comes from
    // /a/b, which is longer than "/" and puts fromUrl ahead of the older token.
    storage.setCookies({makeCookie("fromUrl", "1", "", ""), makeCookie("foreign", "1", "other.example"),
                        makeCookie("sec", "1", "", "/", std::nullopt, true)},
                       url("http://m.site.example/a/b"));
    EXPECT_EQ(storage.cookieHeaderForUrl(url("http://m.site.example/a/c")), "fromUrl=1; access_token=t0k");
    EXPECT_EQ(storage.cookieHeaderForUrl(url("http://x.m.site.example/a/c")), "access_token=t0k");

    // Deletion goes by host and not by path: fromUrl goes too, though its path does not match "/".
    storage.deleteCookiesForUrl(url("https://m.site.example/"));
    EXPECT_TRUE(storage.allCookies().empty());

    storage.setCookie(token);
    storage.setCookie(makeCookie("s", "1", "site.example"));
    storage.removeAll();
    // If removeAll cleared only the memory, the persistent token would come back from the file
    // here.
    storage.reload();
    EXPECT_TRUE(storage.allCookies().empty());
}

TEST(CookieStorageTest, ScriptsNeitherSeeNorReplaceHttpOnlyCookies) {
    testsupport::TemporaryHome home;
    auto& storage = CookieStorage::shared();
    auto page = url("https://h.example/");
    // The script's attempt to set secret fails silently and the old value 1 stays. A script cannot
    // create an HttpOnly cookie either, so sneaky is missing from the full header as well as from
    // the script's own view.
    storage.setCookiesFromResponseHeaders({"secret=1; HttpOnly", "open=1"}, page);
    storage.setCookieFromScript("secret=2", page);
    storage.setCookieFromScript("sneaky=1; HttpOnly", page);
    storage.setCookieFromScript("fromScript=1", page);
    EXPECT_EQ(storage.cookieHeaderForUrl(page, CookieAccess::script), "open=1; fromScript=1");
    EXPECT_EQ(storage.cookieHeaderForUrl(page), "secret=1; open=1; fromScript=1");
}

TEST(CookieStorageTest, ConcurrentWritersLoseNothing) {
    testsupport::TemporaryHome home;
    auto& storage = CookieStorage::shared();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &storage] {
            auto from = *Url::parse("https://h.example/");
            for (int i = 0; i < 25; ++i) {
                // The names are unique per thread and round, 4 times 25, so a missing cookie means
                // a lost update and not a replacement. Max-Age is needed because a session cookie
                // would not survive the reload below.
                storage.setCookiesFromResponseHeaders(
                    {"c" + std::to_string(t) + "_" + std::to_string(i) + "=v; Max-Age=600"}, from);
                // Reading between the writes makes lookups and changes overlap across the threads.
                storage.cookieHeaderForUrl(from);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Reloading makes the count come from what was saved, so a write that overtook a newer one
    // would show.
    storage.reload();
    EXPECT_EQ(storage.allCookies().size(), 100u);
}

}  // namespace
