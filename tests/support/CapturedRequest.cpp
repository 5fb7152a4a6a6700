/*
 * Turns an httplib request into plain fields that a test can assert on. from() fills them in one
 * pass: address, headers and cookies first, then the form, the JSON or the multipart parts, chosen
 * by content type. Cookies are read back out of the copied headers through headerValues(), so the
 * headers must be copied before them. The lookups only search what from() stored and give nullopt,
 * null or an empty list for an absent name.
 */
#include "support/CapturedRequest.h"

#include <httplib.h>
#include <strings.h>

namespace testsupport {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' without two hex digits after it is kept as it stands: "100%" stays "100%", while "%21"
// becomes 2 * 16 + 1 = 33, which is '!'.
std::string decode(const std::string& text, bool plusIsSpace) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        // An escaped plus, "%2B", is handled above and never gets here, so it stays a plus even
        // when a bare one reads as a space.
        out += plusIsSpace && c == '+' ? ' ' : c;
    }
    return out;
}

std::string trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

}  // namespace

std::multimap<std::string, std::string> parseFormText(const std::string& text) {
    std::multimap<std::string, std::string> items;
    size_t start = 0;
    // With no '&' left, end is text.size() and start moves one past it, which ends the loop. After
    // a trailing '&', start equals the size and the empty item found there is skipped.
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        if (!item.empty()) {
            size_t equals = item.find('=');
            if (equals == std::string::npos) {
                items.emplace(decode(item, true), "");
            } else {
                // Splitting comes before decoding, so an escaped "%26" or "%3D" inside a value
                // does not cut it.
                items.emplace(decode(item.substr(0, equals), true), decode(item.substr(equals + 1), true));
            }
        }
        start = end + 1;
    }
    return items;
}

CapturedRequest CapturedRequest::from(const httplib::Request& request, bool tls) {
    CapturedRequest captured;
    captured.scheme = tls ? "https" : "http";
    captured.host = request.get_header_value("Host");
    // "localhost:8080" becomes "localhost". A bracketed IPv6 host is left whole, since its last
    // colon may belong to the address.
    if (auto colon = captured.host.rfind(':');
        colon != std::string::npos && captured.host.find(']') == std::string::npos) {
        captured.host.erase(colon);
    }
    captured.method = request.method;
    captured.path = request.path;
    std::string target = request.target;
    size_t question = target.find('?');
    captured.rawPath = target.substr(0, question);
    if (question != std::string::npos) captured.query = target.substr(question + 1);
    captured.queryItems = parseFormText(captured.query);
    for (const auto& [name, value] : request.headers) {
        // The server adds these for its own bookkeeping; they did not come on the wire.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        captured.headers.emplace_back(name, value);
    }
    for (const auto& cookieHeader : captured.headerValues("Cookie")) {
        size_t start = 0;
        while (start < cookieHeader.size()) {
            size_t end = cookieHeader.find(';', start);
            if (end == std::string::npos) end = cookieHeader.size();
            std::string pair = trim(cookieHeader.substr(start, end - start));
            if (size_t equals = pair.find('='); equals != std::string::npos) {
                // A repeated cookie name keeps its last value. Only the first '=' splits the pair,
                // so a value may contain more of them.
                captured.cookies[pair.substr(0, equals)] = pair.substr(equals + 1);
            }
            start = end + 1;
        }
    }
    captured.body = request.body;
    std::string type = request.get_header_value("Content-Type");
    // Comparing only the start lets parameters such as a charset or the multipart boundary follow
    // the type.
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        captured.form = parseFormText(request.body);
    } else if (type.rfind("application/json", 0) == 0) {
        // With exceptions off, a body that does not parse gives a discarded value and json stays
        // empty; body still holds the text.
        auto json = nlohmann::json::parse(request.body, nullptr, false);
        if (!json.is_discarded()) captured.json = std::move(json);
    } else if (type.rfind("multipart/form-data", 0) == 0) {
        for (const auto& [name, file] : request.files) {
            captured.parts.push_back(Part{file.name, file.filename, file.content_type, file.content});
        }
    }
    return captured;
}

std::vector<std::string> CapturedRequest::headerValues(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) values.push_back(value);
    }
    return values;
}

std::optional<std::string> CapturedRequest::header(const std::string& name) const {
    auto values = headerValues(name);
    if (values.empty()) return std::nullopt;
    return values.front();
}

std::optional<std::string> CapturedRequest::queryItem(const std::string& name) const {
    auto it = queryItems.find(name);
    if (it == queryItems.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> CapturedRequest::formField(const std::string& name) const {
    auto it = form.find(name);
    if (it == form.end()) return std::nullopt;
    return it->second;
}

// The pointer goes into parts, so it is valid only while this request lives and parts is
// unchanged.
const CapturedRequest::Part* CapturedRequest::part(const std::string& name) const {
    for (const auto& p : parts) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

}  // namespace testsupport
