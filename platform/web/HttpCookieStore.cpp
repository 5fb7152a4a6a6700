/*
 * Reads and changes the cookies of one WebKitCookieManager, converting between foundation::Cookie
 * and SoupCookie on the way. Each request passes a heap-allocated context through the engine's C
 * callback, which takes it back into a unique_ptr, so it is freed once. Reads carry their
 * completion in a Pending; writes share a Batch that counts outstanding operations. Completions
 * are queued with dispatch::async instead of being called inside the engine's callback. The
 * callbacks use only their context and the manager, not the HttpCookieStore that made the request.
 */
#include "web/HttpCookieStore.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "dispatch/MainQueue.h"

namespace web {

namespace {

// The hostOnly flag decides the dot, not the dot the caller wrote: ".example.com" with hostOnly
// set becomes "example.com", and "example.com" without it becomes ".example.com". The caller owns
// the result and frees it with soup_cookie_free.
SoupCookie* toSoup(const foundation::Cookie& cookie) {
    std::string domain = cookie.domain;
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    // Soup marks a cookie for subdomains with a leading dot.
    if (!cookie.hostOnly) domain = "." + domain;
    // A maximum age of -1 makes a session cookie, which is what remains when the cookie has no
    // expiry date.
    SoupCookie* soup = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), domain.c_str(),
                                       cookie.path.empty() ? "/" : cookie.path.c_str(), -1);
    if (cookie.expires) {
        // The cast drops fractions of a second, so an expiry of 100.9 is stored as 100.
        GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(*cookie.expires));
        soup_cookie_set_expires(soup, expires);
        g_date_time_unref(expires);
    }
    soup_cookie_set_secure(soup, cookie.secure);
    soup_cookie_set_http_only(soup, cookie.httpOnly);
    return soup;
}

foundation::Cookie fromSoup(SoupCookie* soup) {
    foundation::Cookie cookie;
    cookie.name = soup_cookie_get_name(soup) ? soup_cookie_get_name(soup) : "";
    cookie.value = soup_cookie_get_value(soup) ? soup_cookie_get_value(soup) : "";
    std::string domain = soup_cookie_get_domain(soup) ? soup_cookie_get_domain(soup) : "";
    // The reverse of toSoup: a leading dot means subdomains are included and is removed, so
    // ".example.com" comes back as "example.com" with hostOnly false. A missing domain counts as
    // host-only.
    cookie.hostOnly = domain.empty() || domain.front() != '.';
    if (!cookie.hostOnly) domain.erase(0, 1);
    cookie.domain = domain;
    cookie.path = soup_cookie_get_path(soup) ? soup_cookie_get_path(soup) : "/";
    if (GDateTime* expires = soup_cookie_get_expires(soup)) {
        cookie.expires = static_cast<double>(g_date_time_to_unix(expires));
    }
    cookie.secure = soup_cookie_get_secure(soup);
    cookie.httpOnly = soup_cookie_get_http_only(soup);
    return cookie;
}

// Carries a completion through a GAsyncReadyCallback and delivers it on the main queue.
template <typename Completion>
struct Pending {
    Completion completion;
};

// Hands the engine's cookie list to the completion on the main queue, and frees it.
void deliverCookies(GList* list, std::unique_ptr<Pending<HttpCookieStore::CookiesCompletion>> pending) {
    // A null list is an empty GList, so the loop does not run and the completion receives an empty
    // vector. That is also the outcome of a failed request, since the callers pass no place for an
    // error.
    std::vector<foundation::Cookie> cookies;
    for (GList* item = list; item; item = item->next) cookies.push_back(fromSoup(static_cast<SoupCookie*>(item->data)));
    // fromSoup has copied the text and dates by now, so the list and its cookies can go before the
    // completion runs.
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (pending->completion) {
        dispatch::async(
            [completion = std::move(pending->completion), cookies = std::move(cookies)] { completion(cookies); });
    }
}

void onCookies(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending<HttpCookieStore::CookiesCompletion>> pending(
        static_cast<Pending<HttpCookieStore::CookiesCompletion>*>(data));
    deliverCookies(webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr),
                   std::move(pending));
}

void onAllCookies(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending<HttpCookieStore::CookiesCompletion>> pending(
        static_cast<Pending<HttpCookieStore::CookiesCompletion>*>(data));
    deliverCookies(webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr),
                   std::move(pending));
}

// Counts down the operations of one batch; the completion runs after the last.
struct Batch {
    int left = 0;
    HttpCookieStore::Completion completion;
};

void finishOne(const std::shared_ptr<Batch>& batch) {
    // Runs once per finished operation, and only the call that brings the count to zero delivers
    // the completion. The count is a plain int, so these calls must all come from one thread.
    if (--batch->left > 0) return;
    if (batch->completion) dispatch::async(std::move(batch->completion));
}

void onAdded(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Batch>> batch(static_cast<std::shared_ptr<Batch>*>(data));
    // The finish call's result is not used: the batch's completion says that the operations have
    // ended, not that each cookie was stored.
    webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    finishOne(*batch);
}

void onDeleted(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Batch>> batch(static_cast<std::shared_ptr<Batch>*>(data));
    webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    finishOne(*batch);
}

}  // namespace

// No reference is taken on the manager, so it has to outlive this object.
HttpCookieStore::HttpCookieStore(WebKitCookieManager* manager) : manager_(manager) {}

void HttpCookieStore::getCookies(const std::string& url, CookiesCompletion completion) {
    webkit_cookie_manager_get_cookies(manager_, url.c_str(), nullptr, onCookies,
                                      new Pending<CookiesCompletion>{std::move(completion)});
}

void HttpCookieStore::getAllCookies(CookiesCompletion completion) {
    webkit_cookie_manager_get_all_cookies(manager_, nullptr, onAllCookies,
                                          new Pending<CookiesCompletion>{std::move(completion)});
}

void HttpCookieStore::setCookie(const foundation::Cookie& cookie, Completion completion) {
    setCookies({cookie}, std::move(completion));
}

void HttpCookieStore::setCookies(const std::vector<foundation::Cookie>& cookies, Completion completion) {
    auto batch = std::make_shared<Batch>();
    // The extra one stands for this method itself and is given back by finishOne at the end. Two
    // cookies start at 3, and the completion waits for both callbacks and the loop. An empty list
    // starts at 1, so the completion still runs, and still through the queue.
    batch->left = static_cast<int>(cookies.size()) + 1;
    batch->completion = std::move(completion);
    for (const auto& cookie : cookies) {
        SoupCookie* soup = toSoup(cookie);
        // Each operation gets its own heap-allocated shared_ptr to the batch, which onAdded
        // deletes; the batch lives until the last of them is gone.
        webkit_cookie_manager_add_cookie(manager_, soup, nullptr, onAdded, new std::shared_ptr<Batch>(batch));
        soup_cookie_free(soup);
    }
    finishOne(batch);
}

void HttpCookieStore::deleteCookie(const foundation::Cookie& cookie, Completion completion) {
    auto batch = std::make_shared<Batch>();
    // There is exactly one operation and no loop to guard, so onDeleted alone brings the count to
    // zero.
    batch->left = 1;
    batch->completion = std::move(completion);
    SoupCookie* soup = toSoup(cookie);
    webkit_cookie_manager_delete_cookie(manager_, soup, nullptr, onDeleted, new std::shared_ptr<Batch>(batch));
    soup_cookie_free(soup);
}

}  // namespace web
