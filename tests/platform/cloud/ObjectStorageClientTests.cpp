/*
 * Runs the object storage client against a real S3-style server that stands behind an HTTPS front.
 * The front checks signatures, records each exchange, and can hold parts or answer with faults. A
 * test makes a file, signs a task whose endpoint is the front, puts it on a client, and runs the
 * main queue while the handlers fill in an Outcome. It then compares the reported result, the
 * exchanges the front recorded, and the object fetched straight from the server. Holds and faults
 * have to be set before the upload starts, and recorded exchanges add up over a whole test.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "cloud/ObjectStorageClient.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "net/NetworkSettings.h"
#include "support/CertificateAuthority.h"
#include "support/IoWait.h"
#include "support/S3Server.h"
#include "support/S3VerifyingFront.h"

using cloud::ObjectStorageClient;
using cloud::ObjectStorageResult;
using cloud::ObjectStorageUploadTask;

namespace {

// The front and the defaults of sign() share these values, so a default signature is accepted and
// a test can spoil one field at a time. The secret holds "/", "+" and "=", so a step that
// re-encoded it would yield a signature the front refuses.
const testsupport::S3VerifyingFront::Credentials kCredentials = {"QVTESTKEY", "the-test-secret/+=", "session-token-1",
                                                                 "tj"};

// One progress report: the bytes added since the report before, the bytes sent so far, and the
// size of the file.
struct Progress {
    int64_t step, written, expected;
};

// What one upload reported, all on the main thread.
struct Outcome {
    // Empty until the completion handler has run, which is what the waits look for.
    std::optional<ObjectStorageResult> result;
    std::vector<Progress> progress;
    // Set by either handler and not cleared again, so a single call on another thread is enough to
    // show.
    bool offMainThread = false;
};

class ObjectStorageUploadTest : public testing::Test {
protected:
    // The front's certificate comes from an authority made for this test, so that authority has to
    // be added before any upload, or the HTTPS connections would fail. The template for mkdtemp is
    // a local array because the call overwrites its X's with the chosen name.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(net::NetworkSettings::shared().addTrustedCaFile(authority_.certificateFile(), &error)) << error;
        char pattern[] = "/tmp/qvsite-storage-XXXXXX";
        ASSERT_TRUE(::mkdtemp(pattern));
        folder_ = pattern;
        // A low minimum lets files of a few hundred kilobytes go up in several parts. The last
        // part of an upload may be smaller, as the 3,392-byte part of the large-file test is.
        front_.setMinimumPartSize(65'536);
    }

    // The network settings are shared by the process, so the authority has to be taken out again,
    // or later tests would still accept its certificates.
    void TearDown() override {
        net::NetworkSettings::shared().removeTrustedCaFile(authority_.certificateFile());
        std::filesystem::remove_all(folder_);
    }

    // The generator is seeded with the size, so one size gives the same bytes on each run, while
    // files of different sizes differ in content as well as length. The stream is a temporary,
    // closed at the end of its statement, so the file is complete when its path is returned.
    std::string makeFile(const std::string& name, size_t size) {
        std::string bytes(size, '\0');
        std::mt19937 random(static_cast<unsigned>(size));
        for (auto& byte : bytes) byte = static_cast<char>(random());
        auto path = folder_ / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // A file that cannot be opened reads as an empty string.
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Builds the JSON signature a task carries, with the front as its endpoint so that uploads
    // pass through it. The values are pasted in without escaping, so they must hold no quote or
    // backslash.
    std::string sign(const std::string& secret = kCredentials.secretAccessKey,
                     const std::string& token = kCredentials.sessionToken,
                     const std::string& keyId = kCredentials.accessKeyId) const {
        return R"({"endpoint":")" + front_.origin() + R"(","region":"tj","accessKeyId":")" + keyId +
               R"(","secretAccessKey":")" + secret + R"(","sessionToken":")" + token + R"("})";
    }

    std::shared_ptr<ObjectStorageClient> makeClient(int64_t partSize = ObjectStorageClient::kDefaultPartSize) {
        auto client = ObjectStorageClient::create("1234567890", "tj");
        // The client is set to HTTPS, so it refuses a signature whose endpoint is plain HTTP; the
        // test of tasks that cannot start checks this.
        client->setHttps(true);
        client->setPartSize(partSize);
        return client;
    }

    // Puts the task and runs the main queue until its result arrives.
    Outcome upload(const std::shared_ptr<ObjectStorageClient>& client, std::shared_ptr<ObjectStorageUploadTask> task) {
        auto outcome = start(client, std::move(task));
        // On a time-out this records a failure but still returns, with the result left empty.
        EXPECT_TRUE(testsupport::waitFor([&] { return outcome->result.has_value(); }));
        return *outcome;
    }

    // Puts the task; its outcome fills in as the main queue runs.
    std::shared_ptr<Outcome> start(const std::shared_ptr<ObjectStorageClient>& client,
                                   std::shared_ptr<ObjectStorageUploadTask> task) {
        // The handlers share ownership of the outcome, so a callback that comes after a wait has
        // timed out still writes to live memory.
        auto outcome = std::make_shared<Outcome>();
        // Both handlers are set before the task is put. The cancelling test starts two tasks on
        // one client and expects each result in its own outcome, so it relies on a task keeping
        // the handlers that were in place when it was put.
        client->setCompletionHandler([outcome](const std::optional<ObjectStorageResult>& result,
                                               const std::shared_ptr<const ObjectStorageUploadTask>&) {
            if (!dispatch::MainQueue::shared().isMainThread()) outcome->offMainThread = true;
            // A missing result is stored as code 999, so the wait ends and the code check fails
            // with a readable value instead of timing out.
            outcome->result = result.value_or(ObjectStorageResult{999, "absent", ""});
        });
        client->setProgressHandler([outcome](int64_t step, int64_t written, int64_t expected) {
            if (!dispatch::MainQueue::shared().isMainThread()) outcome->offMainThread = true;
            outcome->progress.push_back({step, written, expected});
        });
        client->putTask(std::move(task));
        return outcome;
    }

    std::shared_ptr<ObjectStorageUploadTask> multipartTask(const std::string& file, const std::string& name) const {
        // After the signature come the bucket, the object name, an attribute, the folder and the
        // insert-only flag. With the name "a.mp4" the object is addressed as /video/site42/a.mp4.
        auto task = ObjectStorageUploadTask::create(file, sign(), "video", name, "", "site42", false);
        task->setMultipart(true);
        return task;
    }

    // How often the front answered each part of an upload, by part number; `stored`: only with success.
    std::map<int, int> partsSeen(const std::string& name, bool stored = false) const {
        std::map<int, int> seen;
        // The number follows the prefix directly and atoi stops at the first other character, so
        // "2&uploadId=..." counts for part 2. A part sent three times has the count 3.
        const std::string prefix = "/video/site42/" + name + "?partNumber=";
        for (const auto& e : front_.exchanges()) {
            if (e.method == "PUT" && e.target.rfind(prefix, 0) == 0 && (!stored || e.status == 200))
                ++seen[std::atoi(e.target.c_str() + prefix.size())];
        }
        return seen;
    }

    // Waits in a fault rule, on the front's thread, until the predicate holds or the I/O time-out passes.
    static bool waitInFront(const std::function<bool()>& predicate) {
        // The limit keeps a rule from holding its request for ever: once it passes, the request
        // goes on, and the test fails on the false it stored. The predicates read the front's
        // exchanges, so the front must be able to hand those out while a rule runs.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::ioTimeoutSeconds);
        while (!predicate()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The stored object as s3rver serves it; nothing when it is not there.
    std::optional<std::string> stored(const std::string& path, httplib::Headers* headers = nullptr) const {
        // Goes to the storage server over plain HTTP and past the front, so these lookups neither
        // need a signature nor appear among the recorded exchanges.
        httplib::Client direct("127.0.0.1", s3_.port());
        // Callers pass a path that is already percent-encoded; encoding it again would turn "%E7"
        // into "%25E7" and miss the object.
        direct.set_url_encode(false);
        auto reply = direct.Get(path.c_str());
        // A failed connection gives nothing too, just as a missing object does.
        if (!reply || reply->status != 200) return std::nullopt;
        if (headers) *headers = reply->headers;
        return reply->body;
    }

    // Whether the upload succeeded and the server holds the file as "site42/name".
    testing::AssertionResult storedWhole(const Outcome& outcome, const std::string& file,
                                         const std::string& name) const {
        if (!outcome.result) return testing::AssertionFailure() << "no result";
        if (outcome.result->code != ObjectStorageResult::kSuccess)
            return testing::AssertionFailure() << outcome.result->code << " " << outcome.result->description;
        // An object that is not there is an empty optional, which differs from any file content,
        // even an empty one. The name goes into the path as it is, so it must need no encoding.
        if (stored("/video/site42/" + name) != readFile(file)) return testing::AssertionFailure() << "not stored whole";
        return testing::AssertionSuccess();
    }

    // Each report has to raise the total, and its step has to be exactly that rise: going from
    // 65,536 to 131,072 needs a step of 65,536. The last total must equal the file size, so bytes
    // counted twice for a part sent again would show. An empty file reports nothing and would fail
    // the first check.
    static void expectSteadyProgress(const Outcome& outcome, int64_t size) {
        ASSERT_FALSE(outcome.progress.empty());
        int64_t last = 0;
        for (const auto& p : outcome.progress) {
            EXPECT_EQ(p.expected, size);
            EXPECT_GT(p.written, last);
            EXPECT_EQ(p.step, p.written - last);
            last = p.written;
        }
        EXPECT_EQ(last, size);
    }

    // The order of these members matters. The authority issues the identity, and the front needs
    // the server's port and the identity, so each is built after what it uses. Destruction runs
    // the other way, and the front goes before the server behind it.
    testsupport::CertificateAuthority authority_;
    // The certificate covers both the name and the address of loopback.
    testsupport::ServerIdentity identity_ = authority_.issue({"localhost"}, {"127.0.0.1"});
    testsupport::S3Server s3_;
    testsupport::S3VerifyingFront front_{s3_.port(), kCredentials, identity_};
    std::filesystem::path folder_;
};

TEST_F(ObjectStorageUploadTest, StoresASmallFileWithOnePut) {
    foundation::Console::Capture console;
    ObjectStorageClient::setLogging(true);
    const std::string file = makeFile("stream1.mp4", 300'000);
    auto client = makeClient();
    auto outcome =
        upload(client, ObjectStorageUploadTask::create(file, sign(), "video", "直播 1.mp4", "replay", "site42", false));
    ObjectStorageClient::setLogging(false);

    ASSERT_EQ(outcome.result->code, ObjectStorageResult::kSuccess) << outcome.result->description;
    // Each UTF-8 byte of the name is escaped by itself: the two Chinese characters take three
    // bytes each, and the space becomes "%20", not "+".
    const std::string path = "/video/site42/%E7%9B%B4%E6%92%AD%201.mp4";
    EXPECT_EQ(outcome.result->sourceURL, front_.origin() + path);
    httplib::Headers headers;
    auto body = stored(path, &headers);
    ASSERT_TRUE(body);
    // Compared inside EXPECT_TRUE, so a mismatch does not print 300,000 bytes of binary content.
    EXPECT_TRUE(*body == readFile(file));
    auto attribute = headers.find("x-amz-meta-attribute");
    ASSERT_NE(attribute, headers.end());
    EXPECT_EQ(attribute->second, "replay");

    auto exchanges = front_.exchanges();
    // A plain store is one request, with no start or completion around it.
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].method, "PUT");
    EXPECT_EQ(exchanges[0].target, path);
    EXPECT_EQ(exchanges[0].refusal, "");
    expectSteadyProgress(outcome, 300'000);
    EXPECT_FALSE(outcome.offMainThread);

    // An empty file is stored too, without a progress report (there is nothing to divide by).
    const std::string empty = makeFile("empty.mp4", 0);
    outcome = upload(client, ObjectStorageUploadTask::create(empty, sign(), "video", "empty.mp4", "", "site42", false));
    ASSERT_EQ(outcome.result->code, ObjectStorageResult::kSuccess) << outcome.result->description;
    EXPECT_TRUE(outcome.progress.empty());
    EXPECT_EQ(stored("/video/site42/empty.mp4"), std::optional<std::string>(""));

    // The client speaks, but never of its secrets.
    EXPECT_TRUE(console.contains("object storage: PUT /video/site42/"));
    // The line found just above shows that something was captured; with an empty log this loop
    // would pass without having checked anything.
    for (const auto& line : console.lines()) {
        EXPECT_EQ(line.find(kCredentials.secretAccessKey), std::string::npos) << line;
        EXPECT_EQ(line.find(kCredentials.sessionToken), std::string::npos) << line;
        EXPECT_EQ(line.find("Signature"), std::string::npos) << line;
    }
}

TEST_F(ObjectStorageUploadTest, StoresALargeFileInParts) {
    const std::string file = makeFile("stream2.mp4", 200'000);
    auto client = makeClient();
    client->setPartSize(65'536);
    auto task = ObjectStorageUploadTask::create(file, sign(), "video", "stream2.mp4", "", "site42", false);
    task->setMultipart(true);
    auto outcome = upload(client, task);

    ASSERT_EQ(outcome.result->code, ObjectStorageResult::kSuccess) << outcome.result->description;
    auto body = stored("/video/site42/stream2.mp4");
    ASSERT_TRUE(body);
    EXPECT_TRUE(*body == readFile(file));

    // Initiate, four parts (three full, one of 3,392 bytes) in whatever order they finished, complete.
    auto exchanges = front_.exchanges();
    ASSERT_EQ(exchanges.size(), 6u);
    EXPECT_EQ(exchanges[0].method + " " + exchanges[0].target, "POST /video/site42/stream2.mp4?uploads=");
    std::map<int, size_t> partSizes;
    // The parts may arrive in any order, so their sizes are gathered by part number. Only four
    // exchanges are looked at, so a part sent twice would leave the map one entry short.
    for (size_t i = 1; i <= 4; ++i) {
        const auto& e = exchanges[i];
        EXPECT_EQ(e.method, "PUT");
        const std::string prefix = "/video/site42/stream2.mp4?partNumber=";
        ASSERT_EQ(e.target.rfind(prefix, 0), 0u) << e.target;
        EXPECT_NE(e.target.find("&uploadId="), std::string::npos) << e.target;
        partSizes[std::atoi(e.target.c_str() + prefix.size())] = e.bodySize;
    }
    // Three full parts hold 196,608 of the 200,000 bytes, which leaves 3,392 for the fourth.
    EXPECT_EQ(partSizes, (std::map<int, size_t>{{1, 65'536}, {2, 65'536}, {3, 65'536}, {4, 3'392}}));
    EXPECT_EQ(exchanges[5].method, "POST");
    EXPECT_NE(exchanges[5].target.find("?uploadId="), std::string::npos);
    for (const auto& e : exchanges) EXPECT_EQ(e.status / 100, 2) << e.method << " " << e.target << " " << e.refusal;

    expectSteadyProgress(outcome, 200'000);
    EXPECT_FALSE(outcome.offMainThread);
}

TEST_F(ObjectStorageUploadTest, PartsGoUpFourAtATime) {
    // This is 392,216 bytes: five full parts and a last one of 64,536, so two parts have to wait
    // while four are on their way.
    const std::string file = makeFile("side.mp4", 6 * 65'536 - 1'000);
    front_.holdParts(true);
    auto outcome = start(makeClient(65'536), multipartTask(file, "side.mp4"));
    // The front holds the parts that reach it: four arrive together.
    EXPECT_TRUE(testsupport::waitFor([&] { return front_.partsInFlight() == 4; })) << front_.partsInFlight();
    // The upload cannot finish before the held parts are let go, so this comes ahead of the wait
    // for the result.
    front_.holdParts(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return outcome->result.has_value(); }));

    EXPECT_TRUE(storedWhole(*outcome, file, "side.mp4"));
    // Read after the whole upload, so it shows that the limit also held when parts 5 and 6 took
    // the places of finished ones.
    EXPECT_EQ(front_.mostPartsInFlight(), 4);
    EXPECT_EQ(partsSeen("side.mp4"), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}));
    expectSteadyProgress(*outcome, 6 * 65'536 - 1'000);
}

// The front refuses a completion whose parts are not in ascending order.
TEST_F(ObjectStorageUploadTest, PartsThatFinishOutOfOrderAreCompletedInOrder) {
    const std::string file = makeFile("order.mp4", 200'000);
    // Written on the front's thread and read on the test's, hence atomic; the rule holds its own
    // share of it.
    auto othersFirst = std::make_shared<std::atomic<bool>>(false);
    front_.setFault(
        [this, othersFirst](const std::string& method,
                            const std::string& target) -> std::optional<testsupport::S3VerifyingFront::Fault> {
            // The "&" in the pattern keeps part 1 from matching part 10 and the like. The file
            // makes four parts, so three stored ones mean that all the others are done before part
            // 1 may go on.
            if (method == "PUT" && target.find("partNumber=1&") != std::string::npos) {
                *othersFirst = waitInFront([this] { return partsSeen("order.mp4", true).size() == 3; });
            }
            return std::nullopt;
        });
    auto outcome = upload(makeClient(65'536), multipartTask(file, "order.mp4"));

    // False here means the wait ran out, and the parts did not finish in the order this test is
    // about.
    EXPECT_TRUE(*othersFirst);
    EXPECT_TRUE(storedWhole(outcome, file, "order.mp4"));
    auto exchanges = front_.exchanges();
    ASSERT_FALSE(exchanges.empty());
    EXPECT_EQ(exchanges.back().method, "POST");
    EXPECT_EQ(exchanges.back().status, 200);
}

TEST_F(ObjectStorageUploadTest, AFailingPartIsTriedAgainAloneWhileTheOthersGoOn) {
    using Fault = testsupport::S3VerifyingFront::Fault;
    const std::string file = makeFile("again.mp4", 200'000);
    // Part 2 loses its connection twice; its first try ends only once the other parts are stored.
    auto tries = std::make_shared<std::atomic<int>>(0);
    auto othersFirst = std::make_shared<std::atomic<bool>>(false);
    front_.setFault(
        [this, tries, othersFirst](const std::string& method, const std::string& target) -> std::optional<Fault> {
            if (method != "PUT" || target.find("partNumber=2&") == std::string::npos) return std::nullopt;
            // Tries 1 and 2 get a default Fault, which drops the connection, and try 3 goes
            // through; that makes the three sends of part 2 expected below. Parts 1, 3 and 4 are
            // sent once, so a retry does not restart the upload.
            const int attempt = ++*tries;
            if (attempt == 1) *othersFirst = waitInFront([this] { return partsSeen("again.mp4", true).size() == 3; });
            return attempt <= 2 ? std::optional(Fault{}) : std::nullopt;
        });
    auto outcome = upload(makeClient(65'536), multipartTask(file, "again.mp4"));

    EXPECT_TRUE(*othersFirst);
    EXPECT_TRUE(storedWhole(outcome, file, "again.mp4"));
    EXPECT_EQ(partsSeen("again.mp4"), (std::map<int, int>{{1, 1}, {2, 3}, {3, 1}, {4, 1}}));
    // The bytes of a part sent again are counted once.
    expectSteadyProgress(outcome, 200'000);
}

TEST_F(ObjectStorageUploadTest, CancellingBreaksOffEveryPartInFlightAndStoresNothing) {
    // Exactly six full parts: four reach the front and are held, and two have not begun when the
    // upload is cancelled.
    const std::string file = makeFile("cancel.mp4", 6 * 65'536);
    front_.holdParts(true);
    auto client = makeClient(65'536);
    auto running = start(client, multipartTask(file, "cancel.mp4"));
    // This task waits on the same client behind the running one. It must still get its own
    // cancelled result, though no request for it may reach the front.
    auto queued =
        start(client, ObjectStorageUploadTask::create(file, sign(), "video", "queued.mp4", "", "site42", false));
    ASSERT_TRUE(testsupport::waitFor([&] { return front_.partsInFlight() == 4; }));
    client->cancelAll();
    // The result comes while the front still holds the parts: their connections are closed.
    ASSERT_TRUE(testsupport::waitFor([&] { return running->result && queued->result; }));
    EXPECT_EQ(running->result->code, ObjectStorageResult::kCancelled) << running->result->description;
    EXPECT_EQ(queued->result->code, ObjectStorageResult::kCancelled) << queued->result->description;
    EXPECT_TRUE(testsupport::waitFor([&] { return front_.partsAbandoned() == 4; })) << front_.partsAbandoned();
    // Let go only after the front has noticed the four closed connections; released earlier, the
    // parts could have been stored.
    front_.holdParts(false);

    auto exchanges = front_.exchanges();
    auto parts = partsSeen("cancel.mp4");
    EXPECT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts.count(5) + parts.count(6), 0u);
    EXPECT_EQ(partsSeen("cancel.mp4", true).size(), 0u);
    const auto& firstPart = *std::find_if(exchanges.begin(), exchanges.end(), [](const auto& e) {
        return e.target.find("partNumber=") != std::string::npos;
    });
    // The marker "&uploadId=" is 10 characters long, so adding 10 lands on the id itself. The id
    // runs to the end of the target, so it has to be the last query item.
    const std::string uploadId = firstPart.target.substr(firstPart.target.find("&uploadId=") + 10);
    EXPECT_TRUE(std::any_of(exchanges.begin(), exchanges.end(), [&](const auto& e) {
        return e.method + " " + e.target == "DELETE /video/site42/cancel.mp4?uploadId=" + uploadId;
    }));
    // A POST with "?uploadId=" is a completion, while the start of an upload has "?uploads=". A
    // cancelled upload must not be completed.
    for (const auto& e : exchanges) {
        EXPECT_FALSE(e.method == "POST" && e.target.find("?uploadId=") != std::string::npos) << e.target;
        EXPECT_EQ(e.target.find("queued.mp4"), std::string::npos) << e.target;
    }
    EXPECT_FALSE(stored("/video/site42/cancel.mp4"));
    EXPECT_FALSE(stored("/video/site42/queued.mp4"));
}

TEST_F(ObjectStorageUploadTest, WrongCredentialsAreRefusedAndStoreNothing) {
    const std::string file = makeFile("stream3.mp4", 10'000);
    struct Case {
        std::string sign;
        const char* refusal;
    };
    // Each case spoils one field and keeps the others right, so the front's refusal can only come
    // from the check for that field.
    const Case cases[] = {
        {sign("not-the-secret"), "the signature does not match"},
        {sign(kCredentials.secretAccessKey, "stale-token"), "missing or wrong session token"},
        {sign(kCredentials.secretAccessKey, kCredentials.sessionToken, "OTHERKEY"), "unknown access key"},
    };
    for (const auto& c : cases) {
        auto outcome = upload(
            makeClient(), ObjectStorageUploadTask::create(file, c.sign, "video", "stream3.mp4", "", "site42", false));
        // The client gets the same status and error code in all three cases; only the reason
        // recorded by the front tells them apart.
        EXPECT_EQ(outcome.result->code, 403) << c.refusal;
        EXPECT_NE(outcome.result->description.find("SignatureDoesNotMatch"), std::string::npos)
            << outcome.result->description;
        EXPECT_EQ(outcome.result->sourceURL, "");
        EXPECT_EQ(front_.exchanges().back().refusal, c.refusal);
    }
    EXPECT_FALSE(stored("/video/site42/stream3.mp4"));
}

TEST_F(ObjectStorageUploadTest, AFailureMidwayAbortsTheMultipartUpload) {
    using Fault = testsupport::S3VerifyingFront::Fault;
    // With parts of 65,536 bytes this makes three parts, the last of 18,928. The case with parts
    // of 32,768 bytes has five.
    const std::string file = makeFile("stream4.mp4", 150'000);
    auto isPart2 = [](const std::string& method, const std::string& target) {
        return method == "PUT" && target.find("partNumber=2&") != std::string::npos;
    };
    auto isCompletion = [](const std::string& method, const std::string& target) {
        return method == "POST" && target.find("?uploadId=") != std::string::npos;
    };
    struct Case {
        const char* name;
        testsupport::S3VerifyingFront::FaultRule fault;
        int64_t partSize;
        int code;
        const char* description;
        // How often the front must see part 2: 3 when that part itself keeps failing, which is the
        // first try and two more, and 1 when the upload fails only at its completion.
        int part2Tries;
    };
    const Case cases[] = {
        {"dropped.mp4",
         [&](const std::string& m, const std::string& t) {
             return isPart2(m, t) ? std::optional(Fault{}) : std::nullopt;
         },
         65'536, ObjectStorageResult::kTransportFailed, "storing part 2: ", 3},
        {"refused.mp4",
         [&](const std::string& m, const std::string& t) {
             return isPart2(m, t) ? std::optional(Fault{500, "<Error><Code>InternalError</Code></Error>"})
                                  : std::nullopt;
         },
         65'536, 500, "storing part 2: HTTP 500 InternalError", 3},
        // A completion can fail after its status line: 200 with an error document.
        {"late.mp4",
         [&](const std::string& m, const std::string& t) {
             return isCompletion(m, t)
                        ? std::optional(Fault{200, "<Error><Code>InternalError</Code><Message>retry</Message></Error>"})
                        : std::nullopt;
         },
         65'536, ObjectStorageResult::kMalformedReply, "completing the multipart upload: HTTP 200 InternalError: retry",
         1},
        // Parts under the service's minimum are refused when the upload completes.
        {"small.mp4", nullptr, 32'768, 400, "InvalidPart: part 1 is smaller than the minimum", 1},
    };
    for (const auto& c : cases) {
        // Replaces the rule of the case before. The last case has a null rule, which leaves the
        // front to judge the parts by its own minimum.
        front_.setFault(c.fault);
        // Exchanges of earlier cases stay in the list, so everything below is looked up from this
        // index on.
        const size_t before = front_.exchanges().size();
        auto client = makeClient();
        client->setPartSize(c.partSize);
        auto task = ObjectStorageUploadTask::create(file, sign(), "video", c.name, "", "site42", false);
        task->setMultipart(true);
        // The client's own account of each try, shown when the front saw a different number.
        foundation::Console::Capture console;
        ObjectStorageClient::setLogging(true);
        auto outcome = upload(client, task);
        ObjectStorageClient::setLogging(false);
        std::string tries;
        for (const auto& line : console.lines()) tries += "\n  " + line;

        EXPECT_EQ(outcome.result->code, c.code) << c.name;
        EXPECT_NE(outcome.result->description.find(c.description), std::string::npos) << outcome.result->description;
        // The abort names the upload the parts went to, and is signed. (s3rver 3.7.1 has no
        // AbortMultipartUpload and answers 405; a full service discards the parts.)
        auto exchanges = front_.exchanges();
        // The least there can be is the start, one part and the abort.
        ASSERT_GE(exchanges.size(), before + 3) << c.name;
        // The entry at `before` is the start, whose target does not carry an id yet; the one after
        // it is a part, which does.
        const auto& firstPart = exchanges[before + 1];
        const std::string uploadId = firstPart.target.substr(firstPart.target.find("&uploadId=") + 10);
        // Parts the front was still storing may be recorded after it.
        const std::string abort = "DELETE /video/site42/" + std::string(c.name) + "?uploadId=" + uploadId;
        auto last = std::find_if(exchanges.begin() + static_cast<long>(before), exchanges.end(),
                                 [&](const auto& e) { return e.method + " " + e.target == abort; });
        ASSERT_NE(last, exchanges.end()) << c.name;
        // An empty refusal means the front accepted the signature of the abort, whatever the
        // server behind it answered.
        EXPECT_EQ(last->refusal, "");
        EXPECT_NE(last->status, 403);
        EXPECT_FALSE(stored("/video/site42/" + std::string(c.name))) << c.name;
        EXPECT_EQ(std::count_if(exchanges.begin() + static_cast<long>(before), exchanges.end(),
                                [&](const auto& e) { return isPart2(e.method, e.target); }),
                  c.part2Tries)
            << c.name << tries;
        // What was reported never goes back.
        int64_t lastWritten = 0;
        for (const auto& p : outcome.progress) {
            EXPECT_GT(p.written, lastWritten);
            lastWritten = p.written;
        }
    }
    // A failed part ends the upload: it is never completed.
    for (const auto& e : front_.exchanges()) {
        // Only these two cases are checked, because the other two fail at the completion and so
        // must have sent one.
        if (e.target.find("/dropped.mp4?") != std::string::npos ||
            e.target.find("/refused.mp4?") != std::string::npos) {
            EXPECT_FALSE(isCompletion(e.method, e.target)) << e.target;
        }
    }
}

// A reply body is read up to 1 MiB: a longer one, to any step, ends the upload as a malformed
// reply, at once and without another try, and nothing is stored.
TEST_F(ObjectStorageUploadTest, ALongReplyEndsTheUploadAsAMalformedReply) {
    using Fault = testsupport::S3VerifyingFront::Fault;
    const std::string file = makeFile("stream7.mp4", 150'000);
    // Three times the limit, so the length alone decides.
    const std::string padding(3 * 1024 * 1024, ' ');
    // The document in front of the padding is a well-formed start reply with an id. Without the
    // length limit it could be accepted, and the upload would go on.
    const std::string longStart =
        "<InitiateMultipartUploadResult><UploadId>long-1</UploadId></InitiateMultipartUploadResult>" + padding;
    auto isStart = [](const std::string& m, const std::string& t) { return m == "POST" && t.ends_with("?uploads="); };
    auto isPart2 = [](const std::string& m, const std::string& t) {
        return m == "PUT" && t.find("partNumber=2&") != std::string::npos;
    };
    auto isCompletion = [](const std::string& m, const std::string& t) {
        return m == "POST" && t.find("?uploadId=") != std::string::npos;
    };
    // A single store has no query, which tells it from the PUT of a part.
    auto isSinglePut = [](const std::string& m, const std::string& t) {
        return m == "PUT" && t.find('?') == std::string::npos;
    };
    using Rule = std::function<bool(const std::string&, const std::string&)>;
    struct Case {
        const char* name;
        bool multipart;
        Rule faulty;
        Fault fault;
        const char* step;
        bool aborts;  // the upload had begun, and is abandoned
    };
    const Case cases[] = {
        {"single.mp4", false, isSinglePut, {200, padding}, "storing the object", false},
        {"start.mp4", true, isStart, {200, longStart}, "starting the multipart upload", false},
        {"part.mp4", true, isPart2, {200, padding}, "storing part 2", true},
        // A status the upload would try again with, but with a body that is not worth reading.
        {"error.mp4",
         true,
         isPart2,
         {503, "<Error><Code>SlowDown</Code>" + padding + "</Error>"},
         "storing part 2",
         true},
        {"complete.mp4", true, isCompletion, {200, padding}, "completing the multipart upload", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule gets its own copies, because the front keeps it after this pass of the loop has
        // ended and calls it on its own thread.
        Rule faulty = c.faulty;
        Fault fault = c.fault;
        front_.setFault([faulty, fault](const std::string& m, const std::string& t) -> std::optional<Fault> {
            return faulty(m, t) ? std::optional(fault) : std::nullopt;
        });
        const size_t before = front_.exchanges().size();
        auto client = makeClient();
        client->setPartSize(65'536);
        auto task = ObjectStorageUploadTask::create(file, sign(), "video", c.name, "", "site42", false);
        task->setMultipart(c.multipart);
        auto outcome = upload(client, task);

        EXPECT_EQ(outcome.result->code, ObjectStorageResult::kMalformedReply) << outcome.result->description;
        EXPECT_EQ(outcome.result->description, std::string(c.step) + ": the reply is longer than 1 MiB");
        EXPECT_EQ(outcome.result->sourceURL, "");
        EXPECT_FALSE(stored("/video/site42/" + std::string(c.name)));
        auto exchanges = front_.exchanges();
        // One matching request means no second try, even for the 503, a status that is tried again
        // when its body is short, as the next test shows.
        EXPECT_EQ(std::count_if(exchanges.begin() + static_cast<long>(before), exchanges.end(),
                                [&](const auto& e) { return faulty(e.method, e.target); }),
                  1);
        // Nothing follows the long reply but the abort of a started multipart upload.
        const auto& last = exchanges.back();
        // An upload whose start reply was too long has no id to abort, and a single store has
        // nothing to abort; for those two the faulty request itself must be the last one.
        if (c.aborts) {
            EXPECT_EQ(last.method + " " + last.target.substr(0, last.target.find('?')),
                      "DELETE /video/site42/" + std::string(c.name));
        } else {
            EXPECT_TRUE(faulty(last.method, last.target)) << last.method << " " << last.target;
        }
    }
}

TEST_F(ObjectStorageUploadTest, ARequestThatMeetsATransientFailureIsTriedAgain) {
    using Fault = testsupport::S3VerifyingFront::Fault;
    const std::string file = makeFile("stream6.mp4", 150'000);
    // The first try of part 2 loses its connection, the first completion meets a 503.
    auto seen = std::make_shared<std::map<std::string, int>>();
    // Parts go up side by side, so the rule may run on several threads at once, and the counts
    // need a lock.
    auto mutex = std::make_shared<std::mutex>();
    front_.setFault([seen, mutex](const std::string& method, const std::string& target) -> std::optional<Fault> {
        std::lock_guard lock(*mutex);
        // The count is raised only for requests that match, and its old value is 0 just once, so
        // the first try fails and later ones pass.
        if (method == "PUT" && target.find("partNumber=2&") != std::string::npos && (*seen)["part2"]++ == 0) {
            return Fault{};
        }
        if (method == "POST" && target.find("?uploadId=") != std::string::npos && (*seen)["complete"]++ == 0) {
            return Fault{503, "<Error><Code>SlowDown</Code></Error>"};
        }
        return std::nullopt;
    });
    auto client = makeClient();
    client->setPartSize(65'536);
    auto task = ObjectStorageUploadTask::create(file, sign(), "video", "stream6.mp4", "", "site42", false);
    task->setMultipart(true);
    auto outcome = upload(client, task);

    ASSERT_EQ(outcome.result->code, ObjectStorageResult::kSuccess) << outcome.result->description;
    EXPECT_TRUE(stored("/video/site42/stream6.mp4") == readFile(file));
    EXPECT_EQ(front_.exchanges().size(), 7u);  // start, parts 1, 2, 2 again, 3, completion twice
    expectSteadyProgress(outcome, 150'000);
}

// Stores two different files under one name with the insert-only flag set. The sizes differ, so
// the final comparison shows which of the two the server kept.
TEST_F(ObjectStorageUploadTest, InsertOnlyNeverReplacesAnObject) {
    const std::string first = makeFile("first.mp4", 5'000);
    const std::string second = makeFile("second.mp4", 6'000);
    auto outcome =
        upload(makeClient(), ObjectStorageUploadTask::create(first, sign(), "video", "once.mp4", "", "site42", true));
    ASSERT_EQ(outcome.result->code, ObjectStorageResult::kSuccess) << outcome.result->description;
    // A new client makes this attempt, so the refusal does not rest on anything the first client
    // object remembers.
    outcome =
        upload(makeClient(), ObjectStorageUploadTask::create(second, sign(), "video", "once.mp4", "", "site42", true));
    EXPECT_EQ(outcome.result->code, ObjectStorageResult::kObjectExists);
    EXPECT_TRUE(stored("/video/site42/once.mp4") == readFile(first));
}

TEST_F(ObjectStorageUploadTest, TasksThatCannotStartEndWithAClearResult) {
    const std::string file = makeFile("stream5.mp4", 1'000);
    struct Case {
        std::string file;
        std::string sign;
        std::string name;
        bool https;
        int code;
        const char* description;
    };
    // A signature complete in its fields that points straight at the storage server over HTTP, so
    // the scheme is what gets it refused.
    const std::string plain = R"({"endpoint":"http://127.0.0.1:)" + std::to_string(s3_.port()) +
                              R"(","accessKeyId":"A","secretAccessKey":"S"})";
    // Bad files, signatures and names have to be caught before anything is sent. The endpoint on
    // port 1 is the exception: that task is valid and fails only when it tries to connect, which
    // is why it reports a transport failure.
    const Case cases[] = {
        {(folder_ / "missing.mp4").string(), sign(), "x.mp4", true, ObjectStorageResult::kFileUnreadable,
         "missing.mp4: No such file or directory"},
        {folder_.string(), sign(), "x.mp4", true, ObjectStorageResult::kFileUnreadable, "not a file"},
        {"", sign(), "x.mp4", true, ObjectStorageResult::kInvalidTask, "there is no file to upload"},
        {file, "", "x.mp4", true, ObjectStorageResult::kInvalidSignature, "the storage signature is empty"},
        {file, R"({"endpoint":"https://x"})", "x.mp4", true, ObjectStorageResult::kInvalidSignature,
         "lacks \"accessKeyId\""},
        {file, R"({"endpoint":"https://x","accessKeyId":"A","secretAccessKey":"S","accountId":"999"})", "x.mp4", true,
         ObjectStorageResult::kInvalidSignature, "for another account"},
        {file, plain, "x.mp4", true, ObjectStorageResult::kInvalidSignature, "the storage endpoint is not HTTPS"},
        {file, R"({"endpoint":"https://127.0.0.1:1","accessKeyId":"A","secretAccessKey":"S"})", "x.mp4", true,
         ObjectStorageResult::kTransportFailed, "storing the object: "},
        {file, sign(), "../escape.mp4", true, ObjectStorageResult::kInvalidTask, "the object name holds \"/\""},
    };
    for (const auto& c : cases) {
        auto client = makeClient();
        client->setHttps(c.https);
        auto outcome =
            upload(client, ObjectStorageUploadTask::create(c.file, c.sign, "video", c.name, "", "site42", false));
        EXPECT_EQ(outcome.result->code, c.code) << c.description;
        // Only a fragment is compared, since the full text can also hold a temporary path or a
        // system message.
        EXPECT_NE(outcome.result->description.find(c.description), std::string::npos) << outcome.result->description;
        EXPECT_TRUE(outcome.progress.empty());
        EXPECT_FALSE(outcome.offMainThread);
    }
    // Several cases carry a good signature for the front, so an empty list proves that their tasks
    // ended before any request was made.
    EXPECT_TRUE(front_.exchanges().empty());
}

}  // namespace
