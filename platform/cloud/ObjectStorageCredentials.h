#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cloud {

// Short-lived credentials for the object storage, as the platform's "sign"
// reply carries them: a JSON object in text form with
//   "endpoint"         the service's base URL, "https://host[:port]" (path-style requests go below it)
//   "region"           the signing region (optional: the client's own region when absent)
//   "accessKeyId"      the access key id
//   "secretAccessKey"  the secret (never printed)
//   "sessionToken"     the session token of temporary credentials (optional; never printed)
//   "accountId"        optional; when present it must be the client's storage account
struct ObjectStorageCredentials {
    std::string endpoint;  // without a trailing "/"
    std::string region;
    std::string accessKeyId;
    std::string secretAccessKey;
    std::string sessionToken;
    std::string accountId;

    // Parses the sign text; the error names the missing or malformed member, never a secret.
    static std::optional<ObjectStorageCredentials> parse(std::string_view sign, const std::string& defaultRegion,
                                                         std::string* error = nullptr);
};

}  // namespace cloud
