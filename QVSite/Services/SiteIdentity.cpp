#include "QVSite/Services/SiteIdentity.h"

#include <vector>

#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/Json.h"
#include "foundation/Url.h"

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

// An http or https URL with a host: the only kind of site URL the web screens can open.
bool isWebAddress(const std::string& text) {
    auto url = foundation::Url::parse(text);
    return url && url->isHttp() && !url->host().empty();
}

}  // namespace

SiteIdentity::SiteIdentity(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api,
                           foundation::UserDefaults& defaults, dispatch::MainQueue& queue)
    : bundle_(bundle), api_(std::move(api)), defaults_(defaults), queue_(queue) {}

std::string SiteIdentity::bundledConfigMember(const std::optional<std::string>& configText, std::string_view key) {
    const std::string fallback = Hosts::mobileRoot;
    if (!configText) return fallback;
    std::string error;
    auto json = foundation::Json::parse(*configText, &error);
    if (!json) {
        foundation::Console::print("parse config.qv " + error);
        return fallback;
    }
    // A top level that is not an object is as unusable as a missing file.
    if (!json->isObject()) return fallback;
    foundation::Json member = (*json)[key];
    // Only a member with no raw text (missing, or null) falls back; an empty text is what
    // the file says.
    if (member.isNull()) return fallback;
    return member.rawString();
}

std::optional<std::string> SiteIdentity::chooseApiHost(const std::optional<std::string>& configText) {
    std::string text = bundledConfigMember(configText, "key");
    auto url = foundation::Url::parse(text);
    if (!url || url->host().empty()) return std::nullopt;
    // The product word is the second label ("site.quovanta.com"); a host too short to
    // have one is no production site.
    auto labels = hostLabels(writtenHost(text));
    bool production = labels.size() >= 2 && labels[1] == "quovanta";
    return std::string(production ? Hosts::apiHost : Hosts::testApiHost);
}

std::optional<std::string> SiteIdentity::appConfigSiteId(foundation::Bundle& bundle) {
    foundation::PlistValue value = bundle.infoValue("QVSiteId");
    if (auto text = value.text()) return *text;
    if (value.kind() == foundation::PlistValue::Kind::integer) return std::to_string(*value.integer());
    return std::nullopt;
}

std::optional<std::string> SiteIdentity::configText() {
    auto bytes = bundle_.dataForResource("config", "qv");
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string SiteIdentity::readBundledConfig(std::string_view key) { return bundledConfigMember(configText(), key); }

std::optional<std::string> SiteIdentity::chooseApiHost() { return chooseApiHost(configText()); }

void SiteIdentity::fetchGeneralAppConfig() {
    auto siteId = bundle_.infoString("QVSiteId");
    if (!siteId) return;
    net::SimpleRequest request;
    request.url = "https://" + api_->host() + "/app/" +
                  foundation::percentEncode(*siteId, foundation::CharacterSet::formValueAllowed) + "/general-app";
    api_->client().get(std::move(request), [self = shared_from_this()](const net::SimpleReply& reply) {
        std::string url;
        if (reply.success && reply.json) {
            std::string raw = reply.json->rawString();
            if (raw.empty()) {
                self->defaults_.remove(generalAppKey);
            } else {
                self->defaults_.set(generalAppKey, raw);
            }
            url = (*reply.json)["private_domain"].string();
            if (url.empty()) url = (*reply.json)["siteUrl"].string();
        }
        if (url.empty()) return;
        if (!isWebAddress(url)) {
            // The screens could load nothing else; the site URL in force stays.
            foundation::Console::print("general settings: the site URL is no web address, kept the previous one");
            return;
        }
        self->queue_.post([self, url] { self->defaults_.set(siteUrlKey, url); });
    });
}

std::optional<std::string> SiteIdentity::generalSettings() const { return defaults_.string(generalAppKey); }

std::string SiteIdentity::siteUrl() {
    if (auto stored = defaults_.string(siteUrlKey)) return *stored;
    fetchGeneralAppConfig();
    return readBundledConfig("key");
}

}  // namespace QVSite
