// Addresses and Set-Cookie headers from servers and pages: the URL reader, and
// the cookie store's header and date parsers against a URL read the same way.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/CookieStorage.h"
#include "foundation/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // A NUL splits the input: an address before it, a header after it.
    auto split = text.find('\0');
    std::string_view address = text.substr(0, split);
    std::string_view header = split == std::string_view::npos ? text : text.substr(split + 1);

    auto url = foundation::Url::parse(address);
    if (url) {
        (void)url->effectivePort();
        (void)url->hostForUrl();
        (void)url->queryValue("id");
        (void)foundation::Url::parse(url->absoluteString());
    }
    static const auto site = foundation::Url::parse("https://www.site.example/a/b?c=d");
    (void)foundation::CookieStorage::parseSetCookie(header, url && url->isHttp() ? *url : *site, 1.8e9);
    (void)foundation::CookieStorage::parseCookieDate(header);
    return 0;
}
