#include "QVSite/Services/CurrentUserService.h"

#include "QVSite/Site/AccessToken.h"
#include "QVSite/Site/AccessTokenCookie.h"
#include "QVSite/App/Hosts.h"
#include "foundation/Console.h"

namespace QVSite {

namespace {

// The passport's member endpoint on the web host that goes with the API host in force.
std::string memberUrl(const std::string& apiHost) {
    const char* host = apiHost == Hosts::apiHost ? Hosts::webHost : Hosts::testWebHost;
    return std::string("https://") + host + "/passport/main/api/app/users/me";
}

std::string memberId(const foundation::Json& reply) { return reply["data"]["user_id"].string(); }

// Whether a page's pair travels as exactly one pair of the Cookie header: a name without "=",
// separators or control characters, and a value that passes the access token's own check.
bool travelsAsOneCookie(const std::string& name, const std::string& value) {
    for (unsigned char c : name) {
        if (c == '=' || c == ';' || c < 0x20 || c == 0x7F) return false;
    }
    return !name.empty() && AccessTokenCookie::isAcceptableToken(value);
}

}  // namespace

CurrentUserService::CurrentUserService(std::shared_ptr<ApiConnection> api, std::shared_ptr<PushClient> push)
    : api_(std::move(api)), push_(std::move(push)) {}

void CurrentUserService::fetchCurrentUser(const std::string& token,
                                          std::function<void(const std::string&)> completion) {
    if (!AccessTokenCookie::isAcceptableToken(token)) {
        // Sent as it stands it would name other cookies to the passport.
        foundation::Console::print("current user: access token refused, it is not one cookie value");
        if (completion) completion("");
        return;
    }
    net::SimpleRequest request;
    request.url = memberUrl(api_->host());
    request.cookies = {{accessTokenKey(), token}};
    api_->client().get(std::move(request), [completion = std::move(completion)](const net::SimpleReply& reply) {
        std::string id;
        if (reply.json && reply.success) {
            id = memberId(*reply.json);
            foundation::Console::print(id);
        }
        if (completion) completion(id);
    });
}

void CurrentUserService::bindPushToCurrentUser(const std::map<std::string, std::string>& cookies) {
    net::SimpleRequest request;
    request.url = memberUrl(api_->host());
    for (const auto& [name, value] : cookies) {
        if (!travelsAsOneCookie(name, value)) {
            foundation::Console::print("push binding: cookie refused, it is not one name and value");
            return;
        }
        request.cookies.emplace_back(name, value);
    }
    // No pairs means no cookies at all, not the shared jar's.
    if (request.cookies.empty()) request.headers["Cookie"] = "";
    api_->client().get(std::move(request), [push = push_](const net::SimpleReply& reply) {
        if (!reply.json) {
            foundation::Console::print("push binding: the passport's reply is not JSON");
            return;
        }
        // The status is not consulted: a JSON reply names the member or nobody.
        std::string id = memberId(*reply.json);
        foundation::Console::print(id);
        push->bindStoredDeviceToken(id);
    });
}

}  // namespace QVSite
