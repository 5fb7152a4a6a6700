/*
 * Checks the website data store from both sides: cookies set natively must reach requests and page
 * script, cookies written by a page must be readable and deletable natively, and removal must
 * respect its types and date. The store answers through completions, so each step waits for its
 * callback before the next one relies on it. Pages are loaded from the fixture's host, which the
 * cookies' domain has to match.
 */
#include <chrono>

#include "WebTestSupport.h"
#include "platform/LoopbackHosts.h"
#include "web/WebsiteDataStore.h"

namespace {

using webtest::RecordingDelegate;
using webtest::WebTest;

class WebsiteDataStoreTest : public WebTest {
protected:
    std::vector<foundation::Cookie> cookiesFor(const std::string& url) {
        // The optional tells "not answered yet" from "answered with no cookies", since an empty
        // list is a valid answer.
        std::optional<std::vector<foundation::Cookie>> got;
        fixture->dataStore()->httpCookieStore().getCookies(
            url, [&](std::vector<foundation::Cookie> cookies) { got = std::move(cookies); });
        // ASSERT macros return void and cannot be used in a function that returns a value. On a
        // timeout this records the failure, and callers get an empty list.
        EXPECT_TRUE(waitFor([&] { return got.has_value(); }));
        return got.value_or(std::vector<foundation::Cookie>{});
    }

    void removeData(web::WebsiteDataType types, std::chrono::system_clock::time_point since) {
        bool done = false;
        fixture->dataStore()->removeData(types, since, [&] { done = true; });
        // A failure here leaves only this helper, not the calling test, though the test is still
        // marked as failed.
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    static foundation::Cookie sharedCookie(const std::string& name, const std::string& value) {
        foundation::Cookie cookie;
        cookie.name = name;
        cookie.value = value;
        cookie.domain = loopback::webHost;
        cookie.path = "/";
        // Seconds since 1970, one hour ahead: at 1000000 the cookie expires at 1003600. Having an
        // expiry is what keeps it from being a session cookie.
        cookie.expires = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count()) +
                         3600;
        return cookie;
    }

    std::shared_ptr<web::WebView> load(const std::string& page) {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto view = makeWebView();
        view->setNavigationDelegate(delegate);
        view->load(fixture->pageUrl(page));
        EXPECT_TRUE(waitFor([&] { return delegate->has("finish"); }));
        // The fixture object keeps each delegate, so it outlives this function along with the view
        // that is returned.
        delegates.push_back(delegate);
        return view;
    }

    std::vector<std::shared_ptr<RecordingDelegate>> delegates;
};

TEST_F(WebsiteDataStoreTest, CookiesCopiedFromTheSharedStoreGoWithTheNextLoad) {
    bool copied = false;
    fixture->dataStore()->httpCookieStore().setCookies(
        {sharedCookie("access_token", "abc"), sharedCookie("other", "1")}, [&] { copied = true; });
    // The load must not start before the cookies are in the store, or its request could go out
    // without them.
    ASSERT_TRUE(waitFor([&] { return copied; }));

    auto view = load("basic.html");
    std::string sent;
    for (const auto& request : fixture->platform().requests()) {
        // If the page was requested more than once, the last request counts. A missing header
        // becomes empty text, which fails the searches below.
        if (request.path == "/pages/basic.html") sent = request.header("Cookie").value_or("");
    }
    EXPECT_NE(sent.find("access_token=abc"), std::string::npos) << sent;
    EXPECT_NE(sent.find("other=1"), std::string::npos) << sent;
    auto script = evaluate(*view, "document.cookie");
    ASSERT_TRUE(script.result);
    EXPECT_NE(script.result->string().find("access_token=abc"), std::string::npos);

    auto cookies = cookiesFor(fixture->pageUrl("basic.html"));
    ASSERT_EQ(cookies.size(), 2u);
    // Found by name, so the test does not depend on the order in which the store lists cookies.
    auto token = std::find_if(cookies.begin(), cookies.end(), [](auto& c) { return c.name == "access_token"; });
    ASSERT_NE(token, cookies.end());
    EXPECT_EQ(token->value, "abc");
    EXPECT_EQ(token->domain, fixture->host());
    EXPECT_FALSE(token->isSession());
    // Another host's URL gets none of them.
    EXPECT_TRUE(cookiesFor("https://elsewhere.example/").empty());
}

TEST_F(WebsiteDataStoreTest, ACookieThePageWritesCanBeReadAndDeleted) {
    auto view = load("basic.html");
    evaluate(*view, "document.cookie = 'written=by-page; path=/'");
    // The page's write reaches the engine's cookie store on its own way: ask until it has.
    std::vector<foundation::Cookie> cookies;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::ioTimeoutSeconds);
    // Each round waits for the store's answer inside cookiesFor, so this is not a busy loop. Once
    // the deadline passes, the size check below reports the missing cookie.
    while (cookies.empty() && std::chrono::steady_clock::now() < deadline) {
        cookies = cookiesFor(fixture->pageUrl("basic.html"));
    }
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].name, "written");
    EXPECT_EQ(cookies[0].value, "by-page");
    // The page's script gave no expiry, which makes this a session cookie.
    EXPECT_TRUE(cookies[0].isSession());

    bool deleted = false;
    // The cookie handed back is the one just read, so its domain and path are those the store
    // itself reported.
    fixture->dataStore()->httpCookieStore().deleteCookie(cookies[0], [&] { deleted = true; });
    ASSERT_TRUE(waitFor([&] { return deleted; }));
    EXPECT_TRUE(cookiesFor(fixture->pageUrl("basic.html")).empty());
}

TEST_F(WebsiteDataStoreTest, RemovalTakesTheTypesAndTheDateItIsGiven) {
    auto view = load("basic.html");
    evaluate(*view, "localStorage.setItem('kept', 'yes')");
    bool copied = false;
    fixture->dataStore()->httpCookieStore().setCookies({sharedCookie("access_token", "abc")}, [&] { copied = true; });
    ASSERT_TRUE(waitFor([&] { return copied; }));
    const std::string url = fixture->pageUrl("basic.html");

    // Only data changed after a moment still to come: nothing goes.
    removeData(web::WebsiteDataType::all, std::chrono::system_clock::now() + std::chrono::hours(1));
    EXPECT_EQ(cookiesFor(url).size(), 1u);

    // Other types than cookies: the cookie stays.
    removeData(web::WebsiteDataType::diskCache | web::WebsiteDataType::memoryCache, {});
    EXPECT_EQ(cookiesFor(url).size(), 1u);

    // Everything since 1970, as a log-out asks.
    removeData(web::WebsiteDataType::cookies | web::WebsiteDataType::localStorage |
                   web::WebsiteDataType::sessionStorage | web::WebsiteDataType::diskCache |
                   web::WebsiteDataType::memoryCache,
               std::chrono::system_clock::time_point{});
    EXPECT_TRUE(cookiesFor(url).empty());
    // Local storage belongs to an origin, so the same page is loaded again, in a new view, to look
    // for the old key.
    auto reloaded = load("basic.html");
    auto stored = evaluate(*reloaded, "localStorage.getItem('kept')");
    ASSERT_TRUE(stored.result);
    // getItem gives null for a key that is not there, and that arrives as a JSON null, not as a
    // missing result.
    EXPECT_TRUE(stored.result->isNull());
}

}  // namespace
