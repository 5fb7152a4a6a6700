#pragma once

#include <memory>
#include <string>

#include "QVSite/Live/LiveMessageType.h"
#include "ui/text/AttributedString.h"
#include "ui/graphics/Geometry.h"

namespace QVSite {

// One line of the visitors' chat list, sized once when made for the width of
// the screen it shows on: the text wraps at that width less 133 points, and the
// bubble behind it is 35 points wider and 26 points higher than the text.
// Not changed after it is made.
class LiveMessage {
public:
    ui::AttributedString text;
    std::string avatarUrl;  // may be empty
    LiveMessageType type;
    ui::Size backImageSize;
    ui::Rect labelFrame;

    LiveMessage(ui::AttributedString text, std::string avatarUrl, LiveMessageType type, double screenWidth);

    static std::shared_ptr<LiveMessage> create(ui::AttributedString text, std::string avatarUrl, LiveMessageType type,
                                               double screenWidth) {
        return std::make_shared<LiveMessage>(std::move(text), std::move(avatarUrl), type, screenWidth);
    }

    // The widest a line's text may be on a screen of this width.
    static double maximumTextWidth(double screenWidth) { return screenWidth - 10 - 40 - 59 - 24; }
};

}  // namespace QVSite
