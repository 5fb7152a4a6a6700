#pragma once

#include <string>

#include "QVSite/Site/AppViewController.h"

namespace QVSite {

// Opens a link that the app itself shows (the banner's, the notice's) over a
// screen: in the in-app browser on systems 9 and later, else in the bar-less web
// screen that the presenter's router gives; presented, animated.
class LinkOpener {
public:
    // An empty link stands for the mobile-site root. A link that does not begin
    // with "http", or that is no web address, opens nothing.
    static void openAdLink(const std::string& link, AppViewController& presenter);
};

}  // namespace QVSite
