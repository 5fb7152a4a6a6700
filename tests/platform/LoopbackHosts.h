#pragma once

#include <string>
#include <vector>

// Host names the platform's tests serve on loopback, under the reserved .example
// domain: an API host, a web host, a push host and a mobile site, in the roles a
// site's platform has them.
namespace loopback {

inline constexpr const char* apiHost = "api.loopback.example";
inline constexpr const char* webHost = "www.loopback.example";
inline constexpr const char* pushHost = "push.loopback.example";
inline constexpr const char* mobileHost = "m.loopback.example";
// Scheme and host, no trailing slash.
inline constexpr const char* mobileRoot = "https://m.loopback.example";

inline std::vector<std::string> hosts() { return {apiHost, webHost, pushHost, mobileHost}; }

}  // namespace loopback
