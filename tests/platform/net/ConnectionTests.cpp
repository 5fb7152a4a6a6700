/*
 * Tests how the two HTTP clients share the engine's connections, TLS sessions and trust stores,
 * and when a connection must not be used again. Requests go to local servers, among them a
 * scripted TCP server that can send malformed bytes. The fixture makes the process trust its own
 * certificate authority and turns both clients' replies into one form, so that a parameterized
 * test runs through either. Connection use is measured as the difference between two snapshots of
 * the engine's counters, so a snapshot has to be taken just before the calls it measures.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "dispatch/MainQueue.h"
#include "net/HttpEngine.h"
#include "net/NetworkSettings.h"
#include "net/RequestClient.h"
#include "net/SimpleClient.h"
#include "support/CertificateAuthority.h"
#include "support/FixtureServer.h"
#include "support/Http2Server.h"
#include "support/IoWait.h"
#include "support/SimpleGet.h"
#include "support/TemporaryHome.h"

using namespace net;
using testsupport::FixtureServer;

namespace {

// A plain TCP server on loopback that answers every request on a connection
// with the bytes a script gives, for replies no real server would send.
class RawServer {
public:
    // The reply to the n-th request (from 0) of the n-th connection (from 0).
    using Script = std::function<std::string(int connection, int request)>;

    // The port stays 0 for bind, so the kernel picks a free one, which getsockname then reports.
    // The socket is already listening when the thread starts, so a client may connect as soon as
    // the constructor returns.
    explicit RawServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 128);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    // The order matters. Shutting down the listener makes accept fail and ends the acceptor, and
    // after its join no connection or worker can be added. Shutting down the open sockets then
    // wakes workers blocked in read. They are joined outside the lock, because each one needs it
    // in finish.
    ~RawServer() {
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        {
            std::lock_guard lock(mutex_);
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& thread : workers_) thread.join();
        ::close(listener_);
    }

    int port() const { return port_; }
    int connections() const { return accepted_; }

private:
    void acceptLoop() {
        for (int index = 0;; ++index) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            // Counted before a worker exists, so a client that holds a reply can rely on its
            // connection being included in connections().
            accepted_++;
            // Held while the socket is registered and its worker started; a worker that ends at
            // once waits in finish until both are recorded.
            std::lock_guard lock(mutex_);
            open_.insert(fd);
            workers_.emplace_back([this, fd, index] { serve(fd, index); });
        }
    }

    // Handles one connection: collect bytes up to the blank line that ends the headers, ask the
    // script for a reply, send it, and start over. A request body is not looked for, which suits
    // the GET requests used here.
    void serve(int fd, int connection) {
        // Outlives each request, so bytes read past one blank line count toward the next request.
        std::string pending;
        char buffer[4096];
        for (int request = 0;; ++request) {
            size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                ssize_t got = ::read(fd, buffer, sizeof buffer);
                // Zero means that the client closed the connection or the destructor shut it down,
                // and a negative value means an error; either way the worker is done.
                if (got <= 0) return finish(fd);
                pending.append(buffer, static_cast<size_t>(got));
            }
            pending.erase(0, end + 4);
            std::string reply = script_(connection, request);
            // A script closes the connection by returning an empty string.
            if (reply.empty()) return finish(fd);
            // Sent in two writes, so that bytes after the headers come apart from them.
            size_t split = reply.find("\r\n\r\n");
            // For "HTTP/1.1 204 No Content" the blank line is found at 23, so split is 27 and the
            // 11 stray bytes go out in the second write. A reply with no blank line is sent whole
            // in the first.
            split = split == std::string::npos ? reply.size() : split + 4;
            ::send(fd, reply.data(), split, MSG_NOSIGNAL);
            if (split < reply.size()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ::send(fd, reply.data() + split, reply.size() - split, MSG_NOSIGNAL);
            }
        }
    }

    // The descriptor is removed and closed under one lock. Otherwise the destructor could shut
    // down a number the system had meanwhile given to another socket.
    void finish(int fd) {
        std::lock_guard lock(mutex_);
        open_.erase(fd);
        ::close(fd);
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the test's thread reads it while the acceptor is still counting.
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::set<int> open_;
    // Grows only on the acceptor's thread, so once that has been joined the destructor can walk it
    // without the lock.
    std::vector<std::thread> workers_;
};

// The length always matches the body, so the client knows where the reply ends and may keep the
// connection.
std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Both clients' replies in one form, so that a case runs through either.
enum class Client { simple, request };

// A status of 0 means that no status line was received.
struct Reply {
    int status = 0;
    std::string body;
    std::optional<NetError> error;
};

// GoogleTest prints parameters through this operator, and clientName turns the same text into the
// test's suffix, so it may contain only letters, digits and underscores.
std::ostream& operator<<(std::ostream& out, Client client) {
    return out << (client == Client::simple ? "SimpleClient" : "RequestClient");
}

std::string clientName(const testing::TestParamInfo<Client>& info) { return testing::PrintToString(info.param); }

struct ConnectionTest : testing::Test {
    testsupport::TemporaryHome home;
    testsupport::CertificateAuthority authority;
    SimpleClient client;

    // The trust setting is shared by the whole process, so the destructor takes it back for the
    // tests that follow. ADD_FAILURE is used because GoogleTest's ASSERT macros return from the
    // function, which a constructor does not allow.
    ConnectionTest() {
        std::string error;
        if (!NetworkSettings::shared().addTrustedCaFile(authority.certificateFile(), &error)) ADD_FAILURE() << error;
    }
    ~ConnectionTest() override { NetworkSettings::shared().removeTrustedCaFile(authority.certificateFile()); }

    // Covers both the host name and the loopback address, so a server's origin may use either.
    testsupport::ServerIdentity identity() const { return authority.issue({"localhost"}, {"127.0.0.1"}); }

    static FixtureServer::Handler answer(std::string body) {
        return [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/json");
        };
    }

    SimpleReply simpleGet(const std::string& url) { return testsupport::simpleGet(client, url); }

    // A GET through the given client; a request-class call makes its own session, as the app's calls do.
    Reply get(Client which, const std::string& url) {
        if (which == Client::simple) {
            auto reply = simpleGet(url);
            return {reply.status, reply.text, reply.error};
        }
        auto reply = jsonGet(url);
        return {reply.statusCode().value_or(0), reply.data, reply.error};
    }

    // A GET through the given client whose reply lands in `reply` later, on the main queue.
    void startGet(Client which, const std::string& url, std::shared_ptr<std::optional<Reply>> reply) {
        if (which == Client::simple) {
            SimpleRequest request;
            request.url = url;
            // The result is written from the main queue, whatever thread the callback runs on, so
            // the test can poll it there without a lock. The shared pointer keeps the target alive
            // even if the test has already ended.
            client.get(request, [reply](const SimpleReply& r) {
                dispatch::MainQueue::shared().post([reply, r] { *reply = Reply{r.status, r.text, r.error}; });
            });
            return;
        }
        // The callback captures the session and so keeps it alive until the reply has arrived, as
        // this function returns long before that.
        auto session = RequestClient::create();
        session->requestJson(HttpMethod::GET, url, std::nullopt, {}, {200, 400},
                             [reply, session](const JsonResponse& r) {
                                 *reply = Reply{r.statusCode().value_or(0), r.data, r.error};
                             });
    }

    // Turns the asynchronous call into a blocking one by waiting for the callback to fill the
    // optional. If nothing arrives, the failure is recorded and a default response returned, so
    // the caller's own checks still run.
    JsonResponse jsonGet(const std::string& url, RequestClient::Configuration configuration = {}) {
        std::optional<JsonResponse> reply;
        auto session = RequestClient::create(configuration);
        session->requestJson(HttpMethod::GET, url, std::nullopt, {}, {200, 400},
                             [&](const JsonResponse& r) { reply = r; });
        EXPECT_TRUE(testsupport::waitFor([&] { return reply.has_value(); }));
        return reply.value_or(JsonResponse{});
    }
};

// The counters belong to the shared engine and keep growing from test to test. With 7 connections
// opened in the snapshot and 8 now, the result says 1.
HttpEngine::Stats since(const HttpEngine::Stats& before) {
    HttpEngine::Stats now = HttpEngine::shared().stats();
    now.transfers -= before.transfers;
    now.connectionsOpened -= before.connectionsOpened;
    now.connectionsReused -= before.connectionsReused;
    now.tlsHandshakes -= before.tlsHandshakes;
    now.sessionsResumed -= before.sessionsResumed;
    now.trustStoresBuilt -= before.trustStoresBuilt;
    return now;
}

}  // namespace

TEST_F(ConnectionTest, ARemovedAuthorityIsNoLongerTrusted) {
    FixtureServer server(identity(), answer("{}"));
    // These first calls, one for each client, succeed and give the engine a connection and a
    // session that it could wrongly use after the removal.
    ASSERT_TRUE(simpleGet(server.origin() + "/a").success);
    ASSERT_FALSE(jsonGet(server.origin() + "/a").error);

    // Taken before the set of authorities changes, so that the counts below include the store
    // built because of it.
    auto before = HttpEngine::shared().stats();
    NetworkSettings::shared().removeTrustedCaFile(authority.certificateFile());
    // Neither a kept connection nor a resumed session carries the old trust on.
    auto simple = simpleGet(server.origin() + "/b");
    ASSERT_TRUE(simple.error);
    EXPECT_EQ(simple.error->kind, ErrorKind::tlsFailure);
    auto json = jsonGet(server.origin() + "/b");
    ASSERT_TRUE(json.error);
    EXPECT_EQ(json.error->kind, ErrorKind::tlsFailure);
    // One store for the changed set, shared by both transfers.
    EXPECT_EQ(since(before).trustStoresBuilt, 1u);

    ASSERT_TRUE(NetworkSettings::shared().addTrustedCaFile(authority.certificateFile()));
    EXPECT_TRUE(simpleGet(server.origin() + "/c").success);
    EXPECT_TRUE(jsonGet(server.origin() + "/c").value);
    // Still measured from the first snapshot: one store after the removal and another after the
    // authority was added again.
    EXPECT_EQ(since(before).trustStoresBuilt, 2u);
}

// Each case runs through both clients: they share the engine's connections.
struct EveryClientTest : ConnectionTest, testing::WithParamInterface<Client> {};
INSTANTIATE_TEST_SUITE_P(Clients, EveryClientTest, testing::Values(Client::simple, Client::request), clientName);

TEST_P(EveryClientTest, KeepsConnectionsAndResumesSessions) {
    std::mutex mutex;
    // The server's own evidence: a client port belongs to one TCP connection, so five requests
    // from a single port must have shared it.
    std::set<int> remotePorts;
    FixtureServer keepAlive(identity(), [&](const httplib::Request& request, httplib::Response& response) {
        {
            // The handler runs on the server's threads while the test's thread reads the set
            // below.
            std::lock_guard lock(mutex);
            remotePorts.insert(request.remote_port);
        }
        response.set_content("{}", "application/json");
    });
    // Closes after each reply, so every call needs a new connection and only the TLS session can
    // be carried over.
    FixtureServer oneShot(identity(), answer("{}"), {.requestsPerConnection = 1});
    const int calls = 5;

    auto before = HttpEngine::shared().stats();
    for (int i = 0; i < calls; ++i) ASSERT_EQ(get(GetParam(), keepAlive.origin() + "/k").status, 200);
    auto kept = since(before);
    EXPECT_EQ(kept.connectionsOpened, 1u);
    EXPECT_EQ(kept.connectionsReused, static_cast<uint64_t>(calls - 1));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(remotePorts.size(), 1u);
    }

    // A new snapshot, so that the connection counted in the first half does not enter the second.
    before = HttpEngine::shared().stats();
    for (int i = 0; i < calls; ++i) ASSERT_EQ(get(GetParam(), oneShot.origin() + "/o").status, 200);
    auto closed = since(before);
    // Five calls make five connections and five handshakes, four of them resumed: a resumed
    // session still counts as a handshake.
    EXPECT_EQ(closed.connectionsOpened, static_cast<uint64_t>(calls));
    EXPECT_EQ(closed.tlsHandshakes, static_cast<uint64_t>(calls));
    // The first connection to this server learnt a session; every later one resumes it.
    EXPECT_EQ(closed.sessionsResumed, static_cast<uint64_t>(calls - 1));
}

TEST_P(EveryClientTest, BytesAfterABodylessReplyDoNotReachTheNextCall) {
    // The first reply of each table row wrongly carries a body; the rest are proper.
    const struct {
        std::string reply;
        int status;
    } rows[] = {
        {"HTTP/1.1 204 No Content\r\n\r\nstray bytes", 204},
        {"HTTP/1.1 304 Not Modified\r\n\r\nstray bytes", 304},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}stray bytes", 200},
    };
    for (const auto& [first, status] : rows) {
        SCOPED_TRACE(first);
        RawServer server([&](int connection, int request) {
            // Only the very first request gets the faulty reply. If the client used that
            // connection again, its second request would be number 1 on connection 0 and would get
            // a proper answer, behind the stray bytes.
            if (connection == 0 && request == 0) return first;
            return okReply(R"({"next":1})");
        });
        const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
        EXPECT_EQ(get(GetParam(), origin + "/first").status, status);
        auto second = get(GetParam(), origin + "/next");
        ASSERT_FALSE(second.error) << second.error->description;
        EXPECT_EQ(second.status, 200);
        EXPECT_EQ(second.body, R"({"next":1})");
        // Two connections prove that the first was given up. The correct body alone would not,
        // since a client might have thrown the stray bytes away and gone on.
        EXPECT_EQ(server.connections(), 2);
    }
}

TEST_P(EveryClientTest, ACallThatEndsBadlyLeavesTheCallsBesideItAlone) {
    // A server that offers HTTP/2, where a call could share its connection with another
    // under way: the bodyless reply to the second call must not end the first.
    testsupport::Http2Server server(identity());
    auto held = std::make_shared<std::optional<Reply>>();
    startGet(GetParam(), server.origin() + "/held", held);
    // Once the server has recorded a version for the path, the first call is known to be under
    // way, so the second really runs beside it.
    ASSERT_TRUE(testsupport::waitFor([&] { return !server.versionsOf("/held").empty(); }));
    EXPECT_EQ(get(GetParam(), server.origin() + "/empty").status, 204);
    // The held reply is sent only now, after the other call has ended completely.
    server.release();
    ASSERT_TRUE(testsupport::waitFor([&] { return held->has_value(); }));
    ASSERT_FALSE((*held)->error) << (*held)->error->description;
    EXPECT_EQ((*held)->status, 200);
    EXPECT_EQ((*held)->body, R"({"held":true})");
    // One entry for each path: both calls used HTTP/1.1 although the server offers HTTP/2, and
    // neither was sent twice.
    EXPECT_EQ(server.versionsOf("/held"), std::vector<std::string>{"1.1"});
    EXPECT_EQ(server.versionsOf("/empty"), std::vector<std::string>{"1.1"});
}

TEST_P(EveryClientTest, AReplyThatBrokeOffOrTimedOutLeavesNoConnectionBehind) {
    // Declared before the server and so destroyed after it, because the handler reads it by
    // reference on the server's threads.
    std::atomic<bool> stall{true};
    FixtureServer server(identity(), [&](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/broken") {
            FixtureServer::breakOffMidBody(response, std::string(4000, 'x'));
        } else if (request.path == "/slow") {
            // Headers, then silence until the client has given up.
            response.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
                while (stall) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                sink.done();
                return true;
            });
        } else {
            response.set_content("{}", "application/json");
        }
    });
    // Leaves a kept connection behind, so the engine has one at hand when the broken call starts.
    ASSERT_EQ(get(GetParam(), server.origin() + "/ok").status, 200);
    auto broken = get(GetParam(), server.origin() + "/broken");
    ASSERT_TRUE(broken.error);
    EXPECT_EQ(broken.error->kind, ErrorKind::connectionLost);
    // Taken after the failure. Exactly one connection opened by the next call means that the
    // broken one was not kept.
    auto before = HttpEngine::shared().stats();
    EXPECT_EQ(get(GetParam(), server.origin() + "/ok").status, 200);
    EXPECT_EQ(since(before).connectionsOpened, 1u);

    // A call that timed out: only the request client has a per-call time-out to set.
    if (GetParam() == Client::request) {
        RequestClient::Configuration configuration;
        configuration.requestTimeoutSeconds = 1;
        auto slow = jsonGet(server.origin() + "/slow", configuration);
        // Releases the handler as soon as the client has given up, before any assertion can leave
        // the test with a server thread still looping.
        stall = false;
        ASSERT_TRUE(slow.error);
        EXPECT_EQ(slow.error->kind, ErrorKind::timedOut);
        before = HttpEngine::shared().stats();
        EXPECT_EQ(get(GetParam(), server.origin() + "/ok").status, 200);
        EXPECT_EQ(since(before).connectionsOpened, 1u);
    }
    stall = false;
}

TEST_F(ConnectionTest, MalformedRepliesAreReportedAsSuch) {
    // In turn: no status line at all, a status that is not a number, an interim 100 reply followed
    // by nonsense where the final status line belongs, and a length that is not a number.
    const std::string replies[] = {
        "garbage that is not HTTP\r\n\r\n",
        "HTTP/1.1 abc Nonsense\r\n\r\n",
        "HTTP/1.1 100 Continue\r\n\r\nnot a status line\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: nine\r\n\r\n{}",
    };
    for (const auto& text : replies) {
        SCOPED_TRACE(text);
        // The script ignores its arguments, so a client that tried again on any connection would
        // meet the same bytes.
        RawServer server([&](int, int) { return text; });
        const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/x";
        auto simple = simpleGet(url);
        ASSERT_TRUE(simple.error);
        EXPECT_EQ(simple.error->kind, ErrorKind::malformedReply);
        // This is text for the user, saying in Chinese that the format of the server's response is
        // incorrect.
        EXPECT_EQ(simple.error->description, "服务器的响应格式不正确。");
        auto json = jsonGet(url);
        ASSERT_TRUE(json.error);
        EXPECT_EQ(json.error->kind, ErrorKind::malformedReply);
    }
}

TEST_F(ConnectionTest, AServerThatNeverAnswersTlsFailsWithinTheRequestTimeOut) {
    // A listening socket that is never accepted from: the kernel completes the
    // TCP handshake, and the TLS one never gets an answer.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at 0 for the kernel to choose, then read back for the address of the
    // request.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    RequestClient::Configuration configuration;
    // The request's own limit has to cover the time spent connecting as well, or the call would
    // hang in the TLS handshake.
    configuration.requestTimeoutSeconds = 1;
    // The default connect limit (60 s) is far beyond the wait below.
    auto reply = jsonGet("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", configuration);
    ASSERT_TRUE(reply.error);
    // Reported as a time-out and not as a TLS failure, since the server never sent anything that
    // could be rejected.
    EXPECT_EQ(reply.error->kind, ErrorKind::timedOut);
    ::close(listener);
}
