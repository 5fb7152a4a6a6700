#pragma once

#include <string>

#include "ui/text/AttributedString.h"

namespace QVSite {

// The lines of the host's chat list: the sender's name in gold, then the event in white,
// both in the system font at 17 points. Names and texts are shown exactly as given.
class HostMessageFormatter {
public:
    HostMessageFormatter() = delete;

    static constexpr double fontSize = 17;
    // The size of a like line's picture.
    static constexpr double likeImageWidth = 14;
    static constexpr double likeImageHeight = 196.0 / 17;

    // "<name>: <text>"
    static ui::AttributedString makeChatLine(const std::string& name, const std::string& text);
    // "<name>: 我点了赞 " followed by the named picture (a blank of the same size when the app has none).
    static ui::AttributedString makeLikeLine(const std::string& name, const std::string& imageName);
    // "<name>: 被踢出了房间"
    static ui::AttributedString makeKickedLine(const std::string& name);
    // The panel's own word on the room's chat (that it could not sign in, say): the text
    // alone, in the names' gold.
    static ui::AttributedString makeNoticeLine(const std::string& text);
};

}  // namespace QVSite
