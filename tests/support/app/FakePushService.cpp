/*
 * Checks push requests the way the service would and records each one as accepted or refused. A
 * request goes through check(), which stops at the first failing rule; a refusal becomes a JSON
 * error with the same status, anything else gets the reply stored for its method and path. Both
 * push hosts share one state, so a changed reply and the recorded requests cover the two together.
 */
#include "support/app/FakePushService.h"

#include <openssl/evp.h>

#include <cstdio>
#include <optional>

#include "QVSite/App/Hosts.h"
#include "foundation/Bundle.h"

namespace testsupport {

namespace {

// The constructor makes a default reply and a route on each host from every row, so an endpoint
// added here also needs its own field rules in check().
const char* const kEndpoints[][2] = {
    {"POST", "/api/v1/devices/device"},
    {"POST", "/api/v1/devices/user"},
    {"DELETE", "/api/v1/devices/user"},
    {"POST", "/api/v1/stats/inc"},
};

bool isDigits(const std::string& text) {
    // Without this an empty text would pass, since the loop would find nothing wrong.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool isNonEmptyText(const nlohmann::json& body, const char* name) {
    // The order matters: indexing a const JSON object by a name it lacks is not allowed, and
    // get<std::string>() throws on another type.
    return body.contains(name) && body[name].is_string() && !body[name].get<std::string>().empty();
}

// The bundle's push id as JSON and as signed text; absent when the bundle has none.
std::optional<std::pair<nlohmann::json, std::string>> bundleAccessId() {
    // The JSON half keeps the type the bundle uses, while the text half goes into the signature.
    // An integer 12 gives the number 12 and the text "12".
    auto value = foundation::Bundle::main().infoValue("QVPushId");
    if (auto text = value.text()) return std::make_pair(nlohmann::json(*text), *text);
    if (value.kind() == foundation::PlistValue::Kind::integer) {
        return std::make_pair(nlohmann::json(*value.integer()), std::to_string(*value.integer()));
    }
    return std::nullopt;
}

// Why the service refuses the request (status and message), or nothing when it passes.
std::optional<std::pair<int, std::string>> check(const CapturedRequest& request) {
    if (!request.json || !request.json->is_object()) return std::make_pair(400, "body is not a JSON object");
    const auto& body = *request.json;
    if (!body.contains("timestamp") || !body["timestamp"].is_string() ||
        !isDigits(body["timestamp"].get<std::string>())) {
        return std::make_pair(400, "bad timestamp");
    }
    if (!isNonEmptyText(body, "deviceToken")) return std::make_pair(400, "bad deviceToken");
    // This compares with a JSON number, so the text "2" is refused.
    if (!body.contains("platform") || body["platform"] != 2) return std::make_pair(400, "bad platform");
    // Removing a binding uses the same path with DELETE and needs no "userId".
    bool memberRoute = request.method == "POST" && request.path == "/api/v1/devices/user";
    if (memberRoute && !isNonEmptyText(body, "userId")) return std::make_pair(400, "bad userId");
    if (request.path == "/api/v1/stats/inc") {
        if (!body.contains("pushId") || !body["pushId"].is_string()) return std::make_pair(400, "bad pushId");
        if (!body.contains("receive") || body["receive"] != 1) return std::make_pair(400, "bad receive");
    }
    auto id = bundleAccessId();
    auto key = foundation::Bundle::main().infoString("QVPushKey");
    // A bundle lacking either value makes every request that got this far a 403.
    if (!id || !key) return std::make_pair(403, "unknown application");
    // The JSON type counts as well as the value: a bundle id stored as text is not matched by the
    // same digits sent as a number.
    if (!body.contains("accessId") || body["accessId"] != id->first) return std::make_pair(403, "unknown accessId");
    if (!body.contains("sign") || !body["sign"].is_string() ||
        body["sign"].get<std::string>() !=
            FakePushService::signature(id->second, *key, body["timestamp"].get<std::string>())) {
        return std::make_pair(403, "bad sign");
    }
    return std::nullopt;
}

}  // namespace

std::string FakePushService::signature(const std::string& accessIdText, const std::string& key,
                                       const std::string& timestamp) {
    // The parts are joined without separators: id "12", key "ab" and timestamp "34" are hashed as
    // "12ab34".
    std::string input = accessIdText + key + timestamp;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    std::string hex;
    // Room for two hex digits and the terminating zero that snprintf writes. The 16 bytes of an
    // MD5 become 32 lowercase characters.
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

FakePushService::FakePushService(LoopbackPlatform& platform) {
    for (const auto& [method, path] : kEndpoints) {
        state_->replies[{method, path}] = FakeReply{200, {}, R"({"code":0,"msg":"ok"})"};
        for (const char* host : {QVSite::Hosts::pushHost, QVSite::Hosts::testPushHost}) {
            platform.route(host, method, path, [state = state_](const CapturedRequest& request, FakeReply& reply) {
                // The check reads only the request and the bundle, so it runs before the lock is
                // taken.
                auto refusal = check(request);
                std::lock_guard lock(state->mutex);
                if (refusal) {
                    state->refused.push_back(request);
                    reply.status = refusal->first;
                    reply.body = nlohmann::json{{"code", refusal->first}, {"msg", refusal->second}}.dump();
                    return;
                }
                state->accepted.push_back(request);
                // The key is present because the constructor stored a reply for every pair it
                // routes.
                reply = state->replies[{request.method, request.path}];
            });
        }
    }
}

void FakePushService::setReply(const std::string& method, const std::string& path, int status, std::string body) {
    std::lock_guard lock(state_->mutex);
    // A pair outside the table is stored but has no route to serve it.
    state_->replies[{method, path}] = FakeReply{status, {}, std::move(body)};
}

std::vector<CapturedRequest> FakePushService::accepted() const {
    std::lock_guard lock(state_->mutex);
    return state_->accepted;
}

std::vector<CapturedRequest> FakePushService::refused() const {
    std::lock_guard lock(state_->mutex);
    return state_->refused;
}

}  // namespace testsupport
