/*
 * Handles a client connection in serve(): it reads the request head, works out host and port from
 * a CONNECT target or an absolute http URL, records the pair, and looks it up in the connect-to
 * table. A mapped pair is connected to and bytes are then copied both ways until one side closes;
 * an unmapped one gets a 502. The recorded destinations are shared with callers of destinations(),
 * so both sides take the mutex. Every way out of the request handling ends at the two release
 * calls.
 */
#include "support/ProxyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "net/NetworkSettings.h"
#include "support/ServerProcess.h"

namespace testsupport {

namespace {

// Reads up to the end of the request head; what came after it stays in `rest`.
bool readHead(int fd, std::string& head, std::string& rest) {
    // The size is tested before each read, so the buffer can pass 64 KB by less than one chunk. A
    // head that has not ended by then fails like a closed connection, with `head` and `rest`
    // untouched.
    std::string buffer;
    char chunk[4096];
    while (buffer.size() < 64 * 1024) {
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(got));
        // The whole buffer is searched again after each read, so a blank line split between two
        // reads is still found.
        auto end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            head = buffer.substr(0, end + 4);
            rest = buffer.substr(end + 4);
            return true;
        }
    }
    return false;
}

// Copies bytes both ways until either side closes.
void pipeBoth(int a, int b) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char chunk[16384];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) return;
        for (int i = 0; i < 2; ++i) {
            // A hang-up or error counts as readable too: the recv below then reports the end or
            // the error, and the loop stops instead of spinning on poll.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::recv(fds[i].fd, chunk, sizeof chunk, 0);
            if (got <= 0) return;
            if (!sendAll(fds[1 - i].fd, chunk, static_cast<size_t>(got))) return;
        }
    }
}

// Splits at the last colon: "a.test:8443" gives "a.test" and 8443, while "a.test" alone takes the
// default port. A port that std::stoi cannot read, or one outside 1 to 65535, gives false.
bool splitHostPort(const std::string& text, int defaultPort, std::string& host, int& port) {
    auto colon = text.rfind(':');
    host = text;
    port = defaultPort;
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        try {
            port = std::stoi(text.substr(colon + 1));
        } catch (...) {
            return false;
        }
    }
    return !host.empty() && port > 0 && port < 65536;
}

void refuse(int client) {
    sendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

}  // namespace

std::string ProxyServer::uri() const { return "http://127.0.0.1:" + std::to_string(port()); }

// Answers a copy made under the lock, so the caller can walk through it while further requests are
// being recorded.
std::vector<std::string> ProxyServer::destinations() const {
    std::lock_guard lock(mutex_);
    return destinations_;
}

std::optional<std::pair<std::string, int>> ProxyServer::mappedDestination(const std::string& host, int port) {
    // The closing colon keeps port 80 from matching an entry for port 8080.
    const std::string prefix = host + ":" + std::to_string(port) + ":";
    for (const auto& entry : net::NetworkSettings::shared().connectToEntries()) {
        if (entry.compare(0, prefix.size(), prefix) != 0) continue;
        std::string target = entry.substr(prefix.size());
        std::string address;
        int targetPort = 0;
        // With 0 as the default, a target without a port fails the range check and counts as
        // unmapped.
        if (!splitHostPort(target, 0, address, targetPort)) return std::nullopt;
        // Loopback only: the proxy never reaches beyond this machine.
        if (address.rfind("127.", 0) != 0) return std::nullopt;
        return std::make_pair(address, targetPort);
    }
    return std::nullopt;
}

void ProxyServer::serve(int client) {
    std::string head, rest;
    int upstream = -1;
    // The loop body runs once; it is there so that a break at any stage goes straight to the
    // release calls.
    do {
        if (!readHead(client, head, rest)) break;
        auto lineEnd = head.find("\r\n");
        std::string line = head.substr(0, lineEnd);
        auto firstSpace = line.find(' ');
        // Without a first space, firstSpace + 1 wraps round to 0 and this search finds nothing
        // either, so the check below covers both cases.
        auto secondSpace = line.find(' ', firstSpace + 1);
        if (firstSpace == std::string::npos || secondSpace == std::string::npos) break;
        std::string method = line.substr(0, firstSpace);
        std::string target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        std::string version = line.substr(secondSpace + 1);
        std::string host;
        int port = 0;
        std::string forwardHead;
        if (method == "CONNECT") {
            if (!splitHostPort(target, 443, host, port)) break;
        } else {
            // Absolute form: http://host[:port]/path
            const std::string scheme = "http://";
            if (target.compare(0, scheme.size(), scheme) != 0) break;
            auto pathStart = target.find('/', scheme.size());
            std::string authority = target.substr(scheme.size(), pathStart - scheme.size());
            std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
            if (!splitHostPort(authority, 80, host, port)) break;
            // One request per connection, so that the next one is routed afresh.
            std::string headers = head.substr(lineEnd + 2);
            std::string kept;
            size_t at = 0;
            // The head ends with a blank line, so each search for a line end succeeds and the
            // empty field ends the loop, even when there are no headers at all.
            while (at < headers.size()) {
                auto end = headers.find("\r\n", at);
                std::string field = headers.substr(at, end - at);
                at = end + 2;
                if (field.empty()) break;
                std::string lower = field;
                // Only the copy used for comparing is lowered; the field is passed on as it came.
                for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (lower.rfind("connection:", 0) == 0 || lower.rfind("proxy-connection:", 0) == 0 ||
                    lower.rfind("keep-alive:", 0) == 0) {
                    continue;
                }
                kept += field + "\r\n";
            }
            forwardHead = method + " " + path + " " + version + "\r\n" + kept + "Connection: close\r\n\r\n";
        }
        {
            // Recorded before the lookup, so refused destinations are listed as well.
            std::lock_guard lock(mutex_);
            destinations_.push_back(host + ":" + std::to_string(port));
        }
        auto destination = mappedDestination(host, port);
        if (!destination) {
            refuse(client);
            break;
        }
        upstream = connectTcp(destination->first, destination->second);
        if (upstream < 0) {
            refuse(client);
            break;
        }
        acceptor_.watch(upstream);
        if (method == "CONNECT") {
            // The tunnel is confirmed only once the upstream is connected. A plain request gets no
            // answer from the proxy itself; the upstream's response comes back through pipeBoth.
            if (!sendAll(client, "HTTP/1.1 200 Connection Established\r\n\r\n")) break;
        } else if (!sendAll(upstream, forwardHead)) {
            break;
        }
        // These bytes have already left the client's socket, so pipeBoth would not see them. They
        // must follow the head and precede anything read later.
        if (!rest.empty() && !sendAll(upstream, rest)) break;
        pipeBoth(client, upstream);
    } while (false);
    acceptor_.release(upstream);
    acceptor_.release(client);
}

}  // namespace testsupport
