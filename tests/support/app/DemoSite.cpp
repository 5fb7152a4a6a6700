/*
 * Assembles a whole demo service on loopback: site pages, log-in, live rooms and, where messaging
 * is configured, a chat server. The constructor gives each account a random token, and that token
 * ties the parts together: the log-in form sets it as a cookie, the member page turns it into a
 * nickname, and the upload and live APIs are told of it. Page files are read at construction, so a
 * missing one stops it there. Connection redirects go into the process-wide network settings, and
 * appArguments() passes them on to an app, with the proxy and certificates, as command-line
 * arguments.
 */
#include "support/app/DemoSite.h"

#include <openssl/rand.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "QVSite/App/AppDelegate.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Live/LiveMessageAttributes.h"
#include "cloud/MessagingClient.h"
#include "foundation/Url.h"
#include "net/NetworkSettings.h"
#include "support/app/DemoPictures.h"

namespace testsupport {

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    // RAND_bytes returns 1 on success; anything else stops the set-up, so no token is made from
    // the zeroed buffer.
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("no random bytes");
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : raw) {
        // The high half goes first: the byte 0x3F becomes 3f, so 16 bytes give 32 characters.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

LoopbackPlatform::Handler file(std::string body, std::string contentType) {
    // The handler owns the body and may serve it many times, so each reply gets a copy rather than
    // the moved text.
    return [body = std::move(body), contentType = std::move(contentType)](const CapturedRequest&, FakeReply& reply) {
        reply.body = body;
        reply.contentType = contentType;
    };
}

std::string siteUrl(const std::string& path) { return std::string("https://") + DemoSite::siteHost + path; }

// The phone of the demo member, which the platform lets broadcast.
constexpr const char* memberPhone = "13800138000";

// Only a page of the demo site is a place to return to after log-in.
std::string returnTarget(const std::string& to) {
    // A page of another host, a plain http address or text that does not parse is replaced by the
    // site's front page; this covers a form with no target too.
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

// The tokens are made before the serving steps, which look members up by them. serveLiveRooms()
// has to run before the last check, since it is what may set broadcast_.
DemoSite::DemoSite(const Options& options)
    : platform_({siteHost, FakeStoreLookup::host}),
      share_(platform_, siteId, "demo-request-token"),
      store_(platform_, "1.0.0") {
    site_.setGeneralApp(200, FakeSiteApi::generalAppReply("", siteUrl("/")));
    site_.setPublicInfo(200, FakeSiteApi::publicInfoReply("#1DADEA", "#FFFFFF", options.navType,
                                                          {{"首页", siteUrl("/"), "\uf015"},
                                                           {"论坛", siteUrl("/club"), "\uf086"},
                                                           {"直播", "quovanta://live:", "\uf03d"},
                                                           {"我的", siteUrl("/me"), "\uf007"},
                                                           {"关于我们", siteUrl("/about"), "\uf05a"}}));
    for (const auto& account : accounts) {
        // tokens_ runs parallel to accounts: the token at an index belongs to the account at the
        // same index, and the loops in the other methods count on it.
        tokens_.push_back(randomHex(16));
        passport_.addMember(tokens_.back(), account.memberId);
        upload_.acceptToken(tokens_.back());
    }
    servePages();
    serveMemberPage();
    servePassport(options.password);
    serveLiveRooms(options.broadcast);
    // A DemoBroadcast has already set the stream base to its own RTMP server, so a separate one is
    // started only without it.
    if (options.appBroadcasts && !broadcast_) {
        appRtmp_ = std::make_unique<RtmpServer>();
        if (!appRtmp_->isRunning()) throw std::runtime_error("the RTMP server did not start: " + appRtmp_->errorLog());
        live_.setStreamBase(appRtmp_->applicationUrl());
    }
}

DemoSite::~DemoSite() {
    // The chat server ends before the platform, which may still answer the apps until it does.
    live_.forgetChat();
    // The redirect was set only along with the chat server, and it is process-wide, so it would
    // outlast this object if left.
    if (chat_)
        net::NetworkSettings::shared().removeConnectTo(QVSite::Hosts::messagingHost,
                                                       QVSite::AppDelegate::messagingPort);
}

bool DemoSite::useBuildMessagingKeys() {
    const auto keys = QVSite::AppDelegate::configuredMessagingKeys();
    // Both keys must pass before either is applied; otherwise the messaging client keeps the
    // settings it has. startChat() reads that configuration, so keys applied after it has run
    // bring that site no chat.
    if (!QVSite::AppDelegate::isMessagingKey(keys.applicationId) ||
        !QVSite::AppDelegate::isMessagingKey(keys.clientKey)) {
        return false;
    }
    cloud::MessagingClient::setApplicationId(keys.applicationId, keys.clientKey);
    return true;
}

std::unique_ptr<ProsodyServer> DemoSite::startChat() {
    // Accounts exist only under the password the keys derive: without them the app has no chat to reach.
    if (!cloud::MessagingClient::isConfigured()) return nullptr;
    auto server = std::make_unique<ProsodyServer>(QVSite::Hosts::messagingHost, &platform_.authority());
    // The app keeps using the messaging host's name and port, while the connection itself goes to
    // whichever port the server got on loopback.
    net::NetworkSettings::shared().setConnectTo(QVSite::Hosts::messagingHost, QVSite::AppDelegate::messagingPort,
                                                "127.0.0.1", server->port());
    return server;
}

std::filesystem::path DemoSite::pagesFolder() {
    return std::filesystem::path(QV_SOURCE_DIR) / "tests" / "support" / "demo-pages";
}

bool DemoSite::isNavType(const std::string& text) {
    // The length is checked before the characters are read, and exactly t1 to t6 pass: t7, t10 and
    // an empty text do not.
    return text.size() == 2 && text[0] == 't' && text[1] >= '1' && text[1] <= '6';
}

void DemoSite::servePages() {
    const std::filesystem::path pages = pagesFolder();
    const std::string html = "text/html; charset=utf-8";
    for (auto [path, name] :
         {std::pair{"/", "index.html"}, std::pair{"/club", "club.html"}, std::pair{"/about", "about.html"}}) {
        platform_.route(siteHost, "GET", path, file(readFile(pages / name), html));
    }
    platform_.route(siteHost, "GET", "/static/site.js",
                    file(readFile(pages / "site.js"), "application/javascript; charset=utf-8"));
    platform_.route(siteHost, "GET", "/static/style.css", file(readFile(pages / "style.css"), "text/css"));
    // The pictures the pages hand to the app: the logo they share and show, and a QR code.
    platform_.route(siteHost, "GET", "/static/logo.png", file(DemoPictures::logo(), "image/png"));
    platform_.route(siteHost, "GET", "/static/qr.png", file(DemoPictures::qrCode(), "image/png"));
}

std::string DemoSite::tokenOf(const std::string& memberId) const {
    // Counts over tokens_ rather than accounts, so a call before the tokens are made finds nothing
    // instead of reading past the end.
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        if (accounts[i].memberId == memberId) return tokens_[i];
    }
    return "";
}

void DemoSite::serveMemberPage() {
    // The member page names whom the access token signs in; it is never cached, so that
    // it shows a log-in at once.
    std::map<std::string, std::string> nicks;
    for (std::size_t i = 0; i < tokens_.size(); ++i) nicks[tokens_[i]] = accounts[i].nick;
    platform_.route(siteHost, "GET", "/me",
                    [page = readFile(pagesFolder() / "me.html"), nicks](const CapturedRequest& request,
                                                                        FakeReply& reply) {
                        auto cookie = request.cookies.find("access_token");
                        // A missing cookie and an unknown token end the same way, as not logged
                        // in.
                        auto nick = cookie == request.cookies.end() ? nicks.end() : nicks.find(cookie->second);
                        const std::string who = nick == nicks.end() ? "未登录" : "已登录：" + nick->second;
                        reply.body = page;
                        // This must match the markup in me.html to the character; if it is not
                        // found, the page goes out unchanged.
                        const std::string blank = "<p id=\"who\">未登录</p>";
                        if (auto at = reply.body.find(blank); at != std::string::npos) {
                            reply.body.replace(at, blank.size(), "<p id=\"who\">" + who + "</p>");
                        }
                        reply.contentType = "text/html; charset=utf-8";
                        reply.headers.push_back({"Cache-Control", "no-store"});
                    });
}

void DemoSite::serveLiveRooms(bool broadcast) {
    // Drawn avatars, so that cards and headers have pictures to fetch.
    auto avatar = [this](const std::string& id, const std::string& nick, std::int64_t rgb) {
        // Registers the picture's route and returns its address in one step: member 20002 is
        // served at /static/avatars/20002.png on the site's host.
        const std::string path = "/static/avatars/" + id + ".png";
        platform_.route(siteHost, "GET", path, file(DemoPictures::avatar(nick, rgb), "image/png"));
        return siteUrl(path);
    };
    // The members' profiles, which the side menu and the live screens read (a signed-in
    // member's by its token): the demo member, with a phone the platform lets broadcast, and
    // two other members with a room each.
    const std::string demoMember = accounts[0].memberId;
    for (auto [id, nick, rgb] : {std::tuple{"20001", "演示会员", 0x1DADEA}, std::tuple{"20002", "小林", 0xFF8C00},
                                 std::tuple{"20003", "阿青", 0x009688}}) {
        const std::string picture = avatar(id, nick, rgb);
        // Only the demo member gets the phone, and with it the leave to broadcast that
        // allowPhone() gives below.
        live_.addMember({id, nick, id == demoMember ? memberPhone : "", picture, picture}, tokenOf(id));
    }
    live_.allowPhone(memberPhone);
    if (chat_) {
        for (const char* id : {"20001", "20002", "20003"}) {
            // The password follows from the id and the messaging keys, so an app with the same
            // keys arrives at the one set here.
            chat_->createAccount(id, cloud::MessagingClient::accountPassword(id));
        }
        // A room's comments are the chat texts its members sent, as the messaging service counts them.
        live_.countCommentsWith([chat = chat_.get()](const std::string& roomId) {
            // chat is a bare pointer, so this must not be called once chat_ is gone; the
            // destructor calls forgetChat() first.
            return chat->roomMessages(roomId, QVSite::Live_Message_Type_KEY,
                                      QVSite::LiveMessageAttributes::code(QVSite::LiveMessageCode::text));
        });
    }
    FakeLiveApi::Room ended;
    ended.siteId = siteId;
    ended.streamName = "demo_bake_1";
    ended.ownerId = "20002";
    ended.roomId = "demo_room_1";
    ended.status = 2;
    ended.createdAt = 1797000000;
    ended.duration = 3725;
    ended.sceneName = "周末烘焙课";
    ended.introduce = "从揉面到出炉，一步一步做一只吐司。";
    ended.memberCount = 5;
    live_.addRoom(ended);
    FakeLiveApi::Room live;
    live.siteId = siteId;
    live.streamName = "demo_run_1";
    live.ownerId = "20003";
    live.roomId = "demo_room_2";
    // This address stands only without a broadcast: DemoBroadcast replaces it with one on its own
    // server.
    live.pullUrl = "rtmp://live.quovanta.example/live/demo_run_1";
    live.status = 1;
    live.createdAt = 1797003600;
    live.sceneName = "城市夜跑";
    live.introduce = "沿着江边跑十公里。";
    // DemoBroadcast adds the room itself, with its own address filled in, so adding it here too
    // would add it twice.
    if (broadcast) {
        broadcast_ = std::make_unique<DemoBroadcast>(platform_, live_, live);
    } else {
        live_.addRoom(live);
    }
}

void DemoSite::servePassport(const std::string& password) {
    const std::string passport = QVSite::Hosts::passportHost;
    platform_.route(passport, "GET", "/passport/login",
                    file(readFile(pagesFolder() / "login.html"), "text/html; charset=utf-8"));
    // Each account's token; a form without an account signs the demo member in.
    std::map<std::string, std::string> tokens;
    for (std::size_t i = 0; i < tokens_.size(); ++i) tokens[accounts[i].name] = tokens_[i];
    tokens[""] = tokens_.front();
    platform_.route(
        passport, "POST", "/passport/login", [tokens, password](const CapturedRequest& request, FakeReply& reply) {
            std::string to = returnTarget(request.formField("to").value_or(""));
            auto token = tokens.find(request.formField("account").value_or(""));
            // An unknown account and a wrong password get the same answer: back to the form, with
            // the target kept for the next try.
            if (token == tokens.end() || request.formField("password").value_or("") != password) {
                reply.status = 302;
                // Encoding keeps an & inside the target from ending the to parameter early.
                reply.headers.push_back(
                    {"Location", "/passport/login?to=" +
                                     foundation::percentEncode(to, foundation::CharacterSet::formValueAllowed)});
                return;
            }
            // The site and the passport share the platform's parent domain.
            reply.status = 302;
            // The parent domain lets the site's host receive a cookie set by the passport's host,
            // and the member page reads it there. 15552000 seconds are 180 days.
            reply.headers.push_back({"Set-Cookie", "access_token=" + token->second +
                                                       "; Domain=.quovanta.example; Path=/; Secure; "
                                                       "Max-Age=15552000"});
            reply.headers.push_back({"Location", to});
            reply.contentType = "text/html; charset=utf-8";
        });
}

std::vector<std::string> DemoSite::appArguments(const std::string& folder) const {
    std::vector<std::string> arguments;
    // Each redirect becomes two arguments, a flag and its value; the chat server's is among them
    // when one was started.
    for (const auto& entry : net::NetworkSettings::shared().connectToEntries()) {
        arguments.push_back("--connect-to");
        arguments.push_back(entry);
    }
    const std::filesystem::path certificate = std::filesystem::path(folder) / "server.pem";
    if (!writeText(certificate, platform_.serverCertificatePem())) {
        throw std::runtime_error("cannot write " + certificate.string());
    }
    const std::filesystem::path authority = std::filesystem::path(folder) / "ca.pem";
    // Overwriting lets one folder serve run after run; without the option an existing file would
    // make the copy throw.
    std::filesystem::copy_file(platform_.authority().certificateFile(), authority,
                               std::filesystem::copy_options::overwrite_existing);
    arguments.insert(arguments.end(), {"--trust-ca", authority.string(), "--web-proxy", proxy_.uri(),
                                       "--web-certificate", certificate.string()});
    return arguments;
}

}  // namespace testsupport
