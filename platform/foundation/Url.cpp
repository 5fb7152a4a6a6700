/*
 * Percent-encoding, UTF-8 validation and a strict URL parser, all built on a few character tests.
 * Url::parse first refuses text outside the URL alphabet, then cuts off scheme, fragment, query
 * and authority in that order, and what remains is the path. Each piece is checked by allOf with
 * its own character set and kept as written, escapes included; just scheme and host are
 * lower-cased. Decoding happens later, on request: queryValue runs percentDecode on single names
 * and values, and percentDecode passes its result through isValidUtf8.
 */
#include "foundation/Url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace foundation {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}
bool isGenDelim(char c) { return c == ':' || c == '/' || c == '?' || c == '#' || c == '[' || c == ']' || c == '@'; }

// pchar minus the escape, which is checked separately.
bool isPchar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@'; }

// Callers must have checked c with isHex first: any character that is not a digit or a to f is
// taken as an upper-case letter.
int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// "%" is in none of the sets, so percentEncode escapes it too, and text that is already encoded
// gets encoded a second time: "%20" becomes "%2520".
bool allowedIn(CharacterSet set, char c) {
    switch (set) {
        case CharacterSet::formValueAllowed:
            return isUnreserved(c);
        case CharacterSet::pathAllowed:
            return isPchar(c) || c == '/';
        case CharacterSet::queryAllowed:
        case CharacterSet::fragmentAllowed:
            return isPchar(c) || c == '/' || c == '?';
    }
    return false;
}

// Every character is either pct-encoded or passes the test.
template <typename Pred>
bool allOf(std::string_view part, Pred pred) {
    for (size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '%') {
            // Both digits must lie inside part. In "%4" the size is 2, so i + 2 >= size refuses it
            // before part[i + 2] is read.
            if (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2])) return false;
            i += 2;
        } else if (!pred(part[i])) {
            return false;
        }
    }
    return true;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The -1 has a second use in parse: it marks a scheme without a known port, for which a port that
// is not a number is tolerated.
int defaultPort(const std::string& scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

}  // namespace

