#include "support/EjabberdServer.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/EjabberdApi.h"
#include "support/IoWait.h"
#include "support/ServerProcess.h"
#include "support/XmppAdminRequest.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto ioTimeout = std::chrono::duration<double>(ioTimeoutSeconds);
constexpr const char* adminAccount = "admin";

std::atomic<int> nodeCounter{0};

std::string randomHex(int bytes) {
    std::string text;
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < bytes; ++i) {
        unsigned char b = 0;
        if (RAND_bytes(&b, 1) != 1) throw std::runtime_error("ejabberd fixture: no randomness");
        text += hex[b >> 4];
        text += hex[b & 0x0F];
    }
    return text;
}

}  // namespace

EjabberdServer::EjabberdServer(std::string domain, const CertificateAuthority* issuer, Options options)
    : EjabberdServer(std::make_shared<ErlangPortMapper>(), std::move(domain), issuer, options) {}

EjabberdServer::EjabberdServer(std::shared_ptr<ErlangPortMapper> mapper, std::string domain,
                               const CertificateAuthority* issuer, Options options)
    : mapper_(std::move(mapper)),
      options_(options),
      issuer_(issuer ? issuer : &authority_),
      domain_(std::move(domain)),
      conferenceDomain_("conference." + domain_) {
    requireDomainName(domain_);
    folder_ = makeTemporaryFolder("qvsite-ejabberd");
    node_ = "qv" + std::to_string(::getpid()) + "n" + std::to_string(++nodeCounter) + "@localhost";
    try {
        start();
    } catch (...) {
        stop();
        throw;
    }
}

EjabberdServer::~EjabberdServer() { stop(); }

void EjabberdServer::stop() {
    if (pid_ > 0) {
        stopProcessGroup(pid_, std::chrono::seconds(10));
        pid_ = -1;
    }
    removeFolder(folder_);
}

cloud::MessagingServer EjabberdServer::messagingServer() const {
    return loopbackMessagingServer(domain_, conferenceDomain_, port_, *issuer_);
}

void EjabberdServer::start() {
    const std::filesystem::path folder(folder_);
    for (const char* sub : {"spool", "logs", "certs"}) std::filesystem::create_directories(folder / sub);
    const auto pemFile = (folder / "certs" / "server.pem").string();
    writePem(issuer_->issue({domain_, conferenceDomain_}, {"127.0.0.1"}), pemFile, pemFile);
    port_ = freeLoopbackPort();
    apiPort_ = freeLoopbackPort();
    std::ofstream(folder / "ejabberd.yml")
        << "loglevel: info\n"
        << "hosts:\n  - \"" << domain_ << "\"\n"
        << "certfiles:\n  - \"" << pemFile << "\"\n"
        << "listen:\n"
        << "  - port: " << port_ << "\n"
        << "    ip: \"127.0.0.1\"\n"
        << "    module: ejabberd_c2s\n"
        << "    starttls_required: true\n"
        << "    backlog: 128\n"
        << "  - port: " << apiPort_ << "\n"
        << "    ip: \"127.0.0.1\"\n"
        << "    module: ejabberd_http\n"
        << "    request_handlers:\n      /api: mod_http_api\n"
        << "auth_method: internal\n"
        // A node that joins a cluster would otherwise go on taking the admin password it had before.
        << "auth_use_cache: false\n"
        // Passwords are kept as SCRAM (SHA-256), so neither DIGEST-MD5 nor anything else needs them in clear.
        << (options_.passwordsInClear ? "auth_password_format: plain\n"
                                      : "auth_password_format: scram\nauth_scram_hash: sha256\n")
        << "disable_sasl_mechanisms:\n"
        << (options_.passwordsInClear ? "" : "  - \"digest-md5\"\n") << "  - \"x-oauth2\"\n"
        << "acl:\n  admin:\n    user:\n      - \"" << adminAccount << "@" << domain_ << "\"\n"
        << "access_rules:\n"
        << "  c2s:\n    allow: all\n"
        << "  muc_admin:\n    allow: admin\n"
        // The HTTP API takes commands from the admin account only; ejabberdctl keeps its own rule.
        << "api_permissions:\n"
        << "  \"console commands\":\n    from: ejabberd_ctl\n    who: all\n    what: \"*\"\n"
        << "  \"fixture admin\":\n    from: mod_http_api\n    who:\n      access:\n        allow:\n"
        << "          - acl: admin\n    what: \"*\"\n"
        << "modules:\n"
        << "  mod_admin_extra: {}\n"
        << "  mod_disco: {}\n"
        << "  mod_mam: {}\n"
        << "  mod_muc:\n"
        << "    access_create: muc_admin\n"
        << "    access_persistent: muc_admin\n"
        << "    access_admin: muc_admin\n"
        << "    default_room_options:\n"
        << "      persistent: true\n"
        << "      anonymous: false\n"
        << "      mam: true\n"
        << "  mod_muc_admin: {}\n"
        << "  mod_ping: {}\n";
    // ejabberdctl reads this after it has chosen whom to run as: the fixture's own user. The
    // Erlang schedulers do not spin while they wait for work: a boot hands work between threads
    // thousands of times, and beside other busy processes each spinning thread only delays the
    // one that has work (with eight busy processes on eight cores, the node took about 50 s to
    // start, and 12 s without spinning).
    std::ofstream(folder / "ejabberdctl.cfg")
        << "EXEC_CMD=as_current_user\n"
        << "ERL_OPTIONS=\"-env ERL_CRASH_DUMP_BYTES 0 +sbwt none +sbwtdcpu none +sbwtdio none "
        << ErlangPortMapper::loopbackOptions() << "\"\n";
    std::ofstream(folder / "inetrc") << "{lookup,[\"file\",\"native\"]}.\n{host,{127,0,0,1},[\"localhost\"]}.\n";
    launch();
    // The admin account the HTTP API answers to has to be made the other way.
    const std::string password = randomHex(16);
    control({"register", adminAccount, domain_, password});
    adminPassword_ = password;
}

