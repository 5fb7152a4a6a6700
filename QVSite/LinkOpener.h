#pragma once

#include <string>

#include "ui/ViewController.h"

namespace QVSite {

// Opens a link that the app itself shows (the banner's, the notice's) over a
// screen: in the in-app browser on systems 9 and later, else in a bar-less web
// screen; presented, animated.
class LinkOpener {
public:
    // An empty link stands for the mobile-site root. A link that does not begin
    // with "http", or that is no web address, opens nothing.
    static void openAdLink(const std::string& link, ui::ViewController& presenter);
};

}  // namespace QVSite
