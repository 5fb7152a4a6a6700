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

#include "support/ChildSignals.h"
#include "support/IoWait.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto startTimeout = std::chrono::duration<double>(ioTimeoutSeconds);
constexpr auto controlTimeout = std::chrono::duration<double>(ioTimeoutSeconds);

void requirePlainName(const std::string& name) {
    if (name.empty() || name.size() > 64) throw std::invalid_argument("prosody fixture: bad name");
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) {
            throw std::invalid_argument("prosody fixture: bad name " + name);
        }
    }
}

int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("prosody fixture: no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// Starts a program with its output to a file descriptor; no shell involved.
pid_t spawn(const std::vector<std::string>& arguments, int outputFd) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outputFd, STDOUT_FILENO);
        ::dup2(outputFd, STDERR_FILENO);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
        ::setpgid(0, 0);
        resetSignalsForExec();
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) throw std::runtime_error("prosody fixture: cannot start " + arguments.front());
    return pid;
}

// Letters, digits, '-' and '.': a domain that goes into the configuration and the console as it is.
void requireDomain(const std::string& domain) {
    if (domain.empty() || domain.size() > 253) throw std::invalid_argument("prosody fixture: bad domain");
    for (char c : domain) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) {
            throw std::invalid_argument("prosody fixture: bad domain " + domain);
        }
    }
}

// A Lua long string that holds text as it is.
std::string luaLiteral(const std::string& text) {
    if (text.find("]==]") != std::string::npos) throw std::invalid_argument("prosody fixture: unquotable text");
    return "[==[" + text + "]==]";
}

}  // namespace

ProsodyServer::ProsodyServer(std::string domain, const CertificateAuthority* issuer)
    : issuer_(issuer ? issuer : &authority_), domain_(std::move(domain)), conferenceDomain_("conference." + domain_) {
    requireDomain(domain_);
    std::string pattern = (std::filesystem::temp_directory_path() / "qvsite-prosody-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("prosody fixture: cannot create a folder");
    folder_ = pattern;
    try {
        start();
    } catch (...) {
        stop();
        throw;
    }
}

ProsodyServer::~ProsodyServer() { stop(); }

void ProsodyServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
    }
}

cloud::MessagingServer ProsodyServer::messagingServer() const {
    cloud::MessagingServer server;
    server.domain = domain_;
    server.conferenceDomain = conferenceDomain_;
    server.address = "127.0.0.1";
    server.port = port_;
    server.caFile = issuer_->certificateFile();
    return server;
}

