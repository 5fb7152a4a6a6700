/*
 * Exercises SimpleClient over a loopback platform, from queries, headers, cookies and the kinds of
 * body to the rule for success and the limits on a fetch. The client answers on a thread of its
 * own, so the fixture's send turns a call into a blocking one: the handler stores a Delivery under
 * a lock and wakes the main queue, where the test waits. Tests then compare that Delivery with the
 * request the platform recorded. The static fetch blocks by itself and is called directly, and the
 * last test bypasses send to have several calls in flight at once.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "dispatch/MainQueue.h"
#include "net/SimpleClient.h"
#include "platform/LoopbackHosts.h"
#include "support/IoWait.h"
#include "support/LoopbackPlatform.h"
#include "support/ScopedNetworkSettings.h"
#include "support/TemporaryHome.h"

using namespace net;

namespace {

// The two thread flags are taken inside the handler, since the waiting thread cannot find out
// later where it ran.
struct Delivery {
    SimpleReply reply;
    bool onCallbackThread = false;
    bool onMainThread = false;
};

// The client is declared after the platform and so destroyed before it, while the hosts it talks
// to are still up.
struct SimpleClientTest : testing::Test {
    testsupport::TemporaryHome home;
    testsupport::LoopbackPlatform platform{loopback::hosts()};
    SimpleClient client;
    const std::string web = std::string("https://") + loopback::webHost;

    // The handler writes on the client's thread while the test's thread reads, so delivery is
    // touched only under the mutex.
    Delivery send(HttpMethod method, SimpleRequest request) {
        std::mutex mutex;
        std::optional<Delivery> delivery;
        auto handler = [&](const SimpleReply& reply) {
            Delivery d{reply, client.isCallbackThread(), dispatch::MainQueue::shared().isMainThread()};
            {
                // The lock ends before the post below, so the woken thread can take it at once.
                // Without the post the wait might not notice the reply promptly, as nothing else
                // here reaches the main queue.
                std::lock_guard lock(mutex);
                delivery = std::move(d);
            }
            // Replies come off the main thread: wake the waiting main queue.
            dispatch::MainQueue::shared().post([] {});
        };
        switch (method) {
            case HttpMethod::GET:
                client.get(std::move(request), handler);
                break;
            case HttpMethod::POST:
                client.post(std::move(request), handler);
                break;
            case HttpMethod::DELETE:
                client.httpDelete(std::move(request), handler);
                break;
        }
        bool arrived = testsupport::waitFor([&] {
            std::lock_guard lock(mutex);
            return delivery.has_value();
        });
        EXPECT_TRUE(arrived);
        std::lock_guard lock(mutex);
        // A default Delivery stands in when no reply came, so the caller's checks fail in the
        // normal way.
        return delivery.value_or(Delivery{});
    }
};

// A loopback port with nothing listening on it.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which makes bind pick a free one. getsockname then tells which, and
    // closing the socket leaves the port with no listener, so a connection to it is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is stored in network byte order: without the conversion, 8080 (0x1F90) would read
    // as 36895 (0x901F) on a little-endian machine.
    return ntohs(address.sin_port);
}

}  // namespace

TEST_F(SimpleClientTest, EveryMethodDeliversOnTheClientsOwnThread) {
    // The text is the method name as the platform sees it, used both to register the reply and to
    // check the request.
    for (auto [method, name] : {std::pair{HttpMethod::GET, "GET"}, std::pair{HttpMethod::POST, "POST"},
                                std::pair{HttpMethod::DELETE, "DELETE"}}) {
        SCOPED_TRACE(name);
        platform.reply(loopback::webHost, name, "/thing", 200, R"({"m":"ok"})");
        SimpleRequest request;
        request.url = web + "/thing";
        // An unescaped & in b would end the value early, and the space in a must survive the round
        // trip as well.
        request.query = {{"a", "1 2"}, {"b", "&"}};
        request.headers = {{"X-Site", "9"}};
        auto d = send(method, request);
        EXPECT_TRUE(d.onCallbackThread);
        EXPECT_FALSE(d.onMainThread);
        EXPECT_TRUE(d.reply.success);
        EXPECT_EQ(d.reply.status, 200);
        EXPECT_EQ(d.reply.text, R"({"m":"ok"})");
        ASSERT_TRUE(d.reply.json);
        EXPECT_EQ((*d.reply.json)["m"].string(), "ok");
        // Requests pile up over the three rounds, so the last one belongs to this call.
        auto seen = platform.requests().back();
        EXPECT_EQ(seen.method, name);
        EXPECT_EQ(seen.queryItem("a"), "1 2");
        EXPECT_EQ(seen.queryItem("b"), "&");
        EXPECT_EQ(seen.header("X-Site"), "9");
    }
}

TEST_F(SimpleClientTest, MultipartBodiesArriveAsParts) {
    platform.reply(loopback::webHost, "POST", "/upload", 200, R"({"data":"u"})");
    std::string binary("\x89PNG\r\n\0\x01 tail", 12);
    auto file = home.path() / "clip.mp4";
    // The length of 11 counts the zero byte; without it the string would stop after the 5 bytes of
    // movie. The stream is a temporary, so the file is written and closed before the request reads
    // it.
    std::ofstream(file, std::ios::binary) << std::string("movie\0bytes", 11);

    SimpleRequest request;
    request.url = web + "/upload";
    // With parts present, a form field travels as a part of its own, which makes three parts in
    // the request below.
    request.form = {{"site", "42"}};
    request.parts = {MultipartPart::fromData("file", binary, "pic.png", "image/png"),
                     MultipartPart::fromFile("video", file.string(), "clip.mp4", "video/mp4")};
    auto d = send(HttpMethod::POST, request);
    EXPECT_TRUE(d.reply.success);
    auto seen = platform.requests().at(0);
    ASSERT_EQ(seen.parts.size(), 3u);
    const auto* picture = seen.part("file");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->fileName, "pic.png");
    EXPECT_EQ(picture->contentType, "image/png");
    // Comparing whole strings covers the zero byte and the line break inside the data, which must
    // not cut the part short.
    EXPECT_EQ(picture->bytes, binary);
    const auto* video = seen.part("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->fileName, "clip.mp4");
    EXPECT_EQ(video->contentType, "video/mp4");
    EXPECT_EQ(video->bytes, std::string("movie\0bytes", 11));
    ASSERT_TRUE(seen.part("site"));
    EXPECT_EQ(seen.part("site")->bytes, "42");
}

TEST_F(SimpleClientTest, AMissingFilePartFailsWithoutSending) {
    SimpleRequest request;
    request.url = web + "/upload";
    // The file is never created. The failure is not reported here but in the reply, through the
    // handler like other outcomes.
    request.parts = {MultipartPart::fromFile("video", (home.path() / "none.mp4").string(), "none.mp4", "video/mp4")};
    auto d = send(HttpMethod::POST, request);
    EXPECT_FALSE(d.reply.success);
    ASSERT_TRUE(d.reply.error);
    EXPECT_EQ(d.reply.error->kind, ErrorKind::fileUnreadable);
    EXPECT_TRUE(d.onCallbackThread);
    // The upload is given up as a whole: the host sees neither a request without the part nor one
    // that breaks off.
    EXPECT_EQ(platform.requestCount(), 0u);
}

TEST_F(SimpleClientTest, DeleteCarriesAJsonBody) {
    platform.reply(loopback::pushHost, "DELETE", "/api/v1/devices/user", 200, "{}");
    SimpleRequest request;
    request.url = std::string("https://") + loopback::pushHost + "/api/v1/devices/user";
    // A list of pairs that each start with a string becomes a JSON object, here
    // {"deviceId":"abc","n":2}.
    request.json = nlohmann::json{{"deviceId", "abc"}, {"n", 2}};
    auto d = send(HttpMethod::DELETE, request);
    EXPECT_TRUE(d.reply.success);
    auto seen = platform.requests().at(0);
    EXPECT_EQ(seen.method, "DELETE");
    ASSERT_TRUE(seen.json);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Comparing parsed JSON makes spacing and key order irrelevant.
    EXPECT_EQ(*seen.json, (nlohmann::json{{"deviceId", "abc"}, {"n", 2}}));
}

TEST_F(SimpleClientTest, FormFieldsAreFormEncoded) {
    platform.reply(loopback::webHost, "POST", "/form", 200, "{}");
    SimpleRequest request;
    request.url = web + "/form";
    // Unescaped, the first field would go out as code=a=b&c and be split at the & into two fields.
    request.form = {{"code", "a=b&c"}, {"name", "中文"}};
    send(HttpMethod::POST, request);
    auto seen = platform.requests().at(0);
    EXPECT_EQ(seen.formField("code"), "a=b&c");
    EXPECT_EQ(seen.formField("name"), "中文");
}

TEST_F(SimpleClientTest, CookiePairsGoOutAsOneCookieHeader) {
    platform.reply(loopback::webHost, "GET", "/me", 200, "{}");
    SimpleRequest request;
    request.url = web + "/me";
    request.cookies = {{"access_token", "t0k"}, {"lang", "zh"}};
    // This header competes with the cookie pairs and has to give way to them.
    request.headers = {{"Cookie", "stale=1"}};
    send(HttpMethod::GET, request);
    auto seen = platform.requests().at(0);
    // Comparing the full list of values shows that just one Cookie header went out, with the pairs
    // in the order given and stale=1 gone.
    EXPECT_EQ(seen.headerValues("Cookie"), std::vector<std::string>{"access_token=t0k; lang=zh"});
}

TEST_F(SimpleClientTest, SuccessMeansA2xxReplyWithoutTransportError) {
    const std::string dead = "dead.qvsite.example";
    // Leads the made-up host to a local port without a listener, so the attempt fails before any
    // status arrives and the reply keeps status 0.
    testsupport::ScopedConnectTo deadRoute(dead, 443, "127.0.0.1", closedPort());
    struct Case {
        std::string url;
        int status;
        bool success;
        std::optional<ErrorKind> error;
    };
    platform.reply(loopback::webHost, "GET", "/ok", 204, "");
    platform.reply(loopback::webHost, "GET", "/missing", 404, R"({"msg":"no"})");
    // The edges of the range, each with a JSON body that a looser test would take for an answer.
    platform.reply(loopback::webHost, "GET", "/last", 299, R"({"data":"ok"})");
    platform.reply(loopback::webHost, "GET", "/choices", 300, R"({"data":"ok"})");
    platform.reply(loopback::webHost, "GET", "/moved", 302, R"({"data":"ok"})", {{"Location", web + "/ok"}});
    platform.reply(loopback::webHost, "GET", "/nowhere", 302, R"({"data":"ok"})");
    platform.reply(loopback::webHost, "GET", "/refused", 400, R"({"msg":"bad"})");
    // A status outside 200 to 299 makes success false but sets no error; only the call that could
    // not connect has one. RequestClient differs here, as it reports a 404 as unacceptableStatus.
    const Case cases[] = {
        {web + "/ok", 204, true, {}},
        {web + "/last", 299, true, {}},
        {web + "/choices", 300, false, {}},
        {web + "/moved", 204, true, {}},     // followed to /ok
        {web + "/nowhere", 302, false, {}},  // no Location to follow: the reply is the redirect itself
        {web + "/refused", 400, false, {}},
        {web + "/missing", 404, false, {}},
        {"https://" + dead + "/x", 0, false, ErrorKind::cannotConnect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        SimpleRequest request;
        request.url = c.url;
        auto d = send(HttpMethod::GET, request);
        EXPECT_EQ(d.reply.success, c.success);
        EXPECT_EQ(d.reply.status, c.status);
        EXPECT_EQ(d.reply.error ? std::optional(d.reply.error->kind) : std::nullopt, c.error);
        // Holds for the failed connection too, so handlers can count on one thread whatever the
        // outcome.
        EXPECT_TRUE(d.onCallbackThread);
    }
}

TEST_F(SimpleClientTest, BlockingFetchKeepsToItsSizeCapAndTimeOut) {
    platform.reply(loopback::webHost, "GET", "/anim.gif", 200, std::string(1000, 'g'));
    platform.stall(loopback::webHost, "GET", "/never.gif");
    platform.reply(loopback::webHost, "GET", "/gone.gif", 404, "");

    // The cap is inclusive: 1000 bytes pass with a cap of 1000, and the same file fails as
    // tooLarge with 999.
    auto whole = SimpleClient::fetch(web + "/anim.gif", 10, 1000);
    ASSERT_TRUE(whole.bytes);
    EXPECT_EQ(*whole.bytes, std::string(1000, 'g'));

    // timeout is in seconds and cap in bytes.
    struct Case {
        std::string url;
        double timeout;
        size_t cap;
        ErrorKind error;
    };
    // Unlike the calls with a handler, fetch turns a 404 into an error. The ftp row names a host
    // and path that work over https, so the scheme alone decides, and text that is no address gets
    // a kind of its own, badUrl.
    const Case cases[] = {
        {web + "/anim.gif", 10, 999, ErrorKind::tooLarge},
        {web + "/never.gif", 1, 1000, ErrorKind::timedOut},
        {web + "/gone.gif", 10, 1000, ErrorKind::unacceptableStatus},
        {"ftp://" + std::string(loopback::webHost) + "/anim.gif", 10, 1000, ErrorKind::refusedProtocol},
        {"file:///etc/hostname", 10, 1000, ErrorKind::refusedProtocol},
        {"not a url", 10, 1000, ErrorKind::badUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto result = SimpleClient::fetch(c.url, c.timeout, c.cap);
        EXPECT_FALSE(result.bytes);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind, c.error);
    }
}

TEST_F(SimpleClientTest, FilePartsAreStreamedIntactAndATypeCanBeLeftOut) {
    platform.reply(loopback::webHost, "POST", "/upload", 200, "{}");
    // Large enough to go out in many reads, with every byte value.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
    // is 1, and byte 251 is 114. A block that was lost, doubled or moved therefore shows up in the
    // comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    auto file = home.path() / "big.bin";
    std::ofstream(file, std::ios::binary) << bytes;

    SimpleRequest request;
    request.url = web + "/upload";
    // The same file backs two parts of one request, so each has to read it from the start,
    // whatever the other has read.
    request.parts = {MultipartPart::fromFile("video", file.string(), "big.bin", "video/mp4"),
                     MultipartPart::fromDataWithoutType("note", "plain", "note.txt"),
                     MultipartPart::fromFileWithoutType("copy", file.string(), "copy.bin")};
    auto d = send(HttpMethod::POST, request);
    EXPECT_TRUE(d.reply.success);
    auto seen = platform.requests().at(0);
    ASSERT_EQ(seen.parts.size(), 3u);
    ASSERT_TRUE(seen.part("video"));
    EXPECT_EQ(seen.part("video")->contentType, "video/mp4");
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing about three megabytes,
    // as EXPECT_EQ would.
    EXPECT_TRUE(seen.part("video")->bytes == bytes);
    ASSERT_TRUE(seen.part("note"));
    EXPECT_EQ(seen.part("note")->bytes, "plain");
    // An empty type is expected, so no default type may be filled in for a part made without one.
    EXPECT_EQ(seen.part("note")->contentType, "");
    ASSERT_TRUE(seen.part("copy"));
    EXPECT_EQ(seen.part("copy")->contentType, "");
    EXPECT_TRUE(seen.part("copy")->bytes == bytes);
}

// An owner waits before it takes away what the handlers use: a reply still on its way
// counts as much as one already handed to the callback thread.
TEST_F(SimpleClientTest, WaitingForHandledRepliesCoversCallsStillInFlight) {
    platform.stall(loopback::webHost, "GET", "/slow");
    // Atomic because the handlers add to it on the client's thread while the test reads it on its
    // own.
    std::atomic<int> handled = 0;
    for (int i = 0; i < 3; ++i) {
        SimpleRequest request;
        request.url = web + "/slow";
        // The host stalls, so each call ends by this half second of silence, and its handler runs
        // with the failure.
        request.idleTimeoutSeconds = 0.5;
        // The count goes up only after the sleep, so a wait that returned once a handler had
        // merely started would find fewer than three.
        client.get(std::move(request), [&handled](const SimpleReply&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++handled;
        });
    }
    // The main queue is not run here. The wait can still finish, because the handlers run on the
    // client's own thread; called from a handler, it would be waiting for itself.
    client.waitForHandledReplies();
    EXPECT_EQ(handled, 3);
    // With nothing in flight it returns at once.
    client.waitForHandledReplies();
}
