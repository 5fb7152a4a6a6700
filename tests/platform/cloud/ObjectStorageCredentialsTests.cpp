/*
 * Checks how storage credentials, object paths and clients are validated before use. Each failing
 * input has to give an empty result and a reason in the caller's error string, and the tests look
 * at both. The first two tests feed JSON sign texts to the parser, the third turns bucket, folder
 * and name into a percent-encoded path, and the last builds clients from an account and a region.
 * Three of the tests are table-driven, so a new rule usually needs just one more row.
 */
#include <gtest/gtest.h>

#include "cloud/ObjectStorageClient.h"
#include "cloud/ObjectStorageCredentials.h"
#include "cloud/ObjectStorageUploadTask.h"

using cloud::ObjectStorageCredentials;

TEST(ObjectStorageCredentialsTest, ReadsEveryMemberOfTheSignText) {
    std::string error;
    auto credentials = ObjectStorageCredentials::parse(
        R"({"endpoint":"https://storage.quovanta.example:9000/","region":"cn-north","accessKeyId":"AKID",
            "secretAccessKey":"s3cr:et","sessionToken":"token","accountId":"1234567890"})",
        "tj", &error);
    // A fatal assertion, because the lines below dereference the result and must not run on an
    // empty one.
    ASSERT_TRUE(credentials) << error;
    // The sign text ends its endpoint in a slash, and the parser drops it while keeping the port.
    EXPECT_EQ(credentials->endpoint, "https://storage.quovanta.example:9000");
    // The caller passed "tj" here too, so a region in the sign text wins over the fallback.
    EXPECT_EQ(credentials->region, "cn-north");
    EXPECT_EQ(credentials->accessKeyId, "AKID");
    // A colon is accepted in the secret, though the table below refuses one in the access key ID.
    EXPECT_EQ(credentials->secretAccessKey, "s3cr:et");
    EXPECT_EQ(credentials->sessionToken, "token");
    EXPECT_EQ(credentials->accountId, "1234567890");

    // Without a region of its own the client's region signs; the token is optional.
    credentials = ObjectStorageCredentials::parse(
        R"({"endpoint":"http://127.0.0.1:1","accessKeyId":"A","secretAccessKey":"S"})", "tj", &error);
    ASSERT_TRUE(credentials) << error;
    EXPECT_EQ(credentials->region, "tj");
    EXPECT_EQ(credentials->sessionToken, "");
}

