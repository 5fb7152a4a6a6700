/*
 * Turns the JSON text of a storage signature into credentials that can go into signed request
 * headers, or into one error text. The parse reads the members in turn and stops at the first bad
 * one, so the error describes a single fault and names a member without quoting its value. The
 * endpoint is also normalised and the region may fall back to the caller's default.
 */
#include "cloud/ObjectStorageCredentials.h"

#include <algorithm>

#include "foundation/Json.h"
#include "foundation/Url.h"

namespace cloud {

namespace {

// Returns false so that a check can set the text and fail in one statement; a null error just
// drops the text.
bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Header values and the user name of the signing must be one line of visible ASCII.
bool isToken(const std::string& text) {
    // Passes 0x21 to 0x7e, so space, CR, LF and UTF-8 bytes fail. Empty text passes, which is why
    // readMember checks required members for emptiness itself.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

bool readMember(const foundation::Json& object, const char* name, bool required, std::string& out, std::string* error) {
    auto value = object[name];
    // An optional member that is absent or null leaves out as it was and counts as read.
    if (!value.exists() || (!required && value.isNull())) {
        if (required) return fail(error, std::string("the storage signature lacks \"") + name + "\"");
        return true;
    }
    if (!value.isString()) return fail(error, std::string("the storage signature's \"") + name + "\" is not text");
    out = value.string();
    if (required && out.empty()) return fail(error, std::string("the storage signature's \"") + name + "\" is empty");
    if (!isToken(out)) {
        return fail(error, std::string("the storage signature's \"") + name + "\" holds spaces or control characters");
    }
    return true;
}

bool checkEndpoint(std::string& endpoint, std::string* error) {
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
    auto url = foundation::Url::parse(endpoint);
    if (!url || !url->isHttp() || url->host().empty() || url->user() || !url->path().empty() || url->query() ||
        url->fragment()) {
        return fail(error,
                    "the storage signature's \"endpoint\" is not an http or https URL of the form "
                    "scheme://host[:port]");
    }
    return true;
}

}  // namespace

std::optional<ObjectStorageCredentials> ObjectStorageCredentials::parse(std::string_view sign,
                                                                        const std::string& defaultRegion,
                                                                        std::string* error) {
    if (sign.empty()) {
        fail(error, "the storage signature is empty");
        return std::nullopt;
    }
    auto json = foundation::Json::parse(sign);
    if (!json) {
        fail(error, "the storage signature is not JSON");
        return std::nullopt;
    }
    if (!json->isObject()) {
        fail(error, "the storage signature is not a JSON object");
        return std::nullopt;
    }
    ObjectStorageCredentials out;
    // The || chain fixes the order: checkEndpoint needs the endpoint already read, and nothing
    // after a failure runs to overwrite its error.
    if (!readMember(*json, "endpoint", true, out.endpoint, error) || !checkEndpoint(out.endpoint, error) ||
        !readMember(*json, "accessKeyId", true, out.accessKeyId, error) ||
        !readMember(*json, "secretAccessKey", true, out.secretAccessKey, error) ||
        !readMember(*json, "region", false, out.region, error) ||
        !readMember(*json, "sessionToken", false, out.sessionToken, error) ||
        !readMember(*json, "accountId", false, out.accountId, error)) {
        return std::nullopt;
    }
    // The signing joins key id and secret with a colon.
    if (out.accessKeyId.find(':') != std::string::npos) {
        fail(error, "the storage signature's \"accessKeyId\" holds a colon");
        return std::nullopt;
    }
    if (out.region.empty()) out.region = defaultRegion;
    // Tested after the fallback, so the default must qualify too. libcurl takes the region as one
    // field of a colon-separated signing string, which a colon inside it would split.
    if (out.region.empty() || out.region.find(':') != std::string::npos) {
        fail(error, "the storage signature names no usable region");
        return std::nullopt;
    }
    return out;
}

}  // namespace cloud
