/*
 * Fetches the advertisement and notice records, keeps them in user defaults and uses them only
 * while their time window is open. A fetched reply passes from the client's callback to the main
 * queue, where storeRemoteConfig writes it. Showing a notice or advertisement never waits for the
 * network: it reads whatever record is stored at that moment and tests it with isDue.
 */
#include "QVSite/Services/RemoteSettings.h"

#include <utility>

#include "QVSite/Services/SiteIdentity.h"
#include "foundation/Dates.h"

namespace QVSite {

namespace {

// A time member of a record: missing counts as 0, anything but a number
// cannot be compared (nullopt).
std::optional<double> windowTime(const foundation::Json& record, const char* name) {
    foundation::Json value = record[name];
    if (!value.exists()) return 0.0;
    if (!value.isNumber()) return std::nullopt;
    return value.doubleValue();
}

// Records give their times in milliseconds while the clock gives seconds: 1700000000.5 becomes
// 1700000000500.
double nowMilliseconds() { return foundation::Dates::nowSeconds() * 1000.0; }

}  // namespace

RemoteSettings::RemoteSettings(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api,
                               foundation::UserDefaults& defaults, dispatch::MainQueue& queue)
    : bundle_(bundle), api_(std::move(api)), defaults_(defaults), queue_(queue) {}

void RemoteSettings::fetchAppConfig(const std::string& path, ReplyHandler completion) {
    auto siteId = SiteIdentity::appConfigSiteId(bundle_);
    // The completion is not called either, so callers must not wait for it.
    if (!siteId) return;
    net::SimpleRequest request;
    // The site id follows the path directly, so the path must end with a slash: "/app/config/ad/"
    // and "12" give "/app/config/ad/12".
    request.url = "https://" + api_->host() + path + *siteId;
    api_->client().get(std::move(request), [completion = std::move(completion)](const net::SimpleReply& reply) {
        if (completion) completion(reply);
    });
}

void RemoteSettings::fetchAppConfig(const std::string& path) {
    std::string key;
    if (path == adConfigPath) {
        key = remoteAdKey;
    } else if (path == noticeConfigPath) {
        key = remoteNoticeKey;
    } else {
        return;
    }
    fetchAppConfig(path, [self = shared_from_this(), key](const net::SimpleReply& reply) {
        // The reply is copied into the task because the task may run after the callback and its
        // reference are gone.
        self->queue_.post([self, reply, key] { self->storeRemoteConfig(reply, key); });
    });
}

void RemoteSettings::storeRemoteConfig(const net::SimpleReply& reply, const std::string& key) {
    if (!reply.success) return;
    if (reply.json) {
        defaults_.set(key, *reply.json);
    } else {
        defaults_.remove(key);
    }
}

// Both bounds are exclusive: with start 1000 and end 2000, 1500 is due but 1000 and 2000 are not.
// A missing start leaves the window open from 1970 on, while a missing end becomes 0 and so closes
// it for any present-day time.
bool RemoteSettings::isDue(const foundation::Json& record, double nowMilliseconds) {
    auto start = windowTime(record, "start_time");
    auto end = windowTime(record, "end_time");
    if (!start || !end) return false;
    return *start < nowMilliseconds && nowMilliseconds < *end;
}

void RemoteSettings::checkRemoteNotice(const NoticeCallback& callback) {
    if (!callback) return;
    auto record = defaults_.json(remoteNoticeKey);
    if (!record || !isDue(*record, nowMilliseconds())) {
        callback(false, "", "", -1);
        return;
    }
    callback(true, (*record)["notice_url"].string(), (*record)["notice_link"].string(),
             (*record)["notice_type"].integer());
}

// The configuration is taken by value, so filling in the image and link leaves the caller's own
// untouched. Without a due record the delegate is never handed on.
void RemoteSettings::showLaunchAd(kits::LaunchAdImageConfiguration configuration,
                                  const std::shared_ptr<kits::LaunchAdDelegate>& delegate) {
    auto record = defaults_.json(remoteAdKey);
    if (!record || !isDue(*record, nowMilliseconds())) return;
    configuration.imageSource = (*record)["ad_url"].string();
    configuration.link = (*record)["ad_link"].string();
    kits::LaunchAd::imageAd(configuration, delegate);
}

}  // namespace QVSite