TEST(ObjectStorageCredentialsTest, RefusesMalformedSignTextsWithTheReason) {
    struct Case {
        const char* sign;
        // A fragment searched for anywhere in the message, so the wording around it can change
        // freely.
        const char* reason;
    };
    // From the "lacks" rows on, each text breaks a single rule, which ties the reason to that
    // rule. In the last row the raw string leaves \r\n as JSON escapes, so real line breaks appear
    // only once the JSON is decoded.
    const Case cases[] = {
        {"", "is empty"},
        {"sig=abc", "is not JSON"},
        {R"(["https://s"])", "is not a JSON object"},
        {R"({"accessKeyId":"A","secretAccessKey":"S"})", "lacks \"endpoint\""},
        {R"({"endpoint":"https://s","secretAccessKey":"S"})", "lacks \"accessKeyId\""},
        {R"({"endpoint":"https://s","accessKeyId":"A"})", "lacks \"secretAccessKey\""},
        {R"({"endpoint":"https://s","accessKeyId":"A","secretAccessKey":""})", "\"secretAccessKey\" is empty"},
        {R"({"endpoint":"https://s","accessKeyId":7,"secretAccessKey":"S"})", "\"accessKeyId\" is not text"},
        {R"({"endpoint":"ftp://s","accessKeyId":"A","secretAccessKey":"S"})", "\"endpoint\" is not an http"},
        {R"({"endpoint":"https://s/bucket","accessKeyId":"A","secretAccessKey":"S"})", "\"endpoint\" is not an http"},
        {R"({"endpoint":"https://u@s","accessKeyId":"A","secretAccessKey":"S"})", "\"endpoint\" is not an http"},
        {R"({"endpoint":"https://s","accessKeyId":"A:B","secretAccessKey":"S"})", "\"accessKeyId\" holds a colon"},
        {R"({"endpoint":"https://s","accessKeyId":"A","secretAccessKey":"S","sessionToken":"t\r\nX-Evil: 1"})",
         "\"sessionToken\" holds spaces or control characters"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a message left by an earlier row cannot satisfy this
        // one.
        std::string error;
        EXPECT_FALSE(ObjectStorageCredentials::parse(c.sign, "tj", &error)) << c.sign;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.sign << " -> " << error;
    }
    // The reason never repeats a secret.
    std::string error;
    ObjectStorageCredentials::parse(R"({"endpoint":"https://s","accessKeyId":"A","secretAccessKey":"hidden value"})",
                                    "tj", &error);
    EXPECT_EQ(error.find("hidden"), std::string::npos) << error;
}

TEST(ObjectStorageUploadTaskTest, KeepsEveryNameInsideItsFolder) {
    struct Case {
        const char* bucket;
        const char* folder;
        const char* name;
        const char* path;  // nullptr: refused
    };
    // Names are encoded byte by byte as UTF-8, with a space becoming %20. An existing percent sign
    // is encoded again: "%2e%2e" becomes "%252e%252e", which decodes once to the literal name and
    // not to "..".
    const Case cases[] = {
        {"video", "site42", "stream1.mp4", "/video/site42/stream1.mp4"},
        {"video", "site 42", "直播 1.mp4", "/video/site%2042/%E7%9B%B4%E6%92%AD%201.mp4"},
        {"video", "site42", "a+b=c&d?.mp4", "/video/site42/a%2Bb%3Dc%26d%3F.mp4"},
        {"video", "site42", "%2e%2e", "/video/site42/%252e%252e"},
        {"video", "site42", "../other.mp4", nullptr},
        {"video", "site42", "..", nullptr},
        {"video", "..", "x.mp4", nullptr},
        {"video", "site42/..", "x.mp4", nullptr},
        {"video", "", "x.mp4", nullptr},
        {"video", "site42", "", nullptr},
        {"Video", "site42", "x.mp4", nullptr},
        {"v", "site42", "x.mp4", nullptr},
        {"video/x", "site42", "x.mp4", nullptr},
    };
    for (const auto& c : cases) {
        // The argument order differs from the table's: name comes before folder. The task is
        // created even for bad names, and the refusal comes from encodedPath.
        auto task = cloud::ObjectStorageUploadTask::create("/tmp/x", "sign", c.bucket, c.name, "", c.folder, false);
        std::string error;
        auto path = task->encodedPath(&error);
        if (c.path) {
            ASSERT_TRUE(path) << c.folder << "/" << c.name << ": " << error;
            EXPECT_EQ(*path, c.path);
        } else {
            EXPECT_FALSE(path) << c.bucket << " " << c.folder << "/" << c.name;
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ObjectStorageClientTest, IsMadeOnlyForATenDigitAccountAndARegion) {
    struct Case {
        const char* account;
        const char* region;
        bool made;
    };
    // The refused accounts have nine digits, eleven digits, and ten characters with a letter among
    // them; the refused regions are empty or hold a colon.
    const Case cases[] = {
        {"1234567890", "tj", true},  {"123456789", "tj", false}, {"12345678901", "tj", false},
        {"12345a7890", "tj", false}, {"1234567890", "", false},  {"1234567890", "t:j", false},
    };
    for (const auto& c : cases) {
        std::string error;
        auto client = cloud::ObjectStorageClient::create(c.account, c.region, &error);
        EXPECT_EQ(client != nullptr, c.made) << c.account << " " << c.region;
        // Checked in both directions: a refusal must set a message, and a success must leave it
        // empty.
        EXPECT_EQ(error.empty(), c.made) << error;
    }
}
