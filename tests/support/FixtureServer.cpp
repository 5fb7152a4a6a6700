#include "support/FixtureServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace testsupport {

FixtureServer::FixtureServer(Handler handler) : server_(std::make_unique<httplib::Server>()) {
    start(std::move(handler));
}

FixtureServer::FixtureServer(const ServerIdentity& identity, Handler handler)
    : server_(std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get())), tls_(true) {
    if (!server_->is_valid()) throw std::runtime_error("fixture server: TLS set-up failed");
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
    // One request per connection: an idle kept-alive connection would hold up stopping.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fixture server: cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Wait until the accept loop runs: a stop() that comes before it is not
    // seen by the loop, which would then block in accept for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("fixture server: did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FixtureServer::~FixtureServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FixtureServer::origin() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void FixtureServer::dropConnection(const httplib::Request& request) {
    // The server does not hand the socket to handlers; find it by its two ports.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::atoi(entry.path().filename().c_str());
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
        if (local.ss_family != AF_INET || peer.ss_family != AF_INET) continue;
        int localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
        int peerPort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
        if (localPort == request.local_port && peerPort == request.remote_port) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

}  // namespace testsupport
