/*
 * Runs a real Prosody server on loopback in a temporary folder and steers it for messaging tests.
 * start() writes plugins, certificate and configuration and then calls launch(), which starts the
 * process and waits for its port. Accounts and rooms are changed through prosodyctl, mostly by Lua
 * lines sent to its shell, while the counting methods search the server's log for lines that the
 * two plugins write. The folder, configuration and port last as long as the object, so restart()
 * only launches again.
 */
#include "support/ProsodyServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "cloud/MessagingStanza.h"
#include "support/IoWait.h"
#include "support/ServerProcess.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto startTimeout = std::chrono::duration<double>(ioTimeoutSeconds);
constexpr auto controlTimeout = std::chrono::duration<double>(ioTimeoutSeconds);

// A Lua long string that holds text as it is.
std::string luaLiteral(const std::string& text) {
    // Text with this sequence would end the literal early and have its rest read as Lua, so it is
    // refused. Shorter brackets do no harm: a]]b becomes [==[a]]b]==].
    if (text.find("]==]") != std::string::npos) throw std::invalid_argument("prosody fixture: unquotable text");
    return "[==[" + text + "]==]";
}

}  // namespace

// Without an issuer the fixture's own authority signs the certificate. A given issuer is kept as a
// pointer and must outlive this object, since messagingServer() reads it later.
ProsodyServer::ProsodyServer(std::string domain, const CertificateAuthority* issuer)
    : issuer_(issuer ? issuer : &authority_), domain_(std::move(domain)), conferenceDomain_("conference." + domain_) {
    // The domain goes into file names, the configuration and console commands, so it is checked
    // before the first of them is made.
    requireDomainName(domain_);
    folder_ = makeTemporaryFolder("qvsite-prosody");
    try {
        start();
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the process and the folder
        // have to be cleaned up here.
        stop();
        throw;
    }
}

ProsodyServer::~ProsodyServer() { stop(); }

void ProsodyServer::stop() {
    if (pid_ > 0) {
        stopProcessGroup(pid_, std::chrono::seconds(5));
        // With -1 a second call skips the process and cannot signal an unrelated one that was
        // given the same number.
        pid_ = -1;
    }
    // The folder goes after the process, which keeps its log and data there.
    removeFolder(folder_);
}

cloud::MessagingServer ProsodyServer::messagingServer() const {
    return loopbackMessagingServer(domain_, conferenceDomain_, port_, *issuer_);
}

void ProsodyServer::start() {
    const std::filesystem::path folder(folder_);
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_directories(folder / "certs");
    // Prosody finds a module by its file name: mod_qv_signins.lua is turned on below as
    // qv_signins. The strings these plugins log are what the counting methods search for, so the
    // two must change together.
    std::filesystem::create_directories(folder / "plugins");
    // Sign-ins and the ends of sessions are logged so that a test can count a client's log-ins and sign-outs.
    std::ofstream(folder / "plugins" / "mod_qv_signins.lua")
        << "module:hook('authentication-failure', function() module:log('info', 'sign-in refused') end)\n"
        << "module:hook('authentication-success', function(event)\n"
        << "  module:log('info', 'sign-in accepted for %s@%s', tostring(event.session.username), "
           "tostring(event.session.host))\n"
        << "end)\n"
        << "module:hook('resource-unbind', function(event)\n"
        << "  module:log('info', 'session ended for %s@%s', tostring(event.session.username), "
           "tostring(event.session.host))\n"
        << "end)\n";
    // Each typed attribute of the messages a room passes on is logged, so that a test or the demo
    // platform can count a room's messages of a kind. Names and texts are quoted as Lua quotes them.
    std::ofstream(folder / "plugins" / "mod_qv_room_messages.lua")
        << "module:hook('muc-broadcast-message', function(event)\n"
        << "  local typed = event.stanza:get_child('typed', " << luaLiteral(cloud::MessagingStanza::typedNamespace)
        << ")\n"
        << "  if not typed then return end\n"
        << "  for attribute in typed:childtags('attribute') do\n"
        << "    module:log('info', 'room %s passed on a message with %s=%s', string.format('%q', event.room.jid),\n"
        << "      string.format('%q', tostring(attribute.attr.name)), string.format('%q', attribute:get_text()))\n"
        << "  end\n"
        << "end)\n";
    // One certificate covers the chat domain, the conference domain and the loopback address.
    ServerIdentity identity = issuer_->issue({domain_, conferenceDomain_}, {"127.0.0.1"});
    const auto certificateFile = (folder / "certs" / (domain_ + ".crt")).string();
    const auto keyFile = (folder / "certs" / (domain_ + ".key")).string();
    writePem(identity, certificateFile, keyFile);
    // The port is chosen once, before the configuration that names it. It stays the same over a
    // restart, so a client with the earlier settings can reconnect.
    port_ = freeLoopbackPort();
    configFile_ = (folder / "prosody.cfg.lua").string();
    std::ofstream config(configFile_);
    config << "run_as_root = true\n"
           << "pidfile = \"" << folder_ << "/prosody.pid\"\n"
           << "data_path = \"" << folder_ << "/data\"\n"
           << "certificates = \"" << folder_ << "/certs\"\n"
           << "plugin_paths = { \"" << folder_ << "/plugins\" }\n"
           << "log = { { levels = { min = \"info\" }, to = \"file\", filename = \"" << folder_ << "/prosody.log\" } }\n"
           << "interfaces = { \"127.0.0.1\" }\n"
           << "c2s_ports = { " << port_ << " }\n"
           << "c2s_direct_tls_ports = {}\n"
           << "s2s_ports = {}\n"
           << "modules_enabled = { \"saslauth\", \"tls\", \"disco\", \"ping\", \"admin_shell\", \"qv_signins\" }\n"
           << "modules_disabled = { \"s2s\", \"offline\" }\n"
           << "c2s_require_encryption = true\n"
           << "authentication = \"internal_hashed\"\n"
           << "storage = \"internal\"\n"
           << "conflict_resolve = \"kick_old\"\n"
           << "VirtualHost \"" << domain_ << "\"\n"
           << "  ssl = { certificate = \"" << certificateFile << "\", key = \"" << keyFile << "\" }\n"
           << "Component \"" << conferenceDomain_ << "\" \"muc\"\n"
           << "  modules_enabled = { \"muc_mam\", \"qv_room_messages\" }\n"
           << "  restrict_room_creation = \"admin\"\n"
           << "  muc_room_locking = false\n"
           << "  muc_room_default_persistent = true\n"
           << "  muc_room_default_public_jids = true\n"
           << "  muc_log_by_default = true\n"
           << "  muc_log_all_rooms = true\n"
           // An ended room may be made again under its name at once.
           << "  muc_tombstones = false\n";
    // Closing writes out what is still buffered, so the server does not read a cut-off file.
    config.close();
    launch();
}

