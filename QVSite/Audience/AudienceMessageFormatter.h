#pragma once

#include <cstdint>
#include <string>

#include "ui/text/AttributedString.h"

namespace QVSite {

// Builds the lines of the visitors' chat list. Names and texts go in as they
// are: nothing is trimmed, escaped or shortened here (received texts arrive
// already cut to length by the attribute codec).
class AudienceMessageFormatter {
public:
    AudienceMessageFormatter() = delete;

    // "name: text", the name grey and the text near black.
    static ui::AttributedString normalLine(const std::string& name, const std::string& text);
    // "name: 我点了赞 " followed by the like's picture.
    static ui::AttributedString praiseLine(const std::string& name, const std::string& imageName);
    // The text in one colour (0xRRGGBB).
    static ui::AttributedString textLine(const std::string& text, std::int64_t colour);
    static ui::AttributedString ownLine(const std::string& text);
    static ui::AttributedString systemLine(const std::string& text);
    // prefix, name and suffix joined, in the notices' blue.
    static ui::AttributedString noticeLine(const std::string& name, const std::string& prefix,
                                           const std::string& suffix);
    static ui::AttributedString welcomeLine(const std::string& name);
    static ui::AttributedString kickedLine(const std::string& name);
};

}  // namespace QVSite
