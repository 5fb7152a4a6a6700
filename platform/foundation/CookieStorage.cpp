/*
 * Keeps the cookies in memory, picks those that belong to a URL, and saves the ones with an expiry
 * time as JSON through FileWriter. Set-Cookie text goes through parseSetCookie, which needs no
 * lock, and then storeLocked, which replaces, adds or drops an entry. Methods whose names end in
 * Locked need mutex_ held, and ensureLoadedLocked must run before entries_ is used, because the
 * file is read lazily. A "changed" flag travels through the storing and purging steps, so the file
 * is rewritten only when a persistent cookie was touched.
 */
#include "foundation/CookieStorage.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/Console.h"
#include "foundation/Dates.h"
#include "foundation/FileWriter.h"
#include "foundation/Sandbox.h"

namespace foundation {

namespace {

const char* kFileName = "Cookies.json";

// Folds ASCII letters only, so the result does not depend on the locale and other bytes stay as
// they are.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return a.size() == b.size() && lower(a) == lower(b); }

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Control characters and ";" could split or inject a Cookie header.
bool isSafeText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test,
        // so non-ASCII text would be refused.
        auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || c == ';';
    });
}

bool isIpAddress(const std::string& host) {
    // A colon cannot occur in a DNS name, so such a host is taken as IPv6.
    if (host.find(':') != std::string::npos) return true;
    in_addr address;
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

bool domainMatches(const std::string& host, const std::string& domain) {
    if (host == domain) return true;
    if (domain.empty() || host.size() <= domain.size() || isIpAddress(host)) return false;
    return host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

std::string requestPath(const Url& url) { return url.path().empty() || url.path()[0] != '/' ? "/" : url.path(); }

// The path a cookie gets when it names none: the URL's path up to, but without, its last slash.
// "/a/b" gives "/a", "/a/" gives "/a", and "/a" gives "/".
std::string defaultPath(const Url& url) {
    std::string path = url.path();
    if (path.empty() || path[0] != '/') return "/";
    auto last = path.rfind('/');
    if (last == 0) return "/";
    return path.substr(0, last);
}

// A prefix counts only at a slash, so cookie path "/docs" covers "/docs/x" but not "/docsy". The
// cookie path must not be empty because of back(); normalized() sees to that for stored cookies.
bool pathMatches(const std::string& request, const std::string& cookiePath) {
    if (request == cookiePath) return true;
    if (request.compare(0, cookiePath.size(), cookiePath) != 0 || request.size() < cookiePath.size()) return false;
    // The paths differ and cookiePath is a prefix here, so the request is longer and this index is
    // in range.
    return cookiePath.back() == '/' || request[cookiePath.size()] == '/';
}

// Name, domain and path together identify a cookie; storing a second one with the same three
// replaces the first.
bool sameKey(const Cookie& a, const Cookie& b) { return a.name == b.name && a.domain == b.domain && a.path == b.path; }

bool isSecureScheme(const Url& url) { return url.scheme() == "https" || url.scheme() == "wss"; }
bool carriesCookies(const Url& url) {
    return !url.host().empty() && (url.isHttp() || url.scheme() == "ws" || url.scheme() == "wss");
}

// A cookie is already expired at the very second it names. One without an expiry time never
// expires here.
bool isExpired(const Cookie& cookie, double now) { return cookie.expires && *cookie.expires <= now; }

// Brings a cookie to the form that sameKey and the matching functions compare: lower-case domain
// without a leading dot, and a path that starts with "/". ".Example.com" becomes "example.com".
Cookie normalized(Cookie cookie) {
    cookie.domain = lower(cookie.domain);
    if (!cookie.domain.empty() && cookie.domain[0] == '.') cookie.domain.erase(0, 1);
    if (cookie.path.empty() || cookie.path[0] != '/') cookie.path = "/";
    return cookie;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so the leap day falls at its end and month lengths follow
    // one formula. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
    // 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The colon, 0x3A, is left out on purpose of the ranges, so "08:49:37" stays one token, while
// "01-Jan-70" splits into three.
bool isDateDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to maxDigits digits from the front of text, which must then end or go on with a non-digit.
std::optional<int> leadingNumber(std::string_view& text, size_t minDigits, size_t maxDigits) {
    size_t n = 0;
    while (n < text.size() && isDigit(text[n])) ++n;
    // On failure text is left untouched. The upper limit also keeps the sum below within an int;
    // the callers here ask for at most four digits.
    if (n < minDigits || n > maxDigits) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < n; ++i) value = value * 10 + (text[i] - '0');
    text.remove_prefix(n);
    return value;
}

}  // namespace

// Splits the text at delimiters and gives each token to the first part still unset that accepts
// it, in the order time, day, month, year. Tokens that fit nothing, such as a weekday or "GMT",
// are skipped, and the result is always read as UTC. "Thu, 01 Jan 1970 00:01:00 GMT" gives 60.
std::optional<double> CookieStorage::parseCookieDate(std::string_view text) {
    std::optional<int> hour, minute, second, day, month, year;
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        size_t start = i;
        while (i < text.size() && !isDateDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        std::string_view token = text.substr(start, i - start);
        if (token.empty()) continue;

        if (!hour) {
            // Works on a copy, so a token that fails as a time can still be tried whole as a day,
            // month or year.
            std::string_view t = token;
            auto h = leadingNumber(t, 1, 2);
            if (h && !t.empty() && t[0] == ':') {
                t.remove_prefix(1);
                auto m = leadingNumber(t, 1, 2);
                if (m && !t.empty() && t[0] == ':') {
                    t.remove_prefix(1);
                    if (auto s = leadingNumber(t, 1, 2)) {
                        hour = h, minute = m, second = s;
                        continue;
                    }
                }
            }
        }
        if (!day) {
            std::string_view t = token;
            // "1994" has too many digits for a day, so it falls through to the year even when no
            // day has been seen yet.
            if (auto d = leadingNumber(t, 1, 2)) {
                day = d;
                continue;
            }
        }
        if (!month && token.size() >= 3) {
            // Only the first three letters count, so "November" is read like "Nov".
            std::string prefix = lower(token.substr(0, 3));
            auto found =
                std::find_if(std::begin(kMonths), std::end(kMonths), [&](const char* m) { return prefix == m; });
            if (found != std::end(kMonths)) {
                month = static_cast<int>(found - std::begin(kMonths)) + 1;
                continue;
            }
        }
        if (!year) {
            std::string_view t = token;
            if (auto y = leadingNumber(t, 2, 4)) {
                year = y;
                continue;
            }
        }
    }
    if (!hour || !day || !month || !year) return std::nullopt;
    int y = *year;
    // Two-digit years from 70 to 99 belong to the 1900s and those from 0 to 69 to the 2000s: 94 is
    // 1994, 25 is 2025.
    if (y >= 70 && y <= 99) y += 1900;
    if (y >= 0 && y <= 69) y += 2000;
    static const int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The table gives February 29 days, so only common years need the correction.
    int monthDays = *month == 2 && !leap ? 28 : kDaysInMonth[*month - 1];
    if (*day < 1 || *day > monthDays || y < 1601 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    int64_t days = daysFromCivil(y, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    return static_cast<double>(days * 86400 + *hour * 3600 + *minute * 60 + *second);
}

// Turns one Set-Cookie value into a cookie, or nothing when the URL may not set it. A bad Expires
// or Max-Age is ignored and the cookie kept, but a foreign domain or unsafe text refuses the whole
// cookie. Nothing is stored here, and HttpOnly is only recorded; storeLocked decides what a script
// may do with it.
std::optional<Cookie> CookieStorage::parseSetCookie(std::string_view text, const Url& url, double now) {
    if (!carriesCookies(url)) return std::nullopt;
    auto semicolon = text.find(';');
    // Without a semicolon the position is npos, and substr then takes the whole text.
    std::string_view pair = text.substr(0, semicolon);
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    Cookie cookie;
    cookie.name = std::string(trim(pair.substr(0, eq)));
    cookie.value = std::string(trim(pair.substr(eq + 1)));
    if (cookie.name.empty() || !isSafeText(cookie.name) || !isSafeText(cookie.value)) return std::nullopt;

    std::optional<double> expires;
    std::optional<double> maxAgeExpiry;
    std::optional<std::string> domain;
    std::optional<std::string> path;
    std::string_view attributes = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    // Cuts one attribute off the front in each round. When one is repeated the last usable value
    // wins, and unknown names are passed over.
    while (!attributes.empty()) {
        auto next = attributes.find(';');
        std::string_view attribute = attributes.substr(0, next);
        attributes = next == std::string_view::npos ? std::string_view() : attributes.substr(next + 1);
        auto attrEq = attribute.find('=');
        std::string_view key = trim(attribute.substr(0, attrEq));
        std::string_view value =
            attrEq == std::string_view::npos ? std::string_view() : trim(attribute.substr(attrEq + 1));
        if (equalsIgnoringCase(key, "expires")) {
            if (auto date = parseCookieDate(value)) expires = date;
        } else if (equalsIgnoringCase(key, "max-age")) {
            if (value.empty() || !(isDigit(value[0]) || value[0] == '-')) continue;
            // The first character was checked above and the value is not empty, so begin() + 1 is
            // valid. Together the checks leave stod nothing it could throw on.
            if (!std::all_of(value.begin() + 1, value.end(), isDigit)) continue;
            if (value == "-") continue;
            // Very long numbers saturate; a non-positive age expires the cookie now.
            double delta = value.size() > 15 ? (value[0] == '-' ? -1 : 1e15) : std::stod(std::string(value));
            // Max-Age=3600 at time 1000 expires at 4600. An expiry of 0.0 lies in the past, so
            // storeLocked removes any cookie with the same key instead of adding one.
            maxAgeExpiry = delta <= 0 ? 0.0 : now + delta;
        } else if (equalsIgnoringCase(key, "domain")) {
            if (value.empty()) continue;
            std::string d = lower(value);
            if (d[0] == '.') d.erase(0, 1);
            domain = d;
        } else if (equalsIgnoringCase(key, "path")) {
            path = value.empty() || value[0] != '/' ? defaultPath(url) : std::string(value);
        } else if (equalsIgnoringCase(key, "secure")) {
            cookie.secure = true;
        } else if (equalsIgnoringCase(key, "httponly")) {
            cookie.httpOnly = true;
        }
    }

    // Max-Age wins over Expires, whichever comes first in the text.
    cookie.expires = maxAgeExpiry ? maxAgeExpiry : expires;
    if (domain && !domain->empty()) {
        if (!domainMatches(url.host(), *domain)) return std::nullopt;
        // Without a public-suffix list, at least refuse a bare top-level name such as "com".
        if (domain->find('.') == std::string::npos && *domain != url.host()) return std::nullopt;
        cookie.domain = *domain;
        // A named domain opens the cookie to subdomains; without one it goes back to exactly the
        // host that set it.
        cookie.hostOnly = false;
    } else {
        cookie.domain = url.host();
        cookie.hostOnly = true;
    }
    cookie.path = path.value_or(defaultPath(url));
    if (!isSafeText(cookie.path) || !isSafeText(cookie.domain)) return std::nullopt;
    // A Secure cookie is accepted only over https or wss.
    if (cookie.secure && !isSecureScheme(url)) return std::nullopt;
    return cookie;
}

CookieStorage& CookieStorage::shared() {
    static CookieStorage* storage = new CookieStorage();  // never destroyed: HTTP threads may use it at exit
    return *storage;
}

CookieStorage::CookieStorage() {
    // The next call after a home change loads from the new home. Session cookies are dropped as
    // well, since they exist only in entries_.
    Sandbox::addHomeChangeHandler([this] {
        // Cookies saved under the old home land there before the new one is used.
        FileWriter::shared().flush();
        std::lock_guard lock(mutex_);
        loaded_ = false;
        entries_.clear();
    });
}

void CookieStorage::ensureLoadedLocked() {
    if (loaded_) return;
    // Set before reading, so a missing or unreadable file counts as an empty store and is not
    // tried again at every call.
    loaded_ = true;
    entries_.clear();
    auto path = Sandbox::cookies() / kFileName;
    Sandbox::removeLeftoverTemporaries(path);
    auto text = Sandbox::readFile(path);
    if (!text) return;
    // With exceptions turned off, bad JSON gives a discarded value, which is no array and so ends
    // in the message below.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_array()) {
        Console::print("CookieStorage: ignoring an unreadable cookie file");
        return;
    }
    double now = Dates::nowSeconds();
    for (const auto& item : json) {
        if (!item.is_object()) continue;
        // A missing field or one of the wrong type gives the fallback, so a damaged item cannot
        // make get() throw.
        auto text = [&](const char* key, const char* fallback) {
            auto it = item.find(key);
            return it != item.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
        };
        auto flag = [&](const char* key) {
            auto it = item.find(key);
            return it != item.end() && it->is_boolean() && it->get<bool>();
        };
        Cookie cookie;
        cookie.name = text("name", "");
        cookie.value = text("value", "");
        cookie.domain = text("domain", "");
        cookie.path = text("path", "/");
        if (auto it = item.find("expires"); it != item.end() && it->is_number()) cookie.expires = it->get<double>();
        cookie.secure = flag("secure");
        cookie.httpOnly = flag("httpOnly");
        cookie.hostOnly = flag("hostOnly");
        // The file holds persistent cookies only, so an item without an expiry is dropped like one
        // that has expired.
        if (cookie.name.empty() || cookie.domain.empty() || !cookie.expires || isExpired(cookie, now)) continue;
        if (!isSafeText(cookie.name) || !isSafeText(cookie.value)) continue;
        entries_.push_back({normalized(std::move(cookie)), nextCreated_++});
    }
}

// Queues the whole list as a new file; there are no partial updates. isSafeText lets any byte from
// 0x80 up through, so the dump replaces invalid UTF-8, where the library's default would throw.
void CookieStorage::saveLocked() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries_) {
        const Cookie& c = entry.cookie;
        // Session cookies stay in memory only. The test also guards the *c.expires below.
        if (c.isSession()) continue;
        list.push_back({{"name", c.name},
                        {"value", c.value},
                        {"domain", c.domain},
                        {"path", c.path},
                        {"expires", *c.expires},
                        {"secure", c.secure},
                        {"httpOnly", c.httpOnly},
                        {"hostOnly", c.hostOnly}});
    }
    // Handed in under the lock, so the writer sees the saves in the order they were made.
    FileWriter::shared().write(Sandbox::cookies() / kFileName,
                               list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void CookieStorage::purgeExpiredLocked(double now, bool& persistentChanged) {
    auto end = std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        if (!isExpired(e.cookie, now)) return false;
        // An expired cookie had an expiry time, so it may be in the file and the file must be
        // rewritten.
        persistentChanged = true;
        return true;
    });
    entries_.erase(end, entries_.end());
}

