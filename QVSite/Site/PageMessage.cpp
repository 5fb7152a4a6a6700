/*
 * Maps bridge message names to enum values and reads message bodies into plain values. Texts over
 * the byte limit come back as none, so callers can tell them from missing ones, which read as
 * empty.
 */
#include "QVSite/Site/PageMessage.h"

#include <algorithm>
#include <cmath>

namespace QVSite {

const std::vector<std::string>& PageMessage::names() {
    // The order must match the Name enum, because a name's position here is cast straight to its
    // enum value: "setTitle" at index 3 is Name::setTitle.
    static const std::vector<std::string> list = {"wxLogin", "logout",       "navBarColor",  "setTitle",
                                                  "share",   "wechatScan",   "setCommNav",   "nativePost",
                                                  "record",  "showPictures", "videoOperate", "pictureOperate"};
    return list;
}

std::optional<PageMessage::Name> PageMessage::named(const std::string& name) {
    const auto& list = names();
    for (size_t index = 0; index < list.size(); ++index) {
        if (list[index] == name) return static_cast<Name>(index);
    }
    return std::nullopt;
}

namespace {

std::optional<std::string> bounded(std::string text) {
    if (text.size() > PageMessage::maxTextBytes) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> PageMessage::bodyText(const foundation::Json& body) { return bounded(body.string()); }

std::optional<std::string> PageMessage::keyText(const foundation::Json& body, const char* key) {
    return bounded(body[key].string());
}

int64_t PageMessage::keyInteger(const foundation::Json& body, const char* key) { return body[key].integer(); }

std::optional<PageMessage::Pictures> PageMessage::pictures(const foundation::Json& body) {
    if (!body.isObject()) return std::nullopt;
    foundation::Json urls = body["pictureUrls"];
    foundation::Json start = body["startPicIndex"];
    if (!urls.isArray() || !start.isNumber()) return std::nullopt;
    Pictures pictures;
    for (const auto& url : urls.array()) {
        // One entry that is not text rejects the whole list, since leaving it out would shift the
        // pictures that the start index counts.
        if (!url.isString()) return std::nullopt;
        pictures.urls.push_back(url.string());
    }
    double index = start.doubleValue();
    // The empty list has to go first, as size() - 1 would wrap around below. NaN is unequal to
    // itself and fails the whole-number test.
    if (pictures.urls.empty() || std::floor(index) != index) return std::nullopt;
    // An index outside the pictures opens the gallery at the nearest one.
    pictures.startIndex = static_cast<int64_t>(std::clamp(index, 0.0, static_cast<double>(pictures.urls.size() - 1)));
    return pictures;
}

}  // namespace QVSite
