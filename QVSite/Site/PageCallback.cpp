/*
 * Builds the script text that reports an upload's address to a page. The address is first checked
 * to be an http(s) URL with a host, then escaped one character at a time and set between the
 * step's opening text and the closing quote. Malformed bytes are replaced and do not stop the
 * escaping.
 */
#include "QVSite/Site/PageCallback.h"

#include <cstdio>

#include "foundation/Url.h"

namespace QVSite {

namespace {

void appendUnicodeEscape(std::string& out, unsigned code) {
    // Seven bytes are needed: the backslash, the "u", four hex digits and the terminating zero.
    // Codes above 0xFFFF would need more digits than this form has.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", code);
    out += buffer;
}

// The length of the well-formed UTF-8 sequence at text[at], or 0.
size_t sequenceLength(std::string_view text, size_t at) {
    size_t length = 1;
    auto c = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length. 0xC0 and 0xC1 could only begin overlong forms, bytes from
    // 0xF5 lie beyond U+10FFFF, and 0x80 to 0xBF only continue a sequence, so all of these give 0.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    return foundation::isValidUtf8(text.substr(at, length)) ? length : 0;
}

}  // namespace

std::string PageCallback::escapeStringLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t at = 0; at < text.size();) {
        auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            switch (c) {
                case '\'':
                    out += "\\'";
                    break;
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        appendUnicodeEscape(out, c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++at;
            continue;
        }
        size_t length = sequenceLength(text, at);
        if (length == 0) {
            appendUnicodeEscape(out, 0xFFFD);
            ++at;
            continue;
        }
        std::string_view sequence = text.substr(at, length);
        // U+2028 and U+2029 are line terminators in JavaScript, and engines before ES2019 end a
        // string literal at them.
        if (sequence == "\xE2\x80\xA8") {
            appendUnicodeEscape(out, 0x2028);
        } else if (sequence == "\xE2\x80\xA9") {
            appendUnicodeEscape(out, 0x2029);
        } else {
            out += sequence;
        }
        at += length;
    }
    return out;
}

std::optional<std::string> PageCallback::uploadScript(const UploadStep& step, std::string_view result) {
    // The platform writes its addresses in lower case; "HTTPS://" is no answer of its.
    if (!result.starts_with("http")) return std::nullopt;
    // The prefix test also lets through texts such as "httpx:", so the parsed scheme and host
    // decide.
    auto url = foundation::Url::parse(result);
    if (!url || !url->isHttp() || url->host().empty()) return std::nullopt;
    return std::string(step.prefix) + escapeStringLiteral(result) + "');";
}

}  // namespace QVSite