void ProsodyServer::start() {
    const std::filesystem::path folder(folder_);
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_directories(folder / "certs");
    ServerIdentity identity = issuer_->issue({domain_, conferenceDomain_}, {"127.0.0.1"});
    const auto certificateFile = (folder / "certs" / (domain_ + ".crt")).string();
    const auto keyFile = (folder / "certs" / (domain_ + ".key")).string();
    {
        FILE* file = std::fopen(certificateFile.c_str(), "w");
        PEM_write_X509(file, identity.certificate.get());
        std::fclose(file);
        file = std::fopen(keyFile.c_str(), "w");
        PEM_write_PrivateKey(file, identity.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(file);
        ::chmod(keyFile.c_str(), 0600);
    }
    port_ = freeLoopbackPort();
    configFile_ = (folder / "prosody.cfg.lua").string();
    std::ofstream config(configFile_);
    config << "run_as_root = true\n"
           << "pidfile = \"" << folder_ << "/prosody.pid\"\n"
           << "data_path = \"" << folder_ << "/data\"\n"
           << "certificates = \"" << folder_ << "/certs\"\n"
           << "log = { { levels = { min = \"info\" }, to = \"file\", filename = \"" << folder_ << "/prosody.log\" } }\n"
           << "interfaces = { \"127.0.0.1\" }\n"
           << "c2s_ports = { " << port_ << " }\n"
           << "c2s_direct_tls_ports = {}\n"
           << "s2s_ports = {}\n"
           << "modules_enabled = { \"saslauth\", \"tls\", \"disco\", \"ping\", \"admin_shell\" }\n"
           << "modules_disabled = { \"s2s\", \"offline\" }\n"
           << "c2s_require_encryption = true\n"
           << "authentication = \"internal_hashed\"\n"
           << "storage = \"internal\"\n"
           << "conflict_resolve = \"kick_old\"\n"
           << "VirtualHost \"" << domain_ << "\"\n"
           << "  ssl = { certificate = \"" << certificateFile << "\", key = \"" << keyFile << "\" }\n"
           << "Component \"" << conferenceDomain_ << "\" \"muc\"\n"
           << "  modules_enabled = { \"muc_mam\" }\n"
           << "  restrict_room_creation = \"admin\"\n"
           << "  muc_room_locking = false\n"
           << "  muc_room_default_persistent = true\n"
           << "  muc_room_default_public_jids = true\n"
           << "  muc_log_by_default = true\n"
           << "  muc_log_all_rooms = true\n";
    config.close();
    launch();
}

void ProsodyServer::launch() {
    const std::filesystem::path folder(folder_);
    const int log = ::open((folder / "prosody.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    pid_ = spawn({"prosody", "--config", configFile_, "-F"}, log);
    ::close(log);
    const auto deadline = Clock::now() + startTimeout;
    while (!accepts(port_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("prosody fixture: the server exited at start-up");
        }
        if (Clock::now() > deadline) throw std::runtime_error("prosody fixture: the server did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string ProsodyServer::control(const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("prosody fixture: no pipe");
    std::vector<std::string> command{"prosodyctl", "--config", configFile_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t pid = spawn(command, fds[1]);
    ::close(fds[1]);
    std::string output;
    const auto deadline = Clock::now() + controlTimeout;
    char buffer[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready > 0) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            output.append(buffer, static_cast<size_t>(n));
        }
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("prosody fixture: prosodyctl " + arguments.front() + " failed: " + output);
    }
    return output;
}

void ProsodyServer::shell(const std::string& command) { control({"shell", command}); }

void ProsodyServer::crash() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

void ProsodyServer::restart() {
    crash();
    launch();
}

void ProsodyServer::createAccount(const std::string& memberId, const std::string& password) {
    requirePlainName(memberId);
    control({"register", memberId, domain_, password});
}

void ProsodyServer::createRoom(const std::string& roomId) {
    requirePlainName(roomId);
    shell("muc:create('" + roomId + "@" + conferenceDomain_ + "')");
}

namespace {

std::string roomExpression(const std::string& conferenceDomain, const std::string& roomId) {
    return "prosody.hosts['" + conferenceDomain + "'].modules.muc.get_room_from_jid('" + roomId + "@" +
           conferenceDomain + "')";
}

}  // namespace

void ProsodyServer::kick(const std::string& roomId, const std::string& memberId) {
    requirePlainName(roomId);
    requirePlainName(memberId);
    shell("> local room = " + roomExpression(conferenceDomain_, roomId) + "; return assert(room:set_role(true, '" +
          roomId + "@" + conferenceDomain_ + "/" + memberId + "', 'none', 'removed'))");
}

void ProsodyServer::dropConnections(const std::string& memberId) {
    requirePlainName(memberId);
    shell("c2s:close('" + memberId + "@" + domain_ + "')");
}

void ProsodyServer::injectIntoRoom(const std::string& roomId, const std::string& nick, const std::string& messageXml) {
    requirePlainName(roomId);
    requirePlainName(nick);
    // The stanza goes through a file: the console takes one modest line.
    const std::string file = folder_ + "/inject-" + std::to_string(++injections_) + ".xml";
    std::ofstream(file, std::ios::binary) << messageXml;
    shell("> local room = " + roomExpression(conferenceDomain_, roomId) + "; local f = assert(io.open(" +
          luaLiteral(file) +
          ")); local stanza = assert(require'util.xml'.parse(f:read('a'))); f:close(); stanza.attr.from = '" + roomId +
          "@" + conferenceDomain_ + "/" + nick +
          "'; stanza.attr.type = 'groupchat'; room:broadcast_message(stanza); return true");
    std::filesystem::remove(file);
}

}  // namespace testsupport
