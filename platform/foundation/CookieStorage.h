#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Url.h"

namespace foundation {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower-case, without a leading dot
    std::string path = "/";
    std::optional<double> expires;  // seconds since 1970; none for a session cookie
    bool secure = false;
    bool httpOnly = false;
    bool hostOnly = false;  // sent to domain itself only, not to its subdomains

    bool isSession() const { return !expires.has_value(); }
};

// Who reads or writes cookies: the HTTP stack sees every cookie, a page's script
// (document.cookie) never sees or replaces HttpOnly ones.
enum class CookieAccess { http, script };

// The one cookie jar shared by both HTTP clients and every web view, following
// RFC 6265's storage and matching rules. Cookies with an expiry are kept in
// Sandbox::cookies()/"Cookies.json" (written atomically on every change);
// session cookies live only in memory. Loaded on first use. Safe from any thread.
class CookieStorage {
public:
    static CookieStorage& shared();

    // Stores cookie as given (a leading dot on its domain is dropped; an empty path is "/").
    // A cookie with the same name, domain and path is replaced; one already expired only
    // removes that earlier cookie. Cookies with an empty name or a name or value holding
    // control characters or ";" are refused.
    void setCookie(const Cookie& cookie);
    // Cookies received for url: an empty domain becomes url's host (host-only), an empty path
    // url's default path; a domain that url's host does not domain-match is refused, and so
    // is a Secure cookie over plain http.
    void setCookies(const std::vector<Cookie>& cookies, const Url& forUrl);
    // Parses Set-Cookie header values received from url.
    void setCookiesFromResponseHeaders(const std::vector<std::string>& setCookieValues, const Url& url);
    // One "name=value; attributes" text as a page's script writes it to document.cookie.
    void setCookieFromScript(std::string_view text, const Url& url);

    // The unexpired cookies to send to url, longer paths first, then older first.
    std::vector<Cookie> cookiesForUrl(const Url& url, CookieAccess access = CookieAccess::http);
    // "a=1; b=2", or "" when there are none.
    std::string cookieHeaderForUrl(const Url& url, CookieAccess access = CookieAccess::http);

    void deleteCookie(const Cookie& cookie);
    // Removes every cookie whose domain matches url's host, whatever its path.
    void deleteCookiesForUrl(const Url& url);
    std::vector<Cookie> allCookies();
    void removeAll();

    // Forgets everything in memory (session cookies too, as at a restart) and loads the file again.
    void reload();

    // One Set-Cookie value parsed as received from url, with RFC 6265's defaults applied;
    // nullopt when the value is to be ignored or refused. Expiry is relative to now (seconds since 1970).
    static std::optional<Cookie> parseSetCookie(std::string_view text, const Url& url, double now);
    // An HTTP cookie date ("Sun, 06 Nov 1994 08:49:37 GMT" and its older forms) as seconds since 1970.
    static std::optional<double> parseCookieDate(std::string_view text);

private:
    CookieStorage();

    struct Entry {
        Cookie cookie;
        uint64_t created;
    };

    void ensureLoadedLocked();
    void storeLocked(Cookie cookie, CookieAccess access, bool& persistentChanged);
    void saveLocked();
    void purgeExpiredLocked(double now, bool& persistentChanged);
    void setParsedLocked(std::optional<Cookie> cookie, CookieAccess access, bool& changed);

    std::mutex mutex_;
    bool loaded_ = false;
    uint64_t nextCreated_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace foundation
