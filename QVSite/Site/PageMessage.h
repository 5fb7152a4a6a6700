#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Json.h"

namespace QVSite {

// The page messages of the JavaScript bridge: their names, in the order the web
// view registers them, and the three ways a message body is read.
class PageMessage {
public:
    enum class Name {
        wxLogin,
        logout,
        navBarColor,
        setTitle,
        share,
        wechatScan,
        setCommNav,
        nativePost,
        record,
        showPictures,
        videoOperate,
        pictureOperate,
    };

    // "wxLogin", "logout", "navBarColor", "setTitle", "share", "wechatScan",
    // "setCommNav", "nativePost", "record", "showPictures", "videoOperate",
    // "pictureOperate".
    static const std::vector<std::string>& names();
    // Exact, letter case included.
    static std::optional<Name> named(const std::string& name);

    // Longer texts in a body are not read: the message is dropped.
    static constexpr size_t maxTextBytes = 16 * 1024;

    // The text of a string body; "" for anything else. None when it is too long.
    static std::optional<std::string> bodyText(const foundation::Json& body);
    // The text of one member of an object body; "" when missing or not text. None when too long.
    static std::optional<std::string> keyText(const foundation::Json& body, const char* key);
    // The integer of one member of an object body; 0 when missing or not a number.
    static int64_t keyInteger(const foundation::Json& body, const char* key);

    struct Pictures {
        std::vector<std::string> urls;
        int64_t startIndex = 0;
    };
    // "showPictures": an object with "pictureUrls", a non-empty array of texts,
    // and "startPicIndex", a whole number, brought into the array's range; none otherwise.
    static std::optional<Pictures> pictures(const foundation::Json& body);
};

}  // namespace QVSite