// The one way into entries_ apart from loading. An entry with the same key is removed first; an
// expired cookie then stops there, which is how a server or script deletes one. persistentChanged
// is only ever set to true, so a caller can pass one flag through several calls and save once.
void CookieStorage::storeLocked(Cookie cookie, CookieAccess access, bool& persistentChanged) {
    cookie = normalized(std::move(cookie));
    if (cookie.name.empty() || cookie.domain.empty() || !isSafeText(cookie.name) || !isSafeText(cookie.value) ||
        !isSafeText(cookie.domain) || !isSafeText(cookie.path)) {
        return;
    }
    // A script may neither create an HttpOnly cookie nor, by the test further down, replace one.
    // Both return before anything is erased.
    if (access == CookieAccess::script && cookie.httpOnly) return;
    uint64_t created = nextCreated_++;
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return sameKey(e.cookie, cookie); });
    if (it != entries_.end()) {
        if (access == CookieAccess::script && it->cookie.httpOnly) return;
        // A replacement keeps the original creation time, so it keeps its place in the order.
        created = it->created;
        // The old cookie is in the file, so it must be rewritten even when the new one is a
        // session cookie or already expired.
        if (!it->cookie.isSession()) persistentChanged = true;
        entries_.erase(it);
    }
    if (isExpired(cookie, Dates::nowSeconds())) return;
    if (!cookie.isSession()) persistentChanged = true;
    entries_.push_back({std::move(cookie), created});
}

