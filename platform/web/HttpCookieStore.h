#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/CookieStorage.h"

typedef struct _WebKitCookieManager WebKitCookieManager;

namespace web {

// The engine's own cookie jar of one website data store (not the app's shared
// foundation::CookieStorage). Every operation is asynchronous and completes on
// the main queue. Main thread.
class HttpCookieStore {
public:
    using CookiesCompletion = std::function<void(std::vector<foundation::Cookie>)>;
    using Completion = std::function<void()>;

    explicit HttpCookieStore(WebKitCookieManager* manager);

    // The cookies the engine would send with a request for url.
    void getCookies(const std::string& url, CookiesCompletion completion);
    void getAllCookies(CookiesCompletion completion);
    void setCookie(const foundation::Cookie& cookie, Completion completion = {});
    // Copies cookies (for example the shared store's, before a load) into the engine's jar.
    void setCookies(const std::vector<foundation::Cookie>& cookies, Completion completion = {});
    void deleteCookie(const foundation::Cookie& cookie, Completion completion = {});

private:
    WebKitCookieManager* manager_;  // owned by the data store
};

}  // namespace web
