/*
 * Answers HTTP requests with canned replies from two loopback servers, one with TLS and one
 * without, and points the shared network settings at both while the object lives. Requests to
 * either server run through handle(), which records them and looks up a route under the mutex,
 * then waits and answers with the mutex free. Routes, recorded requests, the release generation
 * and the stopping flag are shared between the test and the threads that run handlers, so access
 * to them goes through mutex_. Teardown has a fixed order: wake waiting requests, let transfers
 * end, undo the settings, then drop the servers.
 */
#include "support/LoopbackPlatform.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <cstdio>
#include <stdexcept>

#include "dispatch/MainQueue.h"
#include "net/NetworkSettings.h"
#include "support/IoWait.h"

namespace testsupport {

namespace {

// A handler that closes its connection without a reply.
constexpr int kDropStatus = -1;

std::string certificatePem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // The string copies the bytes out here because data points into the BIO's own buffer, which
    // BIO_free releases.
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

}  // namespace

LoopbackPlatform::LoopbackPlatform(std::vector<std::string> hosts) : hosts_(std::move(hosts)) {
    std::vector<std::string> names = hosts_;
    names.push_back("localhost");
    ServerIdentity identity = authority_.issue(names, {"127.0.0.1"});
    serverCertificatePem_ = certificatePem(identity.certificate.get());
    https_ = std::make_unique<FixtureServer>(
        identity, [this](const httplib::Request& q, httplib::Response& r) { handle(q, r, true); });
    http_ = std::make_unique<FixtureServer>(
        [this](const httplib::Request& q, httplib::Response& r) { handle(q, r, false); });

    auto& settings = net::NetworkSettings::shared();
    // The ports are known only once both servers exist, so the redirections come after them. Each
    // host gets two, one for 443 and one for 80.
    for (const auto& host : hosts_) {
        settings.setConnectTo(host, 443, "127.0.0.1", https_->port());
        settings.setConnectTo(host, 80, "127.0.0.1", http_->port());
    }
    std::string error;
    if (!settings.addTrustedCaFile(authority_.certificateFile(), &error)) throw std::runtime_error(error);
}

LoopbackPlatform::~LoopbackPlatform() {
    {
        // The flag changes under the mutex so that a thread which has just found its wait
        // condition false cannot go to sleep after the notification and miss it.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    // What is still on its way is answered here, before the routing and the servers go.
    if (!waitForTransfersToEnd()) {
        std::fprintf(stderr, "LoopbackPlatform: HTTP transfers were still in flight when it stopped\n");
    }
    auto& settings = net::NetworkSettings::shared();
    // The settings object is shared and outlives this fixture. What the constructor added has to
    // be taken out again, or later requests would be sent to ports nobody serves.
    for (const auto& host : hosts_) {
        settings.removeConnectTo(host, 443);
        settings.removeConnectTo(host, 80);
    }
    settings.removeTrustedCaFile(authority_.certificateFile());
    https_.reset();
    http_.reset();
}

void LoopbackPlatform::route(const std::string& host, const std::string& method, const std::string& path,
                             Handler handler) {
    // The handler is shared because handle() copies the route and runs it after unlocking.
    // Replacing the route meanwhile does not destroy a handler that is still running.
    setRoute({host, method, path}, Route{std::make_shared<Handler>(std::move(handler)), false});
}

void LoopbackPlatform::setRoute(const Key& key, Route route) {
    std::lock_guard lock(mutex_);
    routes_[key] = std::move(route);
}

void LoopbackPlatform::reply(const std::string& host, const std::string& method, const std::string& path, int status,
                             std::string body, std::vector<std::pair<std::string, std::string>> headers) {
    route(host, method, path,
          [status, body = std::move(body), headers = std::move(headers)](const CapturedRequest&, FakeReply& reply) {
              reply.status = status;
              reply.body = body;
              reply.headers = headers;
          });
}

void LoopbackPlatform::stall(const std::string& host, const std::string& method, const std::string& path) {
    // The empty handler leaves FakeReply at its defaults, so after the release a stalled request
    // gets status 200 with an empty JSON body.
    setRoute({host, method, path}, Route{std::make_shared<Handler>([](const CapturedRequest&, FakeReply&) {}), true});
}

void LoopbackPlatform::hold(const std::string& host, const std::string& method, const std::string& path) {
    std::shared_ptr<Handler> current;
    {
        std::lock_guard lock(mutex_);
        auto it = routes_.find({host, method, path});
        // The lookup follows the same order as handle(), but the held route is stored under the
        // host asked for. With a route for "" and hold("a.test", "GET", "/x"), a.test waits while
        // other hosts are still answered at once.
        if (it == routes_.end()) it = routes_.find({"", method, path});
        if (it == routes_.end()) throw std::logic_error("hold: no route for " + method + " " + host + path);
        current = it->second.handler;
    }
    setRoute({host, method, path}, Route{std::move(current), true});
}

void LoopbackPlatform::drop(const std::string& host, const std::string& method, const std::string& path) {
    route(host, method, path, [](const CapturedRequest&, FakeReply& reply) { reply.status = kDropStatus; });
}

void LoopbackPlatform::releaseStalls() {
    {
        std::lock_guard lock(mutex_);
        // A counter, unlike a flag, needs no reset. A request that arrived in generation 0 leaves
        // when this becomes 1, while one that arrives afterwards notes 1 and waits for 2.
        ++releaseGeneration_;
    }
    released_.notify_all();
}

void LoopbackPlatform::waitForRelease(int arrivedInGeneration) {
    std::unique_lock lock(mutex_);
    // Once stopping_ is set the wait ends at once, also for requests that arrive during teardown.
    released_.wait(lock, [&] { return stopping_ || releaseGeneration_ != arrivedInGeneration; });
}

std::vector<CapturedRequest> LoopbackPlatform::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t LoopbackPlatform::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void LoopbackPlatform::handle(const httplib::Request& request, httplib::Response& response, bool tls) {
    CapturedRequest captured = CapturedRequest::from(request, tls);
    Route route;
    int generation;
    {
        // Recorded together with the release generation: a test that sees the request
        // and then releases the stalls releases this one too.
        std::lock_guard lock(mutex_);
        requests_.push_back(captured);
        generation = releaseGeneration_;
        // A route for the exact host wins over one for the empty host, whichever was set first.
        auto it = routes_.find({captured.host, captured.method, captured.path});
        if (it == routes_.end()) it = routes_.find({"", captured.method, captured.path});
        if (it != routes_.end()) route = it->second;
    }
    // Wakes a test waiting on the main queue for this request to arrive.
    dispatch::MainQueue::shared().post([] {});
    // This runs with the mutex free, since waitForRelease() takes it itself. The route was copied
    // at arrival, so a route set during the wait does not change this reply.
    if (route.held) waitForRelease(generation);
    FakeReply reply;
    if (route.handler) {
        (*route.handler)(captured, reply);
    } else {
        reply.status = 404;
        reply.body = R"({"msg":"no route"})";
    }
    // The status is checked after the handler has run, because drop() is an ordinary route that
    // sets the marker -1. It must not reach the response as a status.
    if (reply.status == kDropStatus) {
        FixtureServer::dropConnection(request);
        return;
    }
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.headers.emplace(name, value);
    response.set_content(reply.body, reply.contentType.c_str());
}

}  // namespace testsupport
