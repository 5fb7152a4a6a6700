#pragma once

#include <string>
#include <string_view>

namespace QVSite {

// Who may talk to the app through the page messages: the main frame of a page
// on the site's own host, the mobile site's host or the passport host, over
// http or https. Frames inside a page and every other origin are not heard.
class BridgeOrigin {
public:
    static bool accepts(bool isMainFrame, std::string_view frameUrl, std::string_view siteUrl);
};

}  // namespace QVSite
