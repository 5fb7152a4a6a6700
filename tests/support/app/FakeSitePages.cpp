/*
 * Gives the fake platform a few HTML pages on the web host and two redirects on the passport host
 * that lead back to it. Pages are read from the source tree when the routes are made, while
 * redirect targets are worked out for each request. The static URL builders follow the same hosts
 * and paths, so tests need not spell them out.
 */
#include "support/app/FakeSitePages.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "QVSite/App/Hosts.h"
#include "foundation/Url.h"

namespace testsupport {

namespace {

// The test pages are shared with the platform's web fixture, one folder up.
std::string readPage(const std::string& name) {
    // Binary mode keeps the page's bytes as they are on disk. A file that cannot be opened yields
    // an empty page.
    std::ifstream file(std::filesystem::path(QV_SOURCE_DIR) / "tests" / "support" / "pages" / name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

LoopbackPlatform::Handler html(const std::string& name) {
    // Read once and copied into the handler, so later edits to the file do not show in a running
    // test.
    std::string page = readPage(name);
    return [page](const CapturedRequest&, FakeReply& reply) {
        reply.body = page;
        reply.contentType = "text/html; charset=utf-8";
    };
}

LoopbackPlatform::Handler redirect(std::function<std::string(const CapturedRequest&)> location) {
    return [location](const CapturedRequest& request, FakeReply& reply) {
        reply.status = 302;
        reply.headers.push_back({"Location", location(request)});
        reply.contentType = "text/html; charset=utf-8";
    };
}

}  // namespace

FakeSitePages::FakeSitePages(LoopbackPlatform& platform) {
    const std::string web = QVSite::Hosts::webHost;
    const std::string passport = QVSite::Hosts::passportHost;
    platform.route(web, "GET", "/", html("site-page.html"));
    platform.route(web, "GET", "/page", html("site-page.html"));
    platform.route(web, "GET", "/club/forum/1", html("site-forum.html"));
    platform.route(web, "GET", "/share", html("site-share.html"));
    platform.route(passport, "GET", "/passport/return", redirect([web](const CapturedRequest& request) {
                       std::string to = request.queryItem("to").value_or("");
                       auto url = foundation::Url::parse(to);
                       // Only an https address on the web host is followed. A "to" that is
                       // missing, does not parse, uses http or names another host leads to the
                       // site's front page instead.
                       if (url && url->scheme() == "https" && url->host() == web) return to;
                       return siteUrl();
                   }));
    platform.route(passport, "GET", "/passport/logout",
                   redirect([](const CapturedRequest&) { return siteUrl() + "?bye=1"; }));
}

std::string FakeSitePages::siteUrl() { return std::string("https://") + QVSite::Hosts::webHost + "/"; }

std::string FakeSitePages::pageUrl(const std::string& query) {
    // The query comes without its question mark: "a=1" ends the address in "page?a=1", an empty
    // one in "page".
    return siteUrl() + "page" + (query.empty() ? "" : "?" + query);
}

std::string FakeSitePages::shareUrl() { return siteUrl() + "share"; }

std::string FakeSitePages::forumUrl(const std::string& query) {
    return siteUrl() + "club/forum/1" + (query.empty() ? "" : "?" + query);
}

std::string FakeSitePages::offsiteUrl(const std::string& name) {
    return std::string("https://") + QVSite::Hosts::statsHost + "/pages/" + name;
}

std::string FakeSitePages::passportUrl(const std::string& pathAndQuery) {
    // The host is added without a slash, so the argument must begin with one, as in
    // "/passport/logout".
    return std::string("https://") + QVSite::Hosts::passportHost + pathAndQuery;
}

}  // namespace testsupport