// The lead byte gives the number of continuation bytes and the top bits of the code point; each
// continuation byte then adds six bits. E2 82 AC starts with 0x02, grows to 0x82 and ends as
// 0x20AC.
bool isValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        int extra;
        uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // The whole sequence must fit, so text cut in the middle of a character is refused and the
        // loop below stays within bytes.
        if (i + extra >= bytes.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point that needs each length, indexed by extra. C0 80 decodes to 0,
        // below 0x80, and is refused as an overlong form. Slot 0 is just a filler, since ASCII was
        // handled above.
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string fileUrlString(std::string_view absolutePath) {
    return "file://" + percentEncode(absolutePath, CharacterSet::pathAllowed);
}

std::string percentEncode(std::string_view text, CharacterSet allowed) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (allowedIn(allowed, c)) {
            out += c;
        } else {
            // Where char is signed, a byte such as 0xC3 is negative, and shifting it would index
            // outside digits; as unsigned it gives "%C3".
            auto b = static_cast<unsigned char>(c);
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
        out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        i += 2;
    }
    // Checked on the finished bytes, not per escape, because one character may span several:
    // "%C3%A9" is valid as a pair, while "%C3" alone is refused.
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The URL alphabet only: anything else (spaces, controls, raw UTF-8) means the text is not a URL.
    for (char c : text) {
        if (!(isUnreserved(c) || isSubDelim(c) || isGenDelim(c) || c == '%')) return std::nullopt;
    }

    Url url;
    url.text_ = std::string(text);

    // The scheme ends at the first colon and must start with a letter, so "/a:b" and ":x" are
    // refused.
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    std::string_view scheme = text.substr(0, colon);
    for (char c : scheme) {
        if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) return std::nullopt;
    }
    url.scheme_ = lower(scheme);
    std::string_view rest = text.substr(colon + 1);

    // The fragment goes first because it may itself hold "?": in "s:/p#a?b" the fragment is "a?b"
    // and there is no query. With both cut off, a "/" inside them can't be mistaken for the end of
    // the authority.
    auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        std::string_view fragment = rest.substr(hash + 1);
        if (!allOf(fragment, [](char c) { return isPchar(c) || c == '/' || c == '?'; })) return std::nullopt;
        url.fragment_ = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    auto question = rest.find('?');
    if (question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        if (!allOf(query, [](char c) { return isPchar(c) || c == '/' || c == '?'; })) return std::nullopt;
        url.query_ = std::string(query);
        rest = rest.substr(0, question);
    }

    std::string_view path = rest;
    if (rest.substr(0, 2) == "//") {
        url.hasAuthority_ = true;
        rest = rest.substr(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

        // Splits at the first "@". A second one would land in the host, whose character test
        // refuses it.
        auto at = authority.find('@');
        if (at != std::string_view::npos) {
            std::string_view user = authority.substr(0, at);
            if (!allOf(user, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; })) return std::nullopt;
            url.user_ = std::string(user);
            authority = authority.substr(at + 1);
        }

        std::string_view host;
        std::string_view portText;
        bool hasPort = false;
        // An IPv6 literal has colons of its own, so the port is looked for after the closing
        // bracket: "[::1]:8080" gives host "::1" and port text "8080".
        if (!authority.empty() && authority[0] == '[') {
            auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(1, close - 1);
            std::string literal(host);
            in6_addr address;
            if (inet_pton(AF_INET6, literal.c_str(), &address) != 1) return std::nullopt;
            url.ipv6_ = true;
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                hasPort = true;
                portText = after.substr(1);
            }
        } else {
            // Just the last colon can start a port. With "a:b:80" the host would be "a:b", and the
            // test below refuses it because ":" is not allowed there.
            auto portColon = authority.rfind(':');
            host = authority.substr(0, portColon);
            if (portColon != std::string_view::npos) {
                hasPort = true;
                portText = authority.substr(portColon + 1);
            }
            if (!allOf(host, [](char c) { return isUnreserved(c) || isSubDelim(c); })) return std::nullopt;
        }

        // A colon with nothing after it is accepted and leaves port_ unset, so effectivePort falls
        // back to the scheme's default.
        if (hasPort && !portText.empty()) {
            // The limit of five digits keeps std::stoi from overflowing; 99999 still fits an int
            // and is then refused by the range check. A longer number counts as not numeric: an
            // http URL is refused, while a scheme without a default port keeps it as plain text.
            bool numeric = portText.size() <= 5 && std::all_of(portText.begin(), portText.end(), isDigit);
            if (numeric) {
                int value = std::stoi(std::string(portText));
                if (value > 65535) return std::nullopt;
                url.port_ = value;
            } else if (defaultPort(url.scheme_) != -1 ||
                       !allOf(portText, [](char c) { return isUnreserved(c) || isSubDelim(c); })) {
                return std::nullopt;
            }
            // An app's own scheme may carry a word where a port would stand ("app://open:now"):
            // the text keeps it, but there is no port.
        }
        url.host_ = lower(host);
        if (url.host_.empty() && url.isHttp()) return std::nullopt;
    }

    if (url.isHttp() && !url.hasAuthority_) return std::nullopt;
    if (!allOf(path, [](char c) { return isPchar(c) || c == '/'; })) return std::nullopt;
    url.path_ = std::string(path);
    return url;
}

int Url::effectivePort() const {
    if (port_) return *port_;
    return defaultPort(scheme_);
}

std::string Url::hostForUrl() const { return ipv6_ ? "[" + host_ + "]" : host_; }

// Walks the items between "&" signs and decodes each name before comparing, so "a%20b=1" is found
// under "a b". An item whose name does not decode is passed over.
std::optional<std::string> Url::queryValue(std::string_view name) const {
    if (!query_) return std::nullopt;
    std::string_view query = *query_;
    while (true) {
        auto amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        auto eq = item.find('=');
        auto itemName = percentDecode(item.substr(0, eq));
        if (itemName && *itemName == name) {
            if (eq == std::string_view::npos) return std::string();
            // The value runs from the first "=", so "a=b=c" gives "b=c". The first matching name
            // settles the answer: if its value does not decode, later items of the same name are
            // not tried.
            return percentDecode(item.substr(eq + 1));
        }
        if (amp == std::string_view::npos) return std::nullopt;
        query = query.substr(amp + 1);
    }
}

}  // namespace foundation
