/*
 * Fetches a site's share ids, stores the reply in user defaults and registers the share platforms
 * from it. The network reply is never handed to registration directly: it is written to defaults
 * first, and registerSharePlatforms reads it back from there, so an earlier stored reply serves
 * when a fetch brings no JSON. Registration is posted to the main queue from both the early exit
 * and the reply handler. The built-in ids, the reply's members and the registration switch are
 * tied together by position.
 */
#include "QVSite/Share/ShareConfiguration.h"

#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "kits/ShareKit.h"

namespace QVSite {

namespace {

// The reply for the console, with the ids themselves left out.
std::string describeShareReply(const foundation::Json& reply) {
    // Works on a copy, so masking does not reach the reply that is stored. Empty ids stay as they
    // are, which lets the console show which platforms lack one.
    auto shown = reply.raw();
    if (shown.is_object()) {
        for (const auto& key : ShareConfiguration::shareIdKeys) {
            auto member = shown.find(key);
            if (member != shown.end() && member->is_string() && !member->get<std::string>().empty()) *member = "…";
        }
    }
    return foundation::Json(shown).dump();
}

}  // namespace

ShareConfiguration::ShareConfiguration(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api,
                                       foundation::UserDefaults& defaults, dispatch::MainQueue& queue,
                                       kits::ShareKit& shareKit)
    : bundle_(bundle), api_(std::move(api)), defaults_(defaults), queue_(queue), shareKit_(shareKit) {}

std::vector<std::string> ShareConfiguration::defaultShareIds(foundation::Bundle& bundle) {
    std::vector<std::string> ids;
    // A missing id still takes its slot, because registerSharePlatforms indexes this list and
    // shareIdKeys with the same i.
    for (const auto& key : defaultShareIdInfoKeys) ids.push_back(bundle.infoString(key).value_or(""));
    return ids;
}

void ShareConfiguration::registerOnMainQueue() {
    // The captured pointer keeps the object alive until the block runs; the object must already be
    // owned by a shared_ptr.
    queue_.post([self = shared_from_this()] { self->registerSharePlatforms(); });
}

void ShareConfiguration::fetchShareConfig() {
    auto siteId = bundle_.infoString("QVSiteId");
    if (!siteId) return;
    auto token = bundle_.infoString("QVRequestToken");
    if (!token) {
        // The request cannot be authorised; the stored or built-in ids still serve.
        registerOnMainQueue();
        return;
    }
    net::SimpleRequest request;
    request.url = "https://" + api_->host() + "/app/config/share/" + *siteId;
    request.query = {{"share", "all"}};
    request.headers["X-APP-Request-Token"] = *token;
    api_->client().get(std::move(request), [self = shared_from_this()](const net::SimpleReply& reply) {
        if (reply.json) {
            foundation::Console::print("share id " + describeShareReply(*reply.json));
            // Stored before registration is queued, since registration reads the ids from
            // defaults.
            self->defaults_.set(shareInfoKey, *reply.json);
            self->defaults_.synchronize();
        }
        self->registerOnMainQueue();
    });
}

void ShareConfiguration::registerSharePlatforms() {
    auto stored = defaults_.json(shareInfoKey);
    auto defaults = defaultShareIds(bundle_);
    auto& kit = shareKit_;
    for (size_t i = 0; i < shareIdKeys.size(); ++i) {
        // Each id falls back by itself: with a stored empty "weixin_id", a stored "weibo_id" of
        // "w1" and no QQ id anywhere, WeChat gets the built-in id, Weibo gets "w1" and QQ is
        // skipped.
        std::string id = stored ? (*stored)[shareIdKeys[i]].string() : std::string();
        if (id.empty()) id = defaults[i];
        if (id.empty()) continue;
        switch (i) {
            case 0:
                kit.registerWechat(id);
                break;
            case 1:
                kit.registerWeibo(id);
                break;
            // Position 2 is QQ; a further key added to shareIdKeys would also land here.
            default:
                kit.registerQQ(id);
                break;
        }
    }
}

}  // namespace QVSite
