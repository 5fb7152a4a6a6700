#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace QVSite {

// The rules a web screen applies before each navigation of its web view: which
// links leave the app, which open the live rooms, which go home, to the forum or
// to a bar-less screen, and which load in place. Pure: the screen gathers the
// facts and carries out the outcome.
class NavigationPolicy {
public:
    // The outcome, in the order the rules are tried; the first that applies decides.
    enum class Rule {
        allowWithoutUrl,  // the request has no URL: allow
        openInOtherApp,   // the system opens it: cancel
        openLiveEntry,    // the live link: cancel, look up the member
        ignoreNonWeb,     // no web address, and nothing here opens it: cancel, nothing else
        goHome,           // back to the root screen: cancel
        pushForum,        // a forum screen for it: cancel
        pushBarless,      // a bar-less screen for it: cancel
        allowInPlace,     // load it here: allow
    };

    struct Facts {
        // The absolute text of the request's URL; none when the request has none.
        std::optional<std::string> url;
        bool isRootScreen = false;
        bool isForumScreen = false;
        bool targetsMainFrame = true;
        bool firstPageShown = false;
        std::string siteUrl;
        // Whether the system can open a URL of another app's scheme.
        std::function<bool(const std::string& url)> canOpenURL;
        // Whether a URL belongs to the site (asked only when the root-screen rule needs it).
        std::function<bool(const std::string& url)> isSiteURL;
    };

    static Rule decide(const Facts& facts);

    static bool isCancel(Rule rule) { return rule != Rule::allowWithoutUrl && rule != Rule::allowInPlace; }

    // The URL's scheme as written, compared exactly with "tel", "sms", "mqq", "orpheus",
    // "taobao" and "tmall"; false without a scheme.
    static bool allowTransferApp(std::string_view url);
    // Starts with "quovanta://live:", or is that link as the web engine hands it over
    // ("quovanta://live" alone or before a path, query or fragment).
    static bool isQVLive(std::string_view url);
    // The scheme is http or https (in any case, as the engine reads it).
    static bool isWebURL(std::string_view url);
    // Contains one of the forum-page fragments.
    static bool redirectCommunity(std::string_view url);
    // Equals the site URL exactly and is no forum page.
    static bool redirectMain(std::string_view url, std::string_view siteUrl);

    static constexpr std::string_view liveLinkPrefix = "quovanta://live:";
};

}  // namespace QVSite
