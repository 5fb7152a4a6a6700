/*
 * Follows a recording from the sign request to the stored object. The test fetches a sign from the
 * fake platform, parses it as storage credentials and gives it to an upload task, whose traffic
 * passes a signature-verifying front before it reaches a local S3 server. It then reads the object
 * straight from that server and compares it with the file. This is done once as a simple and once
 * as a multipart upload, with console output captured to look for leaked credentials.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "QVSite/Networking/GetMemberQcloudAppSign.h"
#include "cloud/ObjectStorageClient.h"
#include "cloud/ObjectStorageCredentials.h"
#include "foundation/Console.h"
#include "foundation/Json.h"
#include "support/IoWait.h"
#include "support/S3Server.h"
#include "support/S3VerifyingFront.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakeStorageSignApi.h"

using namespace QVSite;

namespace {

// The secret contains "/" and "+", which would be altered if some step URL-encoded or decoded it
// once too often. The last field has to match the "tj" given to the credentials parser and the
// client.
const testsupport::S3VerifyingFront::Credentials kSession = {"ASIAQVSESSION", "short-lived/secret+1",
                                                             "token-of-the-hour", "tj"};
constexpr const char* kAccount = "1234567890";

struct ReplayUploadSignTest : testing::Test {
    // The platform's reply to the sign request: the "sign" text, or the failure text.
    std::optional<std::string> fetchSign(std::string* failure) {
        // Returns an empty optional when the request fails; the reason is then in *failure.
        // Waiting here turns the two closures into a plain return value.
        auto request = std::make_shared<GetMemberQcloudAppSign>();
        request->HTTPMethod = net::HttpMethod::GET;
        request->URL = GetMemberQcloudAppSign::address();
        bool done = false;
        std::optional<std::string> sign;
        request->completion = [&](const foundation::Json& reply) {
            sign = reply["sign"].string();
            done = true;
        };
        request->failure = [&](const std::string& text) {
            *failure = text;
            done = true;
        };
        request->send();
        EXPECT_TRUE(testsupport::waitFor([&] { return done; }));
        return sign;
    }

    // The fixed seed gives the same bytes on every run. The file name is fixed as well, so a
    // second call overwrites the first file.
    std::string makeFile(size_t size) {
        std::string bytes(size, '\0');
        std::mt19937 random(7);
        for (auto& byte : bytes) byte = static_cast<char>(random());
        auto path = home.path() / "live-7_0.mp4";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        return path.string();
    }

    // The order matters: the front needs the port of s3 and a certificate from the platform, and
    // signs needs both the platform and the front.
    testsupport::TemporaryHome home;
    testsupport::FakePlatform platform;
    testsupport::S3Server s3;
    testsupport::S3VerifyingFront front{s3.port(), kSession, platform.authority().issue({"localhost"}, {"127.0.0.1"})};
    testsupport::FakeStorageSignApi signs{platform, front, kSession, kAccount};
};

}  // namespace

TEST_F(ReplayUploadSignTest, TheSignReplyCarriesCredentialsThatStoreTheRecordingByteForByte) {
    front.setMinimumPartSize(65'536);
    // Both cases use the same size, so only the multipart flag decides the way of uploading. With
    // parts of 65,536 bytes, 200,000 bytes make three full parts (196,608) and a last one of
    // 3,392.
    struct Case {
        const char* name;
        size_t size;
        bool multipart;
    } cases[] = {{"simple", 200'000, false}, {"multipart", 200'000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        foundation::Console::Capture console;
        std::string failure;
        auto sign = fetchSign(&failure);
        ASSERT_TRUE(sign) << failure;
        auto credentials = cloud::ObjectStorageCredentials::parse(*sign, "tj");
        ASSERT_TRUE(credentials);
        EXPECT_EQ(credentials->endpoint, front.origin());
        EXPECT_EQ(credentials->sessionToken, kSession.sessionToken);

        const std::string file = makeFile(c.size);
        auto client = cloud::ObjectStorageClient::create(kAccount, "tj");
        ASSERT_TRUE(client);
        client->setHttps(true);
        client->setPartSize(65'536);
        // Logging is on during the upload so that the leak check below sees what the client
        // prints. The switch is static, so it is turned off again before the checks that can end
        // the test.
        cloud::ObjectStorageClient::setLogging(true);
        std::optional<cloud::ObjectStorageResult> result;
        // The handler has to be in place before the task is queued, or the result could be missed.
        client->setCompletionHandler([&](const auto& r, const auto&) { result = r; });
        auto task = cloud::ObjectStorageUploadTask::create(file, *sign, "video", std::string(c.name) + ".mp4", "",
                                                           "site42", false);
        task->setMultipart(c.multipart);
        client->putTask(task);
        ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
        cloud::ObjectStorageClient::setLogging(false);
        ASSERT_EQ(result->code, cloud::ObjectStorageResult::kSuccess) << result->description;
        // The key joins the folder, the site id and the file name given to the task, as in
        // "/video/site42/simple.mp4".
        const std::string key = "/video/site42/" + std::string(c.name) + ".mp4";
        EXPECT_EQ(result->sourceURL, front.origin() + key);

        // Reading past the front shows what was really stored, independent of any signing.
        httplib::Client direct("127.0.0.1", s3.port());
        auto stored = direct.Get(key.c_str());
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->status, 200);
        std::ifstream in(file, std::ios::binary);
        // A plain truth check keeps a mismatch from printing 200,000 binary bytes.
        EXPECT_TRUE(stored->body == std::string(std::istreambuf_iterator<char>(in), {}));
        for (const auto& e : front.exchanges()) EXPECT_EQ(e.refusal, "") << e.method << " " << e.target;
        // The console never shows the secret or the session token.
        EXPECT_FALSE(console.contains(kSession.secretAccessKey));
        EXPECT_FALSE(console.contains(kSession.sessionToken));
    }
    EXPECT_EQ(signs.signsIssued(), 2);
}
