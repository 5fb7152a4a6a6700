/*
 * Decides from an address's parsed parts which schemes may go on to FFmpeg and how the address may
 * be printed; the scheme tests compare exactly, so they expect mediaScheme()'s lower-case result.
 */
#include "media/MediaUrl.h"

#include "foundation/Url.h"

namespace media {

bool isPlayableScheme(std::string_view scheme) {
    return scheme == "rtmp" || scheme == "rtmps" || scheme == "http" || scheme == "https";
}

bool isPublishScheme(std::string_view scheme) { return scheme == "rtmp" || scheme == "rtmps"; }

std::optional<std::string> mediaScheme(std::string_view url) {
    auto parsed = foundation::Url::parse(url);
    if (!parsed) return std::nullopt;
    // Every scheme that reaches FFmpeg needs a host.
    if (isPlayableScheme(parsed->scheme()) && parsed->host().empty()) return std::nullopt;
    // Other schemes are returned too, even without a host, so a result is no permission: callers
    // still test it with isPlayableScheme() or isPublishScheme().
    return parsed->scheme();
}

std::string redactedMediaUrl(std::string_view url) {
    auto parsed = foundation::Url::parse(url);
    if (!parsed) return "(invalid address)";
    std::string text = parsed->scheme() + "://" + parsed->hostForUrl();
    if (parsed->port()) text += ":" + std::to_string(*parsed->port());
    text += parsed->path();
    if (parsed->query()) text += "?…";
    return text;
}

}  // namespace media
