/*
 * Builds a site to run the app against out of fakes that share one platform. The constructor sets
 * the fakes' replies and registers the page and log-in routes, reading each page as it goes, so a
 * missing page stops construction. One random token ties the parts together: the log-in form hands
 * it out as the access_token cookie, and the passport fake, the upload fake and the profile route
 * are given the same value. Once the site is built, appArguments writes the certificate files and
 * returns the command line that leads the app to it.
 */
#include "support/DemoSite.h"

#include <openssl/rand.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "QVSite/Hosts.h"
#include "foundation/Url.h"
#include "net/NetworkSettings.h"

namespace testsupport {

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Two digits a byte, high half first: 0xA7 gives "a7", and 16 bytes give 32 characters.
std::string randomHex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("no random bytes");
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : raw) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The text is held in the handler and copied into each reply, so an edit to a page shows only in a
// DemoSite made later.
FakePlatform::Handler file(std::string body, std::string contentType) {
    return [body = std::move(body), contentType = std::move(contentType)](const CapturedRequest&, FakeReply& reply) {
        reply.body = body;
        reply.contentType = contentType;
    };
}

// Found from this source file's path at compile time, so the source tree must still be there at
// run time.
std::filesystem::path pagesFolder() { return std::filesystem::path(__FILE__).parent_path() / "demo-pages"; }

std::string siteUrl(const std::string& path) { return std::string("https://") + DemoSite::siteHost + path; }

// Only a page of the demo site is a place to return to after log-in.
std::string returnTarget(const std::string& to) {
    // An empty or unparsable address, another host and plain http all lead to the home page.
    auto url = foundation::Url::parse(to);
    if (url && url->scheme() == "https" && url->host() == DemoSite::siteHost) return to;
    return siteUrl("/");
}

bool writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

// platform_ is declared before the fakes in the class, so it exists when they take it, whatever
// order is written here.
DemoSite::DemoSite(const Options& options)
    : platform_({siteHost, FakeStoreLookup::host}),
      memberToken_(randomHex(16)),
      share_(platform_, "10001", "demo-request-token"),
      store_(platform_, "1.0.0") {
    site_.setGeneralApp(200, FakeSiteApi::generalAppReply("", siteUrl("/")));
    site_.setPublicInfo(200, FakeSiteApi::publicInfoReply("#1DADEA", "#FFFFFF", options.navType,
                                                          {{"首页", siteUrl("/"), "\uf015"},
                                                           {"论坛", siteUrl("/club"), "\uf086"},
                                                           {"直播", "quovanta://live:", "\uf03d"},
                                                           {"我的", siteUrl("/me"), "\uf007"},
                                                           {"关于我们", siteUrl("/about"), "\uf05a"}}));
    passport_.addMember(memberToken_, "20001");
    upload_.acceptToken(memberToken_);
    servePages();
    servePassport(options.password);
}

bool DemoSite::isNavType(const std::string& text) {
    // The length is checked first so that both indexes are valid: "t6" passes, "t7" and "t10" do
    // not.
    return text.size() == 2 && text[0] == 't' && text[1] >= '1' && text[1] <= '6';
}

void DemoSite::servePages() {
    const std::filesystem::path pages = pagesFolder();
    const std::string html = "text/html; charset=utf-8";
    for (auto [path, name] : {std::pair{"/", "index.html"}, std::pair{"/club", "club.html"},
                              std::pair{"/me", "me.html"}, std::pair{"/about", "about.html"}}) {
        platform_.route(siteHost, "GET", path, file(readFile(pages / name), html));
    }
    platform_.route(siteHost, "GET", "/static/site.js",
                    file(readFile(pages / "site.js"), "application/javascript; charset=utf-8"));
    platform_.route(siteHost, "GET", "/static/style.css", file(readFile(pages / "style.css"), "text/css"));

    // The side menu's profile of the signed-in member.
    std::string token = memberToken_;
    platform_.route(
        FakePlatform::mobileHost(), "GET", "/club/apiv1/me", [token](const CapturedRequest& request, FakeReply& reply) {
            auto cookie = request.cookies.find("access_token");
            // A missing cookie and a wrong one get the same 401.
            if (cookie == request.cookies.end() || cookie->second != token) {
                reply.status = 401;
                reply.body = R"({"msg":"请先登录"})";
                return;
            }
            reply.body = nlohmann::json{{"nick", "演示会员"}, {"mobile", ""}, {"avatar", {{"mid", ""}}}}.dump();
        });
}

void DemoSite::servePassport(const std::string& password) {
    const std::string passport = QVSite::Hosts::passportHost;
    platform_.route(passport, "GET", "/passport/login",
                    file(readFile(pagesFolder() / "login.html"), "text/html; charset=utf-8"));
    std::string token = memberToken_;
    platform_.route(
        passport, "POST", "/passport/login", [token, password](const CapturedRequest& request, FakeReply& reply) {
            std::string to = returnTarget(request.formField("to").value_or(""));
            // A form without a password counts as one with an empty password. A mismatch leads
            // back to the form with the return target kept, percent-encoded to travel as one query
            // value, so a later correct log-in still ends at the page first asked for.
            if (request.formField("password").value_or("") != password) {
                reply.status = 302;
                reply.headers.push_back(
                    {"Location", "/passport/login?to=" +
                                     foundation::percentEncode(to, foundation::CharacterSet::formValueAllowed)});
                return;
            }
            // The site and the passport share the platform's parent domain.
            reply.status = 302;
            // Max-Age is in seconds: 15552000 / 86400 is 180 days, so the cookie outlives a
            // browser session.
            reply.headers.push_back({"Set-Cookie", "access_token=" + token +
                                                       "; Domain=.quovanta.example; Path=/; Secure; "
                                                       "Max-Age=15552000"});
            reply.headers.push_back({"Location", to});
            reply.contentType = "text/html; charset=utf-8";
        });
}

std::vector<std::string> DemoSite::appArguments(const std::string& folder) const {
    std::vector<std::string> arguments;
    // Each entry becomes two arguments, the flag and then its value, as the settings stand at this
    // call.
    for (const auto& entry : net::NetworkSettings::shared().connectToEntries()) {
        arguments.push_back("--connect-to");
        arguments.push_back(entry);
    }
    const std::filesystem::path certificate = std::filesystem::path(folder) / "server.pem";
    // The folder must exist already, as opening a file creates no directories.
    if (!writeText(certificate, platform_.serverCertificatePem())) {
        throw std::runtime_error("cannot write " + certificate.string());
    }
    const std::filesystem::path authority = std::filesystem::path(folder) / "ca.pem";
    // Without the overwrite option, a second call with the same folder would throw here.
    std::filesystem::copy_file(platform_.authority().certificateFile(), authority,
                               std::filesystem::copy_options::overwrite_existing);
    arguments.insert(arguments.end(), {"--trust-ca", authority.string(), "--web-proxy", proxy_.uri(),
                                       "--web-certificate", certificate.string()});
    return arguments;
}

}  // namespace testsupport
