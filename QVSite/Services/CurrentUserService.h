#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "QVSite/Services/PushClient.h"
#include "QVSite/Services/ApiConnection.h"
#include "net/SimpleClient.h"

namespace QVSite {

// Who is logged in, as the passport says, and the push binding that follows from it.
class CurrentUserService : public std::enable_shared_from_this<CurrentUserService> {
public:
    CurrentUserService(std::shared_ptr<ApiConnection> api, std::shared_ptr<PushClient> push);

    // Asks the passport who holds token (sent as the access-token cookie). The completion runs
    // exactly once, on the HTTP client's thread, with the member id, or "" when nobody is logged
    // in or the request failed. A token that could not travel as one cookie gets "" at once.
    void fetchCurrentUser(const std::string& token, std::function<void(const std::string&)> completion);
    // Sends the page's cookies to the passport and binds the stored device token to the member
    // the reply names (or registers it for the device alone when it names none).
    void bindPushToCurrentUser(const std::map<std::string, std::string>& cookies);

private:
    std::shared_ptr<ApiConnection> api_;
    std::shared_ptr<PushClient> push_;
};

}  // namespace QVSite
