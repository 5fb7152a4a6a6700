#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Bundle.h"
#include "foundation/Json.h"
#include "foundation/UserDefaults.h"
#include "kits/LaunchAd.h"
#include "QVSite/Services/ApiConnection.h"
#include "net/SimpleClient.h"

namespace dispatch {
class MainQueue;
}

namespace QVSite {

// The remote notice and launch advertisement: fetched at start-up, kept in user
// defaults, shown while their time window is open.
class RemoteSettings : public std::enable_shared_from_this<RemoteSettings> {
public:
    // User-defaults keys of the stored records, and the paths they are fetched from.
    inline static const std::string remoteAdKey = "RemoteAd";
    inline static const std::string remoteNoticeKey = "RemoteNotice";
    inline static const std::string adConfigPath = "/app/config/ad/";
    inline static const std::string noticeConfigPath = "/app/config/notice/";

    using ReplyHandler = std::function<void(const net::SimpleReply&)>;
    using NoticeCallback =
        std::function<void(bool shown, const std::string& pictureUrl, const std::string& link, int64_t closeStyle)>;

    RemoteSettings(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api, foundation::UserDefaults& defaults,
                   dispatch::MainQueue& queue);

    // GET "https://" + the API host + path + site id. The completion gets the reply for every
    // outcome, on the client's callback thread. Without "QVSiteId" nothing is sent.
    void fetchAppConfig(const std::string& path, ReplyHandler completion);
    // Start-up's form: the advertisement or notice reply is stored under its key by
    // storeRemoteConfig on the main queue. Any other path sends nothing.
    void fetchAppConfig(const std::string& path);
    // A successful reply's JSON replaces the record under key; a successful body that is
    // not JSON removes it; a failed reply changes nothing. Main thread.
    void storeRemoteConfig(const net::SimpleReply& reply, const std::string& key);

    // Calls back once, before returning: the stored notice's "notice_url", "notice_link" and
    // "notice_type" when it is due, else (false, "", "", -1). Main thread.
    void checkRemoteNotice(const NoticeCallback& callback);
    // When the stored advertisement is due, starts the launch advertisement with its
    // "ad_url" and "ad_link" set into configuration; nothing else is changed. Main thread.
    void showLaunchAd(kits::LaunchAdImageConfiguration configuration,
                      const std::shared_ptr<kits::LaunchAdDelegate>& delegate);
    // Whether "start_time" < now < "end_time" (milliseconds since 1970). A missing time
    // counts as 0; a time that is present but not a number is never due.
    static bool isDue(const foundation::Json& record, double nowMilliseconds);

private:
    foundation::Bundle& bundle_;
    std::shared_ptr<ApiConnection> api_;
    foundation::UserDefaults& defaults_;
    dispatch::MainQueue& queue_;
};

}  // namespace QVSite
