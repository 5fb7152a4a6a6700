#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "QVSite/Services/ApiConnection.h"
#include "net/SimpleClient.h"

namespace QVSite {

// Who the site is: the members of the bundle's "config.qv", the API host they
// choose, and the general settings that name the site URL.
class SiteIdentity : public std::enable_shared_from_this<SiteIdentity> {
public:
    // User-defaults keys: the whole general-application reply and the site URL.
    inline static const std::string generalAppKey = "GeneralAppString";
    inline static const std::string siteUrlKey = "SiteUrl";

    SiteIdentity(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api, foundation::UserDefaults& defaults,
                 dispatch::MainQueue& queue);

    // The raw text of a member of a "config.qv" text (a string as it stands, also when empty;
    // an object or array as JSON text); the mobile-site root when there is no text, or it is
    // not JSON, not an object, or lacks the member (or holds null there).
    static std::string bundledConfigMember(const std::optional<std::string>& configText, std::string_view key);
    // The API host that a "config.qv" text chooses from the host of its "key": the production
    // host when the written host's second label is the product word, else the test host;
    // nothing when "key" is no URL with a host.
    static std::optional<std::string> chooseApiHost(const std::optional<std::string>& configText);
    // "QVSiteId" as the URLs carry it: text as it stands, an integer in decimal.
    static std::optional<std::string> appConfigSiteId(foundation::Bundle& bundle);

    // The bundle's "config.qv" as text; nothing when it is missing or unreadable.
    std::optional<std::string> configText();
    std::string readBundledConfig(std::string_view key);
    std::optional<std::string> chooseApiHost();

    // Fetches the general application settings; stores the reply and, on the main queue,
    // the site URL it names when that is an http(s) URL with a host. Returns at once.
    void fetchGeneralAppConfig();
    // The stored general application settings, when they are text.
    std::optional<std::string> generalSettings() const;
    // The stored site URL; else starts a general-settings fetch and answers "config.qv"'s "key".
    std::string siteUrl();

private:
    foundation::Bundle& bundle_;
    std::shared_ptr<ApiConnection> api_;
    foundation::UserDefaults& defaults_;
    dispatch::MainQueue& queue_;
};

}  // namespace QVSite