void CookieStorage::setCookie(const Cookie& cookie) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    bool changed = false;
    storeLocked(cookie, CookieAccess::http, changed);
    if (changed) saveLocked();
}

// Stores ready-made cookies as if forUrl had sent them. One that does not fit the URL is skipped
// and the others are still stored.
void CookieStorage::setCookies(const std::vector<Cookie>& cookies, const Url& forUrl) {
    if (!carriesCookies(forUrl)) return;
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    bool changed = false;
    for (Cookie cookie : cookies) {
        // Must come before normalized(), which would turn the empty path into "/".
        if (cookie.path.empty()) cookie.path = defaultPath(forUrl);
        cookie = normalized(std::move(cookie));
        if (cookie.domain.empty()) {
            cookie.domain = forUrl.host();
            cookie.hostOnly = true;
        } else if (!domainMatches(forUrl.host(), cookie.domain)) {
            continue;
        }
        if (cookie.secure && !isSecureScheme(forUrl)) continue;
        storeLocked(std::move(cookie), CookieAccess::http, changed);
    }
    if (changed) saveLocked();
}

void CookieStorage::setParsedLocked(std::optional<Cookie> cookie, CookieAccess access, bool& changed) {
    if (cookie) storeLocked(std::move(*cookie), access, changed);
}