namespace {

// A node whose listener opened but which never finished starting.
struct NotStarted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a file holds; empty when it cannot be read.
std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::string EjabberdServer::startupLog() const {
    return "\n--- ejabberd.out:\n" + lastLines(folder_ + "/ejabberd.out", 25) + "--- logs/error.log:\n" +
           lastLines(folder_ + "/logs/error.log", 25);
}

void EjabberdServer::launch() {
    try {
        spawnAndWait();
        return;
    } catch (const NotStarted& stuck) {
        // Beside many other test programs, a node once opened its listener and then did not say
        // it had started within the whole wait. What it wrote goes to the test's output, and
        // the same node starts afresh, on a full wait of its own.
        std::fprintf(stderr, "%s; starting it once more%s\n", stuck.what(), startupLog().c_str());
        crash();
    }
    try {
        spawnAndWait();
    } catch (const NotStarted& stuck) {
        throw std::runtime_error(stuck.what() + startupLog());
    }
}

void EjabberdServer::spawnAndWait() {
    const std::filesystem::path folder(folder_);
    const int log = ::open((folder / "ejabberd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> command{"ejabberdctl",
                                     "--config-dir",
                                     folder_,
                                     "--config",
                                     folder_ + "/ejabberd.yml",
                                     "--ctl-config",
                                     folder_ + "/ejabberdctl.cfg",
                                     "--spool",
                                     folder_ + "/spool",
                                     "--logs",
                                     folder_ + "/logs",
                                     "--node",
                                     node_,
                                     "foreground"};
    try {
        pid_ = spawnProcess(command, log, mapper_->environment());
    } catch (...) {
        ::close(log);
        throw;
    }
    ::close(log);
    waitUntilServing();
}

void EjabberdServer::crash() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

void EjabberdServer::shutDown() {
    if (pid_ <= 0) return;
    stopProcessGroup(pid_, std::chrono::seconds(10));
    pid_ = -1;
}

void EjabberdServer::restart() {
    crash();
    launch();
}

void EjabberdServer::waitUntilServing() {
    const auto deadline = Clock::now() + ioTimeout;
    while (!acceptsOnLoopback(port_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("ejabberd fixture: the server exited at start-up (is ejabberd installed?): " +
                                     readText(std::filesystem::path(folder_) / "ejabberd.out").substr(0, 2000));
        }
        if (Clock::now() > deadline) throw std::runtime_error("ejabberd fixture: the server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The listener opens before every service has started: on a busy machine the
    // account tables may not exist yet. The node says when it has started them all.
    while (!startedAllServices()) {
        if (Clock::now() > deadline) throw NotStarted("ejabberd fixture: the server did not finish starting");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool EjabberdServer::startedAllServices() {
    // Until the admin account exists, only ejabberdctl can ask.
    if (adminPassword_.empty()) {
        return runProcess({"ejabberdctl", "--config-dir", folder_, "--ctl-config", folder_ + "/ejabberdctl.cfg",
                           "--node", node_, "status"},
                          ioTimeout, mapper_->environment())
            .exitedZero;
    }
    try {
        api().call("status", nlohmann::json::object());
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

EjabberdApi EjabberdServer::api() const {
    return EjabberdApi(apiPort_, std::string(adminAccount) + "@" + domain_, adminPassword_);
}

std::string EjabberdServer::control(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{
        "ejabberdctl", "--config-dir", folder_, "--ctl-config", folder_ + "/ejabberdctl.cfg", "--node", node_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto result = runProcess(command, ioTimeout, mapper_->environment());
    if (!result.exitedZero) {
        throw std::runtime_error("ejabberd fixture: ejabberdctl " + arguments.front() + " failed: " + result.output);
    }
    return result.output;
}

void EjabberdServer::createAccount(const std::string& memberId, const std::string& password) {
    requirePlainName(memberId);
    // As with the other server's fixture, making an account that exists sets its password.
    try {
        api().call("register", {{"user", memberId}, {"host", domain_}, {"password", password}});
    } catch (const EjabberdApiError& error) {
        if (error.status() != 409) throw;
        changePassword(memberId, password);
    }
}

void EjabberdServer::changePassword(const std::string& memberId, const std::string& password) {
    requirePlainName(memberId);
    api().call("change_password", {{"user", memberId}, {"host", domain_}, {"newpass", password}});
}

void EjabberdServer::createRoom(const std::string& roomId) {
    requirePlainName(roomId);
    // A room that exists already is left as it is, as with the other server's fixture.
    try {
        api().call("create_room", {{"name", roomId}, {"service", conferenceDomain_}, {"host", domain_}});
    } catch (const EjabberdApiError&) {
        api().call("get_room_occupants", {{"name", roomId}, {"service", conferenceDomain_}});
    }
}

void EjabberdServer::kick(const std::string& roomId, const std::string& memberId) {
    requirePlainName(roomId);
    requirePlainName(memberId);
    // The room takes orders only from its occupants: the admin comes in first.
    const std::string room = roomId + "@" + conferenceDomain_;
    xmppAdminRequest(messagingServer(), adminAccount, adminPassword_,
                     {"<presence to='" + room + "/" + adminAccount +
                      "'><x xmlns='http://jabber.org/protocol/muc'><history maxstanzas='0'/></x></presence>"},
                     "<iq type='set' id='kick-" + memberId + "' to='" + roomId + "@" + conferenceDomain_ +
                         "'><query xmlns='http://jabber.org/protocol/muc#admin'><item nick='" + memberId +
                         "' role='none'/></query></iq>");
}

bool EjabberdServer::seats(const std::string& roomId, const std::string& memberId) {
    requirePlainName(roomId);
    requirePlainName(memberId);
    const auto occupants = api().call("get_room_occupants", {{"name", roomId}, {"service", conferenceDomain_}});
    return std::any_of(occupants.begin(), occupants.end(),
                       [&](const auto& occupant) { return occupant.at("nick") == memberId; });
}

void EjabberdServer::destroyRoom(const std::string& roomId) {
    requirePlainName(roomId);
    api().call("destroy_room", {{"name", roomId}, {"service", conferenceDomain_}});
}

void EjabberdServer::dropConnections(const std::string& memberId) {
    requirePlainName(memberId);
    api().call("kick_user", {{"user", memberId}, {"host", domain_}});
}

void EjabberdServer::injectIntoRoom(const std::string& roomId, const std::string& nick, const std::string& messageXml) {
    requirePlainName(roomId);
    requirePlainName(nick);
    // A room's messages are of type groupchat; the node sets the addresses.
    if (messageXml.rfind("<message", 0) != 0 || messageXml.size() < 9 ||
        (messageXml[8] != '>' && messageXml[8] != ' ')) {
        throw std::invalid_argument("ejabberd fixture: not a message stanza");
    }
    const std::string stanza = "<message type='groupchat'" + messageXml.substr(8);
    // Each occupant gets the stanza from the room under `nick`, routed inside the node.
    const std::string from = roomId + "@" + conferenceDomain_ + "/" + nick;
    const auto occupants = api().call("get_room_occupants", {{"name", roomId}, {"service", conferenceDomain_}});
    for (const auto& occupant : occupants) {
        api().call("send_stanza", {{"from", from}, {"to", occupant.at("jid")}, {"stanza", stanza}});
    }
}

int EjabberdServer::refusedSignIns() {
    return countLinesContaining(folder_ + "/logs/ejabberd.log", {"Failed c2s", " authentication for "});
}

std::string EjabberdServer::recentLog(std::size_t lines) const {
    return lastLines(folder_ + "/logs/ejabberd.log", lines);
}

int EjabberdServer::acceptedSignIns(const std::string& memberId) {
    requirePlainName(memberId);
    return countLinesContaining(folder_ + "/logs/ejabberd.log",
                                {"Accepted c2s", " authentication for " + memberId + "@" + domain_ + " "});
}

int EjabberdServer::acceptedSignIns(const std::string& memberId, const std::string& mechanism) {
    requirePlainName(memberId);
    return countLinesContaining(folder_ + "/logs/ejabberd.log", {"Accepted c2s " + mechanism + " authentication for " +
                                                                 memberId + "@" + domain_ + " "});
}

void EjabberdServer::joinCluster(const EjabberdServer& other) {
    control({"join_cluster", other.nodeName()});
    // The cluster's accounts replace this node's own, the admin's among them.
    adminPassword_ = other.adminPassword_;
    // The node restarts its services inside the cluster.
    waitUntilServing();
}

}  // namespace testsupport
