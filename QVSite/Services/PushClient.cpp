/*
 * Sends signed JSON requests that register a device with the push service, bind it to a member,
 * unbind it and report opened notifications. Each request starts by reading the push id and key
 * from the bundle, and without them the call ends silently. A successful registration without a
 * member writes the device token to user defaults; binding, unbinding and reporting read it back
 * from there, so they do nothing while no token is stored. Replies arrive later in callbacks, and
 * no request is retried here.
 */
#include "QVSite/Services/PushClient.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "QVSite/App/Hosts.h"
#include "foundation/Console.h"
#include "foundation/Dates.h"
#include "foundation/Md5.h"

namespace QVSite {

namespace {

// The platform value of the push service for this kind of device.
constexpr int kPlatformCode = 2;

// The push id as the property list holds it: sent with its own JSON type, signed in its text form.
struct PushCredentials {
    nlohmann::json accessId;
    std::string accessIdText;
    std::string key;
};

// Whole numbers below 1e17 are forced into plain digits, because the shortest form may pick an
// exponent: 100000.0 would become "1e+05" but gives "100000" here. Other values take the shortest
// text that reads back as the same number, such as "0.5". to_chars writes no terminating zero, so
// result.ptr marks the end of the text.
std::string realText(double value) {
    char buffer[64];
    bool integral = std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e17;
    auto result = integral ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                           : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Read afresh on every call; absent when either value is missing or the id has no text form.
std::optional<PushCredentials> pushCredentials(foundation::Bundle& bundle) {
    foundation::PlistValue id = bundle.infoValue("QVPushId");
    auto key = bundle.infoString("QVPushKey");
    if (!key) return std::nullopt;
    PushCredentials credentials;
    credentials.key = *key;
    if (auto text = id.text()) {
        credentials.accessId = *text;
        credentials.accessIdText = *text;
    } else if (auto flag = id.boolean()) {
        // A flag goes out as JSON true or false but is signed as "1" or "0".
        credentials.accessId = *flag;
        credentials.accessIdText = *flag ? "1" : "0";
    } else if (id.kind() == foundation::PlistValue::Kind::integer) {
        int64_t value = *id.integer();
        credentials.accessId = value;
        credentials.accessIdText = std::to_string(value);
    } else if (id.kind() == foundation::PlistValue::Kind::real) {
        double value = *id.real();
        // JSON has no notation for infinity or NaN, so such an id counts as missing.
        if (!std::isfinite(value)) return std::nullopt;
        credentials.accessId = value;
        credentials.accessIdText = realText(value);
    } else {
        return std::nullopt;
    }
    return credentials;
}

// Any API host other than Hosts::apiHost selects the test push host. The path must begin with a
// slash, since none is inserted after the host.
std::string pushUrl(const std::string& apiHost, const char* path) {
    const char* host = apiHost == Hosts::apiHost ? Hosts::pushHost : Hosts::testPushHost;
    return std::string("https://") + host + path;
}

// The five fields every push request carries, with one timestamp for the field and the signature.
nlohmann::json signedBody(const PushCredentials& credentials, double now, const std::string& deviceToken) {
    // Converting NaN, infinity or a negative number to an unsigned integer is undefined or
    // meaningless, so these become 0. Fractions are cut off: 1700000000.9 gives 1700000000.
    uint64_t seconds = std::isfinite(now) && now > 0 ? static_cast<uint64_t>(now) : 0;
    std::string timestamp = std::to_string(seconds);
    // The signature joins its parts without separators: id 12, key "k" and timestamp 1700000000
    // hash "12k1700000000". Only these three are covered, so callers can add members such as
    // "userId" to the returned body without signing again.
    return nlohmann::json{
        {"timestamp", timestamp},
        {"accessId", credentials.accessId},
        {"sign", PushClient::md5Hex(credentials.accessIdText + credentials.key + timestamp)},
        {"deviceToken", deviceToken},
        {"platform", kPlatformCode},
    };
}

// An error's description wins over the status code, which is used only when the reply carries no
// error, as in "status 500".
std::string replyOutcome(const net::SimpleReply& reply) {
    if (reply.error) return reply.error->description;
    return "status " + std::to_string(reply.status);
}

}  // namespace

PushClient::PushClient(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api,
                       foundation::UserDefaults& defaults)
    : bundle_(bundle), api_(std::move(api)), defaults_(defaults) {}

std::string PushClient::md5Hex(std::string_view text) { return foundation::Md5::hex(text); }

void PushClient::registerPushDevice(const std::string& deviceToken, const std::string& memberId) {
    auto credentials = pushCredentials(bundle_);
    if (!credentials) return;
    net::SimpleRequest request;
    request.json = signedBody(*credentials, foundation::Dates::nowSeconds(), deviceToken);
    // The two forms of registration differ in address, body and what happens afterwards: the
    // member form only prints its result and leaves the stored token alone.
    if (!memberId.empty()) {
        (*request.json)["userId"] = memberId;
        request.url = pushUrl(api_->host(), "/api/v1/devices/user");
        api_->client().post(std::move(request), [memberId](const net::SimpleReply& reply) {
            // The reply's body is preferred, then the error's description; with neither, the
            // printed result is empty.
            std::string result = !reply.text.empty() ? reply.text : reply.error ? reply.error->description : "";
            foundation::Console::print("userId " + memberId + " result " + result);
        });
        return;
    }
    request.url = pushUrl(api_->host(), "/api/v1/devices/device");
    // The key travels as a copy: the reply may come while the process exits.
    api_->client().post(std::move(request),
                        [self = shared_from_this(), deviceToken, key = deviceTokenKey](const net::SimpleReply& reply) {
                            // The captured self keeps this object alive until the reply arrives,
                            // as defaults_ is reached through it.
                            if (reply.success) {
                                self->defaults_.set(key, deviceToken);
                                foundation::Console::print("push device registered");
                            } else {
                                // The token stored by an earlier registration stays in use.
                                foundation::Console::print("push device registration failed: " + replyOutcome(reply));
                            }
                        });
}

void PushClient::bindStoredDeviceToken(const std::string& memberId) {
    auto token = defaults_.string(deviceTokenKey);
    if (!token) return;
    registerPushDevice(*token, memberId);
}

// Uses the same address as binding but with the DELETE method, and names no member: the body
// identifies the device by its token alone. The stored token is kept, so bindStoredDeviceToken can
// bind the device again later.
void PushClient::unbindPushUser() {
    auto token = defaults_.string(deviceTokenKey);
    if (!token) return;
    auto credentials = pushCredentials(bundle_);
    if (!credentials) return;
    net::SimpleRequest request;
    request.url = pushUrl(api_->host(), "/api/v1/devices/user");
    request.json = signedBody(*credentials, foundation::Dates::nowSeconds(), *token);
    api_->client().httpDelete(std::move(request), [](const net::SimpleReply&) {});
}

void PushClient::reportPushReceived(const std::string& messageId) {
    auto credentials = pushCredentials(bundle_);
    if (!credentials) return;
    auto token = defaults_.string(deviceTokenKey);
    if (!token) return;
    net::SimpleRequest request;
    request.url = pushUrl(api_->host(), "/api/v1/stats/inc");
    // The signed body already identifies the device; the notification and a receive count of 1 are
    // added to it.
    request.json = signedBody(*credentials, foundation::Dates::nowSeconds(), *token);
    (*request.json)["pushId"] = messageId;
    (*request.json)["receive"] = 1;
    // The reply is ignored, so a failed report is neither printed nor repeated.
    api_->client().post(std::move(request), [](const net::SimpleReply&) {});
}

}  // namespace QVSite