void ProsodyServer::launch() {
    const std::filesystem::path folder(folder_);
    // Opened for appending, so that the output from before a restart is kept.
    const int log = ::open((folder / "prosody.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // With -F the server stays in the foreground. pid_ is then the server itself, which waitpid()
    // and kill() below rely on.
    pid_ = spawnProcess({"prosody", "--config", configFile_, "-F"}, log);
    ::close(log);
    const auto deadline = Clock::now() + startTimeout;
    // An open port is the sign that the server is ready. It is tried about every 20 ms until the
    // deadline.
    while (!acceptsOnLoopback(port_)) {
        int status = 0;
        // This also notices a server that ended at once, for example over a bad configuration,
        // without waiting for the whole time-out. The call has reaped the process, so pid_ must
        // not be used again.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("prosody fixture: the server exited at start-up");
        }
        // pid_ stays set here, so stop() still ends the process, called from the constructor's
        // catch block or from the destructor.
        if (Clock::now() > deadline) throw std::runtime_error("prosody fixture: the server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// arguments must not be empty, as the error text names the first one. Failure is judged by the
// exit status alone, and the output is returned for callers such as seats() that have to read it.
std::string ProsodyServer::control(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"prosodyctl", "--config", configFile_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    auto result = runProcess(command, controlTimeout);
    if (!result.exitedZero) {
        throw std::runtime_error("prosody fixture: prosodyctl " + arguments.front() + " failed: " + result.output);
    }
    return result.output;
}

// The plugin's line for a refusal names no member, so this counts the refusals of the whole
// server.
int ProsodyServer::refusedSignIns() { return countLinesContaining(folder_ + "/prosody.log", {"sign-in refused"}); }

std::string ProsodyServer::recentLog(std::size_t lines) const { return lastLines(folder_ + "/prosody.log", lines); }

int ProsodyServer::acceptedSignIns(const std::string& memberId) {
    requirePlainName(memberId);
    // The "@" after the name keeps members apart: a search for "m1@" does not count the sign-ins
    // of "m12".
    return countLinesContaining(folder_ + "/prosody.log", {"sign-in accepted for " + memberId + "@" + domain_});
}

int ProsodyServer::endedSessions(const std::string& memberId) {
    requirePlainName(memberId);
    return countLinesContaining(folder_ + "/prosody.log", {"session ended for " + memberId + "@" + domain_});
}

void ProsodyServer::shell(const std::string& command) { control({"shell", command}); }

int ProsodyServer::roomMessages(const std::string& roomId, const std::string& attribute, const std::string& value) {
    requirePlainName(roomId);
    requirePlainName(attribute);
    requirePlainName(value);
    return countLinesContaining(folder_ + "/prosody.log",
                                {"room \"" + roomId + "@" + conferenceDomain_ + "\" passed on a message with \"" +
                                 attribute + "\"=\"" + value + "\""});
}

void ProsodyServer::crash() {
    // Without a running process there is nothing to do. Passing -1 on to kill() would signal every
    // process this one may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // SIGKILL lets the server say no goodbye to its clients. Waiting for its end matters for
    // restart(), where the old process must have given up the port before the new one binds it.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

void ProsodyServer::restart() {
    crash();
    // launch() reuses the folder, so the accounts and rooms stored there are known to the new
    // process.
    launch();
}

void ProsodyServer::createAccount(const std::string& memberId, const std::string& password) {
    requirePlainName(memberId);
    control({"register", memberId, domain_, password});
}

void ProsodyServer::changePassword(const std::string& memberId, const std::string& password) {
    requirePlainName(memberId);
    // The password may hold quotes or backslashes, which the long string passes on without
    // escaping.
    shell("user:password(" + luaLiteral(memberId + "@" + domain_) + ", " + luaLiteral(password) + ")");
}

void ProsodyServer::createRoom(const std::string& roomId) {
    requirePlainName(roomId);
    // The room's name goes into a quoted Lua string as it is, which is why it is checked first.
    shell("muc:create('" + roomId + "@" + conferenceDomain_ + "')");
}

namespace {

// Gives the Lua expression for a room object inside the server. It is nil for a room that does not
// exist, so the commands built on it need an existing room.
std::string roomExpression(const std::string& conferenceDomain, const std::string& roomId) {
    return "prosody.hosts['" + conferenceDomain + "'].modules.muc.get_room_from_jid('" + roomId + "@" +
           conferenceDomain + "')";
}

}  // namespace

void ProsodyServer::kick(const std::string& roomId, const std::string& memberId) {
    requirePlainName(roomId);
    requirePlainName(memberId);
    // The leading ">" makes the console run the line as Lua instead of as one of its commands.
    // Passing true as the actor skips the permission check, and the role 'none' takes the occupant
    // out of the room. The member is found by nickname, so it must have entered under its own id.
    shell("> local room = " + roomExpression(conferenceDomain_, roomId) + "; return assert(room:set_role(true, '" +
          roomId + "@" + conferenceDomain_ + "/" + memberId + "', 'none', 'removed'))");
}

bool ProsodyServer::seats(const std::string& roomId, const std::string& memberId) {
    requirePlainName(roomId);
    requirePlainName(memberId);
    // The answer's words appear nowhere in the command as they are, which the console may echo.
    const std::string output =
        control({"shell", "> local room = " + roomExpression(conferenceDomain_, roomId) +
                              "; return (room:get_occupant_by_nick('" + roomId + "@" + conferenceDomain_ + "/" +
                              memberId + "') and 'seated' or 'not') .. ' in the room'"});
    if (output.find("seated in the room") != std::string::npos) return true;
    if (output.find("not in the room") != std::string::npos) return false;
    // Output with neither answer is an error. Returning false would make a failed command look
    // like an empty seat.
    throw std::runtime_error("prosody fixture: no word on the room's occupants: " + output);
}

void ProsodyServer::destroyRoom(const std::string& roomId) {
    requirePlainName(roomId);
    shell("> local room = " + roomExpression(conferenceDomain_, roomId) + "; return assert(room:destroy())");
}

void ProsodyServer::dropConnections(const std::string& memberId) {
    requirePlainName(memberId);
    // The address has no resource, so the connections of all the member's devices are closed. The
    // account stays, and a client may sign in again.
    shell("c2s:close('" + memberId + "@" + domain_ + "')");
}

void ProsodyServer::injectIntoRoom(const std::string& roomId, const std::string& nick, const std::string& messageXml) {
    requirePlainName(roomId);
    requirePlainName(nick);
    // The stanza goes through a file: the console takes one modest line.
    const std::string file = folder_ + "/inject-" + std::to_string(++injections_) + ".xml";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server opens it.
    std::ofstream(file, std::ios::binary) << messageXml;
    // The sender and the type are overwritten, so messageXml need not carry them and the message
    // appears to come from nick, who need not be in the room. The text must parse as one XML
    // element, or the assert stops the command before the broadcast.
    shell("> local room = " + roomExpression(conferenceDomain_, roomId) + "; local f = assert(io.open(" +
          luaLiteral(file) +
          ")); local stanza = assert(require'util.xml'.parse(f:read('a'))); f:close(); stanza.attr.from = '" + roomId +
          "@" + conferenceDomain_ + "/" + nick +
          "'; stanza.attr.type = 'groupchat'; room:broadcast_message(stanza); return true");
    // Removed only after the command has returned, when the server has read it. If the command
    // throws, the file stays until stop() removes the folder, and the counter gives the next one a
    // new name.
    std::filesystem::remove(file);
}

}  // namespace testsupport
