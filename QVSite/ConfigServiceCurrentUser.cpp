#include "QVSite/AccessToken.h"
#include "QVSite/ApiHost.h"
#include "QVSite/ConfigService.h"
#include "QVSite/Hosts.h"
#include "foundation/Console.h"

namespace QVSite {

namespace {

// The passport's member endpoint on the web host that goes with the API host in force.
std::string memberUrl() {
    const char* host = apiHost() == Hosts::apiHost ? Hosts::webHost : Hosts::testWebHost;
    return std::string("https://") + host + "/passport/main/api/app/users/me";
}

// Whether a name and value travel as exactly one pair of the Cookie header: no separator,
// no control character (which would also split the header), and no "=" in the name.
bool travelsAsOneCookie(const std::string& name, const std::string& value) {
    auto clean = [](const std::string& text) {
        for (unsigned char c : text) {
            if (c == ';' || c < 0x20 || c == 0x7F) return false;
        }
        return true;
    };
    return !name.empty() && name.find('=') == std::string::npos && clean(name) && clean(value);
}

std::string memberId(const foundation::Json& reply) { return reply["data"]["user_id"].string(); }

}  // namespace

void ConfigService::fetchCurrentUser(const std::string& token, std::function<void(const std::string&)> completion) {
    if (!travelsAsOneCookie(accessTokenKey(), token)) {
        // Sent as it stands it would name other cookies to the passport.
        foundation::Console::print("current user: access token refused, it is not one cookie value");
        if (completion) completion("");
        return;
    }
    net::SimpleRequest request;
    request.url = memberUrl();
    request.cookies = {{accessTokenKey(), token}};
    client().get(std::move(request), [completion = std::move(completion)](const net::SimpleReply& reply) {
        std::string id;
        if (reply.json && reply.success) {
            id = memberId(*reply.json);
            foundation::Console::print(id);
        }
        if (completion) completion(id);
    });
}

void ConfigService::bindPushToCurrentUser(const std::map<std::string, std::string>& cookies) {
    net::SimpleRequest request;
    request.url = memberUrl();
    for (const auto& [name, value] : cookies) {
        if (!travelsAsOneCookie(name, value)) {
            foundation::Console::print("push binding: cookie refused, it is not one name and value");
            return;
        }
        request.cookies.emplace_back(name, value);
    }
    // No pairs means no cookies at all, not the shared jar's.
    if (request.cookies.empty()) request.headers["Cookie"] = "";
    client().get(std::move(request), [this](const net::SimpleReply& reply) {
        if (!reply.json) return;
        // The status is not consulted: a JSON reply names the member or nobody.
        std::string id = memberId(*reply.json);
        foundation::Console::print(id);
        bindStoredDeviceToken(id);
    });
}

}  // namespace QVSite
