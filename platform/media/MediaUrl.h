#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace media {

// Media addresses are checked here before FFmpeg sees them: only these schemes reach it,
// so an address from outside can never make it open a local file, a pipe or a device.
bool isPlayableScheme(std::string_view scheme);  // rtmp, rtmps, http, https
bool isPublishScheme(std::string_view scheme);   // rtmp, rtmps

// The lower-case scheme of an absolute URL that foundation::Url accepts (with a host for the
// schemes above); nullopt otherwise.
std::optional<std::string> mediaScheme(std::string_view url);

// The address for console lines: scheme, host, port and path; the query (a stream key or a
// signature) and any user information are left out.
std::string redactedMediaUrl(std::string_view url);

// The FFmpeg protocols that a playable or publish address may use underneath.
inline constexpr const char* mediaProtocolWhitelist = "http,https,tcp,tls,rtmp,rtmps,crypto";

}  // namespace media
