#include "QVSite/Site/NavigationPolicy.h"

#include <array>

namespace QVSite {

namespace {

constexpr std::array<std::string_view, 6> kTransferSchemes = {"tel", "sms", "mqq", "orpheus", "taobao", "tmall"};
// What a page's frames may hold besides web pages: srcdoc, blank, inline and generated documents.
constexpr std::array<std::string_view, 3> kFrameDocumentSchemes = {"about", "data", "blob"};
constexpr std::array<std::string_view, 3> kForumFragments = {"/clubv2/forums/", "/club/apiv1/forums/", "/club/forum/"};

// The scheme as written: letters, digits, "+", "-" and "." before the first ":",
// starting with a letter.
std::optional<std::string_view> schemeOf(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view scheme = url.substr(0, colon);
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(scheme[0])) return std::nullopt;
    for (char c : scheme) {
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return scheme;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[at]) return false;
    }
    return true;
}

bool hasSchemeAmong(std::string_view url, const auto& schemes) {
    auto scheme = schemeOf(url);
    if (!scheme) return false;
    for (auto candidate : schemes) {
        if (equalsIgnoringCase(*scheme, candidate)) return true;
    }
    return false;
}

}  // namespace

bool NavigationPolicy::isWebURL(std::string_view url) {
    return hasSchemeAmong(url, std::array<std::string_view, 2>{"http", "https"});
}

bool NavigationPolicy::allowTransferApp(std::string_view url) {
    auto scheme = schemeOf(url);
    if (!scheme) return false;
    for (auto candidate : kTransferSchemes) {
        if (*scheme == candidate) return true;
    }
    return false;
}

bool NavigationPolicy::isQVLive(std::string_view url) {
    if (url.starts_with(liveLinkPrefix)) return true;
    // The engine's URL parser drops an empty port, so the link "quovanta://live:"
    // arrives as "quovanta://live", with nothing or a path, query or fragment after it.
    constexpr std::string_view serialised = liveLinkPrefix.substr(0, liveLinkPrefix.size() - 1);
    if (!url.starts_with(serialised)) return false;
    auto rest = url.substr(serialised.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool NavigationPolicy::redirectCommunity(std::string_view url) {
    for (auto fragment : kForumFragments) {
        if (url.find(fragment) != std::string_view::npos) return true;
    }
    return false;
}

bool NavigationPolicy::redirectMain(std::string_view url, std::string_view siteUrl) {
    return url == siteUrl && !redirectCommunity(url);
}

NavigationPolicy::Rule NavigationPolicy::decide(const Facts& facts) {
    if (!facts.url) return Rule::allowWithoutUrl;
    const std::string& url = *facts.url;
    if (allowTransferApp(url) && facts.canOpenURL && facts.canOpenURL(url)) return Rule::openInOtherApp;
    if (isQVLive(url)) return Rule::openLiveEntry;
    if (!isWebURL(url)) {
        // A frame's own srcdoc, blank or generated document loads where it is; any other
        // address that is no web page fails quietly, as the engine could show nothing for it
        // and no screen could either.
        if (!facts.targetsMainFrame && hasSchemeAmong(url, kFrameDocumentSchemes)) return Rule::allowInPlace;
        return Rule::ignoreNonWeb;
    }
    if (!facts.isRootScreen && redirectMain(url, facts.siteUrl)) return Rule::goHome;
    if (!facts.isForumScreen && redirectCommunity(url)) return Rule::pushForum;
    if (facts.isRootScreen && facts.firstPageShown && facts.targetsMainFrame && facts.isSiteURL &&
        !facts.isSiteURL(url)) {
        return Rule::pushBarless;
    }
    return Rule::allowInPlace;
}

}  // namespace QVSite
