#include "support/FixtureServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "support/IoWait.h"

namespace testsupport {

namespace {

constexpr int kBacklog = 128;

int exDataIndex() {
    static int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Counts each connection's first completed handshake (TLS 1.3 reports
// "handshake done" again after post-handshake messages).
void countHandshake(const SSL* ssl, int where, int) {
    if (!(where & SSL_CB_HANDSHAKE_DONE)) return;
    auto* counters = static_cast<FixtureServer::Counters*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    auto* mutableSsl = const_cast<SSL*>(ssl);
    if (!counters || SSL_get_ex_data(mutableSsl, exDataIndex())) return;
    SSL_set_ex_data(mutableSsl, exDataIndex(), counters);
    counters->tlsHandshakes++;
    if (SSL_session_reused(mutableSsl)) counters->sessionsResumed++;
}

// The local and peer ports of an IPv4 socket, or false.
bool socketPorts(int fd, int& localPort, int& peerPort) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) return false;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) return false;
    if (local.ss_family != AF_INET || peer.ss_family != AF_INET) return false;
    localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    peerPort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    return true;
}

// Every socket of this process, by descriptor number.
template <typename Visit>
void forEachSocket(Visit visit) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::atoi(entry.path().filename().c_str());
        int localPort = 0, peerPort = 0;
        if (socketPorts(fd, localPort, peerPort) && visit(fd, localPort, peerPort)) return;
    }
}

}  // namespace

FixtureServer::FixtureServer(Handler handler) : FixtureServer(std::move(handler), Options()) {}

FixtureServer::FixtureServer(Handler handler, Options options)
    : server_(std::make_unique<httplib::Server>()), options_(options) {
    start(std::move(handler));
}

FixtureServer::FixtureServer(const ServerIdentity& identity, Handler handler)
    : FixtureServer(identity, std::move(handler), Options()) {}

FixtureServer::FixtureServer(const ServerIdentity& identity, Handler handler, Options options)
    : server_(std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get())),
      options_(options),
      tls_(true) {
    if (!server_->is_valid()) throw std::runtime_error("fixture server: TLS set-up failed");
    if (options_.counters) {
        SSL_CTX* context = static_cast<httplib::SSLServer&>(*server_).ssl_context();
        SSL_CTX_set_app_data(context, options_.counters);
        SSL_CTX_set_info_callback(context, &countHandshake);
    }
    start(std::move(handler));
}

void FixtureServer::start(Handler handler) {
    auto shared = std::make_shared<Handler>(std::move(handler));
    auto route = [shared](const httplib::Request& request, httplib::Response& response) {
        (*shared)(request, response);
    };
    const std::string any = ".*";
    server_->Get(any, route);
    server_->Post(any, route);
    server_->Put(any, route);
    server_->Patch(any, route);
    server_->Delete(any, route);
    server_->Options(any, route);
    server_->set_keep_alive_max_count(options_.requestsPerConnection);
    server_->set_tcp_nodelay(true);
    // The library gives up on a request it cannot read within 5 s; on a loaded machine a client
    // can take longer than that, and its request would vanish unseen.
    server_->set_read_timeout(static_cast<time_t>(ioTimeoutSeconds), 0);
    server_->set_write_timeout(static_cast<time_t>(ioTimeoutSeconds), 0);
    size_t threads = options_.threads;
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_->set_socket_options([this](int fd) {
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        listener_ = fd;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fixture server: cannot bind a loopback port");
    // The library listens with a small fixed backlog; a second listen() widens it,
    // so a burst of connects is not dropped and retried a second later.
    if (::listen(listener_, kBacklog) != 0) throw std::runtime_error("fixture server: cannot widen the backlog");
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        stopped_ = true;
    });
    // Wait until the accept loop runs: a stop() that comes before it is not
    // seen by the loop, which would then block in accept for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ioTimeoutSeconds);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("fixture server: did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FixtureServer::~FixtureServer() {
    server_->stop();
    // Kept-alive connections hold their worker until the client leaves; end
    // them, again while the server winds down, so stopping never waits on one.
    while (!stopped_) {
        closeConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    closeConnections();
    if (thread_.joinable()) thread_.join();
}

void FixtureServer::closeConnections() const {
    forEachSocket([this](int fd, int localPort, int) {
        if (localPort == port_) ::shutdown(fd, SHUT_RDWR);
        return false;
    });
}

std::string FixtureServer::origin() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void FixtureServer::dropConnection(const httplib::Request& request) {
    // The server does not hand the socket to handlers; find it by its two ports.
    forEachSocket([&](int fd, int localPort, int peerPort) {
        if (localPort != request.local_port || peerPort != request.remote_port) return false;
        ::shutdown(fd, SHUT_RDWR);
        return true;
    });
}

bool FixtureServer::peerHasLeft(const httplib::Request& request) {
    bool left = false;
    forEachSocket([&](int fd, int localPort, int peerPort) {
        if (localPort != request.local_port || peerPort != request.remote_port) return false;
        // A hang-up shows even while bytes the client sent before it (a TLS alert) are unread.
        pollfd watched{fd, POLLRDHUP, 0};
        left = ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
        return true;
    });
    return left;
}

void FixtureServer::breakOffMidBody(httplib::Response& response, std::string body) {
    size_t length = body.size();
    auto content = std::make_shared<std::string>(std::move(body));
    response.set_content_provider(length, "application/octet-stream",
                                  [content](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset == 0) sink.write(content->data(), content->size() / 2);
                                      // Ends the reply here: the server closes the connection.
                                      return false;
                                  });
}

}  // namespace testsupport
