#include "QVSite/ConfigService.h"

#include "QVSite/ApiHost.h"
#include "QVSite/Hosts.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/Json.h"
#include "foundation/Url.h"
#include "foundation/UserDefaults.h"

namespace QVSite {

namespace {

// The labels of a host between its dots, empty labels kept ("a..b" has three).
std::vector<std::string> hostLabels(const std::string& host) {
    std::vector<std::string> labels;
    size_t start = 0;
    while (true) {
        size_t dot = host.find('.', start);
        labels.push_back(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return labels;
}

// The host exactly as "config.qv" writes it: the URL reader lower-cases hosts, but the
// product-word test is case-sensitive. Only called on text that parsed as a URL with a host.
std::string writtenHost(const std::string& text) {
    size_t start = text.find("//");
    if (start == std::string::npos) return {};
    start += 2;
    size_t end = text.find_first_of("/?#", start);
    std::string authority = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') return authority.substr(0, authority.find(']') + 1);
    if (size_t colon = authority.find(':'); colon != std::string::npos) authority.erase(colon);
    return authority;
}

}  // namespace

ConfigService& ConfigService::shared() {
    // Never destroyed: replies on the client's thread may still arrive at exit.
    static ConfigService* service = new ConfigService();
    return *service;
}

net::SimpleClient& ConfigService::client() {
    std::call_once(clientOnce_, [this] { client_ = std::make_unique<net::SimpleClient>(); });
    return *client_;
}

std::string ConfigService::readBundledConfig(std::string_view key) {
    const std::string fallback = Hosts::mobileRoot;
    auto bytes = foundation::Bundle::main().dataForResource("config", "qv");
    if (!bytes) return fallback;
    std::string error;
    auto json = foundation::Json::parse(*bytes, &error);
    if (!json) {
        foundation::Console::print("parse config.qv " + error);
        return fallback;
    }
    // A top level that is not an object is as unusable as a missing file.
    if (!json->isObject()) return fallback;
    std::string raw = (*json)[key].rawString();
    return raw.empty() ? fallback : raw;
}

void ConfigService::setupEnvironment() {
    std::string text = readBundledConfig("key");
    auto url = foundation::Url::parse(text);
    if (!url || url->host().empty()) return;
    // The product word is the second label ("site.quovanta.com"); a host too short to
    // have one is no production site.
    auto labels = hostLabels(writtenHost(text));
    bool production = labels.size() >= 2 && labels[1] == "quovanta";
    setApiHost(production ? Hosts::apiHost : Hosts::testApiHost);
    startServices();
}

void ConfigService::startServices() {
    fetchGeneralAppConfig();
    fetchAppConfig(adConfigPath);
    fetchAppConfig(noticeConfigPath);
    fetchSitePublicInfo([](std::shared_ptr<const SiteConfig>) {});
    fetchLoadingConfig();
    reportInstallAndActive();
    startUsageStatistics();
}

void ConfigService::fetchGeneralAppConfig() {
    auto siteId = foundation::Bundle::main().infoString("QVSiteId");
    if (!siteId) return;
    net::SimpleRequest request;
    request.url = "https://" + apiHost() + "/app/" +
                  foundation::percentEncode(*siteId, foundation::CharacterSet::formValueAllowed) + "/general-app";
    client().get(std::move(request), [](const net::SimpleReply& reply) {
        std::string url;
        if (reply.success && reply.json) {
            auto& defaults = foundation::UserDefaults::standard();
            std::string raw = reply.json->rawString();
            if (raw.empty()) {
                defaults.remove(generalAppKey);
            } else {
                defaults.set(generalAppKey, raw);
            }
            url = (*reply.json)["private_domain"].string();
            if (url.empty()) url = (*reply.json)["siteUrl"].string();
        }
        if (url.empty()) return;
        dispatch::MainQueue::shared().post([url] { foundation::UserDefaults::standard().set(siteUrlKey, url); });
    });
}

std::string ConfigService::siteUrl() {
    if (auto stored = foundation::UserDefaults::standard().string(siteUrlKey)) return *stored;
    fetchGeneralAppConfig();
    return readBundledConfig("key");
}

}  // namespace QVSite
