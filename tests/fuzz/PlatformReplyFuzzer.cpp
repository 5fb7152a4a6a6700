// A platform reply as the request classes see it: the body parsed by the JSON
// reader, the outcome rule applied, and the records the app builds from replies
// (site configuration, remote-setting dates) read from the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "QVSite/Networking/Request.h"
#include "QVSite/Services/RemoteSettings.h"
#include "QVSite/Services/SiteConfig.h"
#include "foundation/Json.h"
#include "net/JsonResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the status, so the 2xx, 400 and 429 rules all see hostile bodies.
    static constexpr int statuses[] = {200, 201, 204, 301, 400, 404, 429, 500};
    const int status = statuses[data[0] % 8];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    net::JsonResponse response;
    response.response = net::JsonResponse::Response{status, {}};
    response.data = std::string(text);
    auto json = foundation::Json::parse(text);
    if (json) {
        response.value = *json;
    } else {
        response.error = net::NetError::make(net::ErrorKind::notJson);
    }
    (void)QVSite::Networking::Request::outcome(response);
    if (!json) return 0;

    QVSite::SiteConfig config((*json)["data"]);
    for (const auto& item : config.navItems) (void)item;
    (void)QVSite::RemoteSettings::isDue((*json)["data"], 1.8e12);
    (void)json->rawString();
    return 0;
}
