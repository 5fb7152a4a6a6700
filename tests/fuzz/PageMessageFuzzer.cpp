// What a page can hand the bridge: a message body (any JSON the page posts) read
// the ways the site screen reads it, and the page's cookie text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QVSite/Site/CookieText.h"
#include "QVSite/Site/PageCallback.h"
#include "QVSite/Site/PageMessage.h"
#include "foundation/Json.h"

namespace {

// Whatever a page or server sends, the escaped text must not be able to end the
// literal it is written into: no bare quote, no line break, no unescaped backslash.
void checkEscaped(const std::string& escaped) {
    for (size_t i = 0; i < escaped.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(escaped[i]);
        if (c == '\\') {
            if (++i == escaped.size()) __builtin_trap();
            continue;
        }
        if (c == '\'' || c == '"' || c < 0x20) __builtin_trap();
        // U+2028 and U+2029 end a line in a script.
        if (c == 0xE2 && i + 2 < escaped.size() && static_cast<unsigned char>(escaped[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(escaped[i + 2]) & 0xFE) == 0xA8)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    checkEscaped(QVSite::PageCallback::escapeStringLiteral(text));
    (void)QVSite::PageCallback::uploadScript(QVSite::PageCallback::pictureStep, text);

    QVSite::CookieText cookies(text);
    (void)cookies.accessToken();
    (void)cookies.pushBindingCookie();

    auto body = foundation::Json::parse(text);
    if (!body) return 0;
    using QVSite::PageMessage;
    (void)PageMessage::bodyText(*body);
    for (const char* key : {"appId", "redirect", "pageTitle", "forumLogo", "type", "url"}) {
        if (auto value = PageMessage::keyText(*body, key))
            checkEscaped(QVSite::PageCallback::escapeStringLiteral(*value));
    }
    (void)PageMessage::keyInteger(*body, "pageType");
    if (auto pictures = PageMessage::pictures(*body)) (void)pictures->urls.size();
    return 0;
}
