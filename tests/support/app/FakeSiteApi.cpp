/*
 * Serves a site's general settings on the API hosts and its public information on the web hosts,
 * each from a stored reply that tests can replace. The constructor fills in working defaults
 * first, so a test sets only what it cares about. Handlers and setters meet in one state under one
 * mutex, which also guards the two counters. The static builders only make JSON text; it takes
 * effect once passed to a setter.
 */
#include "support/app/FakeSiteApi.h"

#include <nlohmann/json.hpp>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/App/Hosts.h"

namespace testsupport {

FakeSiteApi::FakeSiteApi(LoopbackPlatform& platform, std::string siteId) {
    // Both replies are set before the routes exist, so no request can meet an unfilled one.
    setGeneralApp(200, generalAppReply("", "https://demo.quovanta.example"));
    setPublicInfo(200, publicInfoReply("#333333", "#ffffff", "t4",
                                       {{"首页", "https://demo.quovanta.example/", "\uf015"},
                                        {"我的", "https://demo.quovanta.example/me", "\uf007"}}));

    // The handlers copy this shared pointer rather than capturing the object, so the state lives
    // as long as the routes do.
    auto state = state_;
    for (const char* host : {QVSite::Hosts::apiHost, QVSite::Hosts::testApiHost}) {
        platform.route(host, "GET", "/app/" + siteId + "/general-app",
                       [state](const CapturedRequest&, FakeReply& reply) {
                           std::lock_guard<std::mutex> lock(state->mutex);
                           // Copying the reply and counting it happen under one lock. A test that
                           // sees the new count can therefore set another reply without changing
                           // the one already taken.
                           reply = state->generalApp;
                           ++state->generalAppServed;
                       });
    }
    for (const char* host : {QVSite::Hosts::webHost, QVSite::Hosts::testWebHost}) {
        platform.route(host, "GET", "/site/ajax-site-public-info",
                       [state, siteId](const CapturedRequest& request, FakeReply& reply) {
                           // The site id is checked before the User-Agent, so a request wrong in
                           // both gets 400. Neither refusal reaches the counter, so
                           // publicInfoServed() tells only of requests answered with the stored
                           // reply.
                           if (request.queryItem("site_id") != siteId) {
                               reply.status = 400;
                               reply.body = R"({"code":400,"msg":"site_id"})";
                               return;
                           }
                           if (request.header("User-Agent") != QVSite::SiteConfigCache::nativeUserAgent) {
                               reply.status = 403;
                               reply.body = R"({"code":403,"msg":"forbidden"})";
                               return;
                           }
                           std::lock_guard<std::mutex> lock(state->mutex);
                           reply = state->publicInfo;
                           ++state->publicInfoServed;
                       });
    }
}

void FakeSiteApi::setGeneralApp(int status, std::string body) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Only status and body change here; the other fields of the reply stay as they were.
    state_->generalApp.status = status;
    state_->generalApp.body = std::move(body);
}

void FakeSiteApi::setPublicInfo(int status, std::string body) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->publicInfo.status = status;
    state_->publicInfo.body = std::move(body);
}

int FakeSiteApi::generalAppServed() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->generalAppServed;
}

int FakeSiteApi::publicInfoServed() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->publicInfoServed;
}

std::string FakeSiteApi::generalAppReply(const std::string& privateDomain, const std::string& siteUrl) {
    nlohmann::json reply = {{"code", 0},
                            {"private_domain", privateDomain},
                            {"siteUrl", siteUrl},
                            {"url", "https://m.quovanta.example/about"},
                            {"powered_by", true}};
    return reply.dump();
}

std::string FakeSiteApi::publicInfoReply(const std::string& themeColor, const std::string& subColor,
                                         const std::string& navType, const std::vector<NavEntry>& items) {
    // Starting from an explicit array keeps "items" a list when there are no entries; a default
    // JSON value would be written as null.
    nlohmann::json list = nlohmann::json::array();
    // Three name and value pairs become one JSON object, and the entries keep the order given.
    for (const auto& item : items) list.push_back({{"title", item.title}, {"link", item.link}, {"icon", item.icon}});
    nlohmann::json reply = {{"code", 0},
                            {"data",
                             {{"site_name", "Demo"},
                              {"theme", {{"color-t", themeColor}, {"color-b", subColor}}},
                              {"nav", {{"nav_theme_type", navType}, {"items", list}}}}}};
    return reply.dump();
}

}  // namespace testsupport
