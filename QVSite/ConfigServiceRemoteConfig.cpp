/*
 * Fetches a site's remote configuration records, keeps the advert and notice ones in UserDefaults
 * and presents them while their time window is open. Fetching and presenting are separate:
 * fetchAppConfig saves through storeRemoteConfig when a reply arrives, while checkRemoteNotice and
 * showLaunchAd read what was saved last and do not wait for the network. remoteAdKey and
 * remoteNoticeKey link the two halves.
 */
#include <utility>

#include "QVSite/ApiHost.h"
#include "QVSite/ConfigService.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/Dates.h"
#include "foundation/UserDefaults.h"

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

// isDue compares milliseconds, so the clock's seconds are scaled here.
double nowMilliseconds() { return foundation::Dates::nowSeconds() * 1000.0; }

}  // namespace

std::optional<std::string> ConfigService::appConfigSiteId() {
    foundation::PlistValue value = foundation::Bundle::main().infoValue("QVSiteId");
    // The id may be text or an integer in the property list; both "12" and 12 give "12".
    if (auto text = value.text()) return *text;
    if (value.kind() == foundation::PlistValue::Kind::integer) return std::to_string(*value.integer());
    return std::nullopt;
}

void ConfigService::fetchAppConfig(const std::string& path, ReplyHandler completion) {
    auto siteId = appConfigSiteId();
    if (!siteId) return;
    net::SimpleRequest request;
    request.url = "https://" + apiHost() + path + *siteId;
    client().get(std::move(request), [completion = std::move(completion)](const net::SimpleReply& reply) {
        if (completion) completion(reply);
    });
}

void ConfigService::fetchAppConfig(const std::string& path) {
    std::string key;
    if (path == adConfigPath) {
        key = remoteAdKey;
    } else if (path == noticeConfigPath) {
        key = remoteNoticeKey;
    } else {
        // A path without a storage key sends no request.
        return;
    }
    fetchAppConfig(path, [key](const net::SimpleReply& reply) {
        dispatch::async([reply, key] { ConfigService::shared().storeRemoteConfig(reply, key); });
    });
}

void ConfigService::storeRemoteConfig(const net::SimpleReply& reply, const std::string& key) {
    // A failed request keeps the last saved record, whereas a successful reply without JSON
    // removes it.
    if (!reply.success) return;
    auto& defaults = foundation::UserDefaults::standard();
    if (reply.json) {
        defaults.set(key, *reply.json);
    } else {
        defaults.remove(key);
    }
}

bool ConfigService::isDue(const foundation::Json& record, double nowMilliseconds) {
    auto start = windowTime(record, "start_time");
    auto end = windowTime(record, "end_time");
    if (!start || !end) return false;
    // Both bounds are exclusive: with a window from 1000 to 2000, 1500 is due but 1000 and 2000
    // are not. A missing end_time counts as 0, so such a record is not due at any present time.
    return *start < nowMilliseconds && nowMilliseconds < *end;
}

void ConfigService::checkRemoteNotice(const NoticeCallback& callback) {
    if (!callback) return;
    auto record = foundation::UserDefaults::standard().json(remoteNoticeKey);
    if (!record || !isDue(*record, nowMilliseconds())) {
        // The callback runs before this method returns, also when there is no notice; type -1 then
        // goes with the empty texts.
        callback(false, "", "", -1);
        return;
    }
    callback(true, (*record)["notice_url"].string(), (*record)["notice_link"].string(),
             (*record)["notice_type"].integer());
}

void ConfigService::showLaunchAd(kits::LaunchAdImageConfiguration configuration,
                                 const std::shared_ptr<kits::LaunchAdDelegate>& delegate) {
    auto record = foundation::UserDefaults::standard().json(remoteAdKey);
    if (!record || !isDue(*record, nowMilliseconds())) return;
    configuration.imageSource = (*record)["ad_url"].string();
    configuration.link = (*record)["ad_link"].string();
    kits::LaunchAd::imageAd(configuration, delegate);
}

}  // namespace QVSite
