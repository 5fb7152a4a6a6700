/*
 * Obtains the site's ids for the sharing platforms and registers them with ShareKit.
 * fetchShareConfig saves a JSON reply under ShareInfo and then queues registerSharePlatforms,
 * which reads the saved ids and fills gaps from the bundle. shareIdKeys and defaultShareIdInfoKeys
 * are matched by position, so both lists must keep the same order and length.
 */
#include "QVSite/ApiHost.h"
#include "QVSite/ConfigService.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/UserDefaults.h"
#include "kits/ShareKit.h"

namespace QVSite {

namespace {

// The reply for the console, with the ids themselves left out.
std::string describeShareReply(const foundation::Json& reply) {
    // This is a copy, so masking it leaves the reply intact for saving.
    auto shown = reply.raw();
    if (shown.is_object()) {
        for (const auto& key : ConfigService::shareIdKeys) {
            auto member = shown.find(key);
            // Empty ids stay as they are, so the console still shows which ones are missing.
            if (member != shown.end() && member->is_string() && !member->get<std::string>().empty()) *member = "…";
        }
    }
    return foundation::Json(shown).dump();
}

void registerOnMainQueue() {
    dispatch::MainQueue::shared().post([] { ConfigService::shared().registerSharePlatforms(); });
}

}  // namespace

std::vector<std::string> ConfigService::defaultShareIds() {
    std::vector<std::string> ids;
    // A missing entry becomes an empty string instead of being skipped, which keeps position i in
    // step with shareIdKeys[i].
    for (const auto& key : defaultShareIdInfoKeys)
        ids.push_back(foundation::Bundle::main().infoString(key).value_or(""));
    return ids;
}

void ConfigService::fetchShareConfig() {
    auto siteId = foundation::Bundle::main().infoString("QVSiteId");
    if (!siteId) return;
    auto token = foundation::Bundle::main().infoString("QVRequestToken");
    if (!token) {
        // The request cannot be authorised; the stored or built-in ids still serve.
        registerOnMainQueue();
        return;
    }
    net::SimpleRequest request;
    request.url = "https://" + apiHost() + "/app/config/share/" + *siteId;
    request.query = {{"share", "all"}};
    request.headers["X-APP-Request-Token"] = *token;
    client().get(std::move(request), [this](const net::SimpleReply& reply) {
        if (reply.json) {
            foundation::Console::print("share id " + describeShareReply(*reply.json));
            auto& defaults = foundation::UserDefaults::standard();
            defaults.set(ShareInfo, *reply.json);
            defaults.synchronize();
        }
        // Queued after the save, so registration sees the new ids.
        registerOnMainQueue();
    });
}

void ConfigService::registerSharePlatforms() {
    auto stored = foundation::UserDefaults::standard().json(ShareInfo);
    auto defaults = defaultShareIds();
    auto& kit = kits::ShareKit::shared();
    for (size_t i = 0; i < shareIdKeys.size(); ++i) {
        // A stored id wins over the bundled one, and a platform with neither is left unregistered.
        std::string id = stored ? (*stored)[shareIdKeys[i]].string() : std::string();
        if (id.empty()) id = defaults[i];
        if (id.empty()) continue;
        // The position picks the platform, so reordering shareIdKeys would hand ids to the wrong
        // one.
        switch (i) {
            case 0:
                kit.registerWechat(id);
                break;
            case 1:
                kit.registerWeibo(id);
                break;
            default:
                kit.registerQQ(id);
                break;
        }
    }
}

}  // namespace QVSite