void CookieStorage::setCookiesFromResponseHeaders(const std::vector<std::string>& setCookieValues, const Url& url) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    bool changed = false;
    // Read once, so the Max-Age values of one response count from the same moment.
    double now = Dates::nowSeconds();
    for (const auto& value : setCookieValues)
        setParsedLocked(parseSetCookie(value, url, now), CookieAccess::http, changed);
    if (changed) saveLocked();
}

void CookieStorage::setCookieFromScript(std::string_view text, const Url& url) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    bool changed = false;
    setParsedLocked(parseSetCookie(text, url, Dates::nowSeconds()), CookieAccess::script, changed);
    if (changed) saveLocked();
}

// Returns copies of the cookies a request to url may carry, in sending order. For script access
// the HttpOnly ones are left out.
std::vector<Cookie> CookieStorage::cookiesForUrl(const Url& url, CookieAccess access) {
    std::vector<Cookie> out;
    if (!carriesCookies(url)) return out;
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    bool changed = false;
    // Done before matching, so the loop below needs no expiry test.
    purgeExpiredLocked(Dates::nowSeconds(), changed);
    if (changed) saveLocked();

    std::string path = requestPath(url);
    // These pointers stay valid because entries_ is not changed again while the lock is held.
    std::vector<const Entry*> matches;
    for (const auto& entry : entries_) {
        const Cookie& c = entry.cookie;
        bool domainOk = c.hostOnly ? url.host() == c.domain : domainMatches(url.host(), c.domain);
        if (!domainOk || !pathMatches(path, c.path)) continue;
        if (c.secure && !isSecureScheme(url)) continue;
        if (c.httpOnly && access == CookieAccess::script) continue;
        matches.push_back(&entry);
    }
    // Longer paths come first, so a cookie for "/docs" precedes one for "/". Equal lengths go by
    // age, oldest first.
    std::stable_sort(matches.begin(), matches.end(), [](const Entry* a, const Entry* b) {
        if (a->cookie.path.size() != b->cookie.path.size()) return a->cookie.path.size() > b->cookie.path.size();
        return a->created < b->created;
    });
    for (const Entry* entry : matches) out.push_back(entry->cookie);
    return out;
}

