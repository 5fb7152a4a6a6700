#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// The characters that percentEncode leaves as they are; every other byte becomes %XX.
enum class CharacterSet {
    // A whole query: unreserved, sub-delims and ":@/?" (so "&" and "=" stay as separators).
    queryAllowed,
    // One form or query parameter value (or name): ALPHA DIGIT "-._~" only.
    formValueAllowed,
    // A path: unreserved, sub-delims and ":@/".
    pathAllowed,
    // A fragment: the same as a query.
    fragmentAllowed,
};

// Percent-encodes the UTF-8 bytes of text outside the given set, with upper-case hex digits.
std::string percentEncode(std::string_view text, CharacterSet allowed);

// Decodes %XX escapes ("+" stays "+"). Fails on a malformed escape ("%zz", "%4")
// or when the decoded bytes are not valid UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

// "file://" and the absolute path, percent-encoded as a path, so that the path comes back
// whole from the URL whatever characters ("%", "#", "?", spaces) it holds.
std::string fileUrlString(std::string_view absolutePath);

// Whether bytes are well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// An absolute URL, parsed strictly as "scheme:[//authority]path[?query][#fragment]".
// Text that is not such a URL is refused rather than repaired: no scheme, characters
// outside the URL alphabet (spaces, controls, non-ASCII), malformed escapes, brackets
// outside an IPv6 host, or an http(s) URL without a host.
class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    // Lower-case.
    const std::string& scheme() const { return scheme_; }
    // Lower-case; an IPv6 literal without its brackets; "" when the URL has no authority.
    const std::string& host() const { return host_; }
    // The user information before "@" as written, when given.
    const std::optional<std::string>& user() const { return user_; }
    // The port written in the URL, if any.
    std::optional<int> port() const { return port_; }
    // The written port, else the scheme's default (80 http and ws, 443 https and wss, 21 ftp); -1 when neither.
    int effectivePort() const;
    // As given, percent-encoding kept; "" when none.
    const std::string& path() const { return path_; }
    // Without the "?".
    const std::optional<std::string>& query() const { return query_; }
    // Without the "#".
    const std::optional<std::string>& fragment() const { return fragment_; }
    // Exactly the text that was parsed.
    const std::string& absoluteString() const { return text_; }

    bool hasAuthority() const { return hasAuthority_; }
    bool isHttp() const { return scheme_ == "http" || scheme_ == "https"; }
    // host as written in a URL: IPv6 literals get their brackets back.
    std::string hostForUrl() const;

    // The value of the first query item with this name, percent-decoded ("" for "name" alone).
    // nullopt when absent or when it does not decode to UTF-8.
    std::optional<std::string> queryValue(std::string_view name) const;

    bool operator==(const Url& other) const { return text_ == other.text_; }

private:
    Url() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::optional<std::string> user_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
    bool hasAuthority_ = false;
    bool ipv6_ = false;
};

}  // namespace foundation