// Joins the pairs as "a=1; b=2". The result is empty when no cookie matches.
std::string CookieStorage::cookieHeaderForUrl(const Url& url, CookieAccess access) {
    std::string header;
    for (const auto& cookie : cookiesForUrl(url, access)) {
        if (!header.empty()) header += "; ";
        header += cookie.name + "=" + cookie.value;
    }
    return header;
}

void CookieStorage::deleteCookie(const Cookie& cookie) {
    // Normalized like stored cookies, so ".Example.com" finds "example.com". Only name, domain and
    // path matter; deleting an unknown cookie does nothing.
    Cookie key = normalized(cookie);
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return sameKey(e.cookie, key); });
    if (it == entries_.end()) return;
    bool persistent = !it->cookie.isSession();
    entries_.erase(it);
    if (persistent) saveLocked();
}

// Removes what matches the host, whatever its path and its Secure or HttpOnly flag, so it can
// delete more than cookiesForUrl returns for the same URL.
void CookieStorage::deleteCookiesForUrl(const Url& url) {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    bool changed = false;
    auto end = std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        bool match = e.cookie.hostOnly ? url.host() == e.cookie.domain : domainMatches(url.host(), e.cookie.domain);
        if (match && !e.cookie.isSession()) changed = true;
        return match;
    });
    entries_.erase(end, entries_.end());
    if (changed) saveLocked();
}

std::vector<Cookie> CookieStorage::allCookies() {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    bool changed = false;
    purgeExpiredLocked(Dates::nowSeconds(), changed);
    if (changed) saveLocked();
    std::vector<Cookie> out;
    for (const auto& entry : entries_) out.push_back(entry.cookie);
    return out;
}

void CookieStorage::removeAll() {
    // Marks the store as loaded, so a later call does not read the old file back in.
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    entries_.clear();
    saveLocked();
}

void CookieStorage::reload() {
    // Saves still queued must reach the file first, or reading it again would bring back an older
    // state. Session cookies are lost here, since the file does not hold them.
    FileWriter::shared().flush();
    std::lock_guard lock(mutex_);
    loaded_ = false;
    ensureLoadedLocked();
}

}  // namespace foundation
