/*
 * Checks the service's file upload against a fake platform: what the single multipart part holds
 * for pictures and for files, how the reply becomes an address and a success flag, and which
 * inputs are turned down before a request starts. The fixture's upload() turns the callback into a
 * return value by collecting answers under a lock and waiting for the first. Tests of refused
 * input look at the observer of started requests, since a false answer alone would not show that
 * nothing was sent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "QVSite/Services/ConfigService.h"
#include "QVSite/Fixtures/RefusedAccessTokens.h"
#include "QVSite/App/Hosts.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "support/IoWait.h"
#include "support/ScopedStartObserver.h"
#include "support/TemporaryHome.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakeUploadApi.h"
#include "support/app/TestEnvironment.h"
#include "ui/graphics/Image.h"

using namespace QVSite;
using testsupport::FakeUploadApi;

namespace {

// One call of the completion callback, with the thread noted inside the callback, since it can't
// be told afterwards.
struct Result {
    std::string fileUrl;
    bool success = false;
    bool onMainThread = false;
};

class UploadTest : public testing::Test {
protected:
    void SetUp() override { api.acceptToken("member-token"); }

    // Uploads and waits for the one answer.
    std::optional<Result> upload(const std::string& token, const std::string& mimeType,
                                 std::shared_ptr<const ui::Image> image, const std::string& fileURL) {
        // Shared by the callback and this method, so an answer that comes after the wait has given
        // up still finds its mutex and list alive.
        auto state = std::make_shared<std::pair<std::mutex, std::vector<Result>>>();
        service().uploadFile(
            token,
            [state](const std::string& fileUrl, bool success) {
                std::lock_guard lock(state->first);
                state->second.push_back({fileUrl, success, dispatch::MainQueue::shared().isMainThread()});
            },
            mimeType, std::move(image), fileURL);
        auto answered = [state] {
            std::lock_guard lock(state->first);
            return !state->second.empty();
        };
        // No answer in time gives nullopt, which callers tell apart from an answer that reports
        // failure.
        if (!testsupport::waitFor(answered)) return std::nullopt;
        std::lock_guard lock(state->first);
        // Catches a callback that has already run twice by the time the answer is read.
        EXPECT_EQ(state->second.size(), 1u);
        return state->second.front();
    }

    std::string writeFile(const std::string& name, const std::string& bytes) {
        auto path = home.path() / name;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    ConfigService& service() { return environment.config(); }

    testsupport::ScopedStartObserver started;
    testsupport::TemporaryHome home;
    testsupport::FakePlatform platform;
    // Built on the platform, so it has to stay declared after it: members are constructed in order
    // of declaration and destroyed in reverse.
    FakeUploadApi api{platform};
    testsupport::TestEnvironment environment;
};

}  // namespace

TEST_F(UploadTest, ATokenThatIsNotOneCookieValueAnswersAtOnceWithoutARequest) {
    auto path = writeFile("clip.mp4", "mp4");
    // Each token would break out of a single cookie value or is empty: a semicolon starts another
    // cookie, a line break another header, and the rest hold control characters. The explicit
    // length 8 keeps the zero byte and what follows it, where a plain C string would end at "nul".
    std::vector<std::string> tokens = {
        "",       "member-token; admin=1", "member-token\r\nX-Evil: 1", "a\nb", "tab\tbed", std::string("nul\0byte", 8),
        "del\x7f"};
    for (const auto& refused : qvtest::refusedAccessTokens()) tokens.push_back(refused);
    for (const auto& token : tokens) {
        // Both routes are tried, the picture one without a file and the file one with a file that
        // exists, so the token is the sole reason for the refusal.
        for (const auto& [mimeType, fileURL] :
             {std::pair<std::string, std::string>{QVSite::FileUploader::imageMimeType, ""}, {"video/*", path}}) {
            SCOPED_TRACE(testing::PrintToString(token) + " " + mimeType);
            int answers = 0;
            // The callback may capture the local counter by reference because the answer comes
            // before uploadFile returns, which the count right after the call proves without
            // waiting.
            service().uploadFile(
                token,
                [&](const std::string& fileUrl, bool success) {
                    ++answers;
                    EXPECT_EQ(fileUrl, "");
                    EXPECT_FALSE(success);
                },
                mimeType, ui::Image::fromColor(ui::Color::black()), fileURL);
            EXPECT_EQ(answers, 1);
        }
    }
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
}

TEST_F(UploadTest, PictureTravelsAsJpegNamedQvToTheProductionWebHost) {
    // The API connection is pointed at the test host, yet the request must still arrive at the web
    // host: uploads don't follow that setting.
    service().apiConnection().setHost(Hosts::testApiHost);
    auto picture = ui::Image::fromColor(ui::Color::fromHexString("#1DADEA"), {40, 30});
    auto result = upload("member-token", "image/*", picture, "");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fileUrl, FakeUploadApi::fileUrl(1));
    EXPECT_TRUE(result->success);
    // The callback runs off the main thread, so a caller that touches the interface has to switch
    // over itself.
    EXPECT_FALSE(result->onMainThread);

    auto requests = platform.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].host, Hosts::webHost);
    EXPECT_EQ(requests[0].path, FakeUploadApi::path);
    EXPECT_EQ(requests[0].cookies, (std::map<std::string, std::string>{{"access_token", "member-token"}}));
    ASSERT_EQ(requests[0].parts.size(), 1u);
    const auto& part = requests[0].parts[0];
    EXPECT_EQ(part.name, "file");
    EXPECT_EQ(part.fileName, "qv");
    EXPECT_EQ(part.contentType, "image/*");
    auto jpeg = picture->jpegData(0.9);
    EXPECT_EQ(part.bytes, std::string(jpeg.begin(), jpeg.end()));
    // Decoding the sent bytes shows that they are a real picture that kept its 40 by 30 size,
    // which equal bytes alone would not.
    auto decoded = ui::Image::fromData(part.bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), ui::Size(40, 30));
}

// A null picture doesn't stop the upload. The request goes out with an empty part that has neither
// file name nor type, and success then depends on the reply alone.
TEST_F(UploadTest, PictureThatCannotBeEncodedSendsAnEmptyPartWithoutAType) {
    auto result = upload("member-token", "image/*", nullptr, "");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->success);
    auto uploads = api.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].bytes, "");
    EXPECT_EQ(uploads[0].fileName, "");
    EXPECT_EQ(uploads[0].contentType, "");
}

TEST_F(UploadTest, OtherTypesSendTheFileAtTheUrlWithTheirType) {
    // The explicit length keeps the leading zero byte; built from the bare literal, the string
    // would be empty. Such bytes also reveal a file sent as text.
    const std::string bytes("\x00\x01media bytes\xff", 15);
    auto path = writeFile("clip 1.mp4", bytes);
    struct Case {
        std::string mimeType;
        std::string fileURL;
    };
    // A file URL and a plain path must both lead to the same file, so %20 has to be decoded to a
    // space in the URLs, and the part's file name reads "clip 1.mp4".
    const Case cases[] = {
        {"video/*", "file://" + home.path().string() + "/clip%201.mp4"},
        {"audio/*", path},
        // Not the picture type: the file, not the picture, goes.
        {"image/jpeg", "file://" + home.path().string() + "/clip%201.mp4"},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mimeType);
        foundation::Console::Capture console;
        auto result = upload("member-token", c.mimeType, ui::Image::fromColor(ui::Color::black()), c.fileURL);
        ASSERT_TRUE(result);
        // The fixture's fake serves all the cases and numbers its addresses, so the three uploads
        // expect numbers 1, 2 and 3.
        EXPECT_EQ(result->fileUrl, FakeUploadApi::fileUrl(++n));
        EXPECT_TRUE(result->success);
        EXPECT_TRUE(console.contains("fileUrl " + c.fileURL));
        auto part = api.uploads().back();
        EXPECT_EQ(part.bytes, bytes);
        EXPECT_EQ(part.contentType, c.mimeType);
        EXPECT_EQ(part.fileName, "clip 1.mp4");
    }
}

TEST_F(UploadTest, RepliesDecideTheAnswer) {
    auto path = writeFile("voice.aac", "aac");
    struct Case {
        const char* name;
        std::string token;
        // Without a value the fake gives its own reply, which depends on the token; otherwise this
        // status and body are sent.
        std::optional<std::pair<int, std::string>> reply;
        std::string fileUrl;
        bool success;
    };
    // Success needs both a good status and a JSON body, but not an address: {"data":12} with 200
    // answers true with an empty address, while a 500 that carries an address answers false
    // without it.
    const Case cases[] = {
        {"success", "member-token", std::nullopt, FakeUploadApi::fileUrl(1), true},
        {"unknown token", "someone-else", std::nullopt, "", false},
        {"success without data", "member-token", std::pair{200, R"({"msg":"ok"})"}, "", true},
        {"data not text", "member-token", std::pair{200, R"({"data":12})"}, "", true},
        {"error with JSON", "member-token", std::pair{500, R"({"data":"https://x/y"})"}, "", false},
        {"success not JSON", "member-token", std::pair{200, "<html>ok</html>"}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh platform for each case keeps a reply set for one from reaching the next and
        // starts the address count at 1 again.
        testsupport::FakePlatform server;
        FakeUploadApi uploads{server};
        uploads.acceptToken("member-token");
        if (c.reply) uploads.setReply(c.reply->first, c.reply->second);
        auto result = upload(c.token, "audio/*", nullptr, path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->fileUrl, c.fileUrl);
        EXPECT_EQ(result->success, c.success);
    }
}

// The token is accepted and the type asks for a file, so the refusal comes from the URL alone. The
// answer still arrives through the callback rather than being left out.
TEST_F(UploadTest, UnusableFileUrlsAnswerFalseWithoutARequest) {
    struct Case {
        const char* name;
        std::string fileURL;
        bool requestMade;
    };
    const Case cases[] = {
        {"web address", "https://www.quovanta.example/a.mp4", false},
        {"empty", "", false},
        {"missing file", "file:///nonexistent/qv-upload/a.mp4", false},
        {"a folder", home.path().string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = upload("member-token", "video/*", nullptr, c.fileURL);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->fileUrl, "");
        EXPECT_FALSE(result->success);
    }
    EXPECT_EQ(started.urls(), std::vector<std::string>{});
}

TEST_F(UploadTest, DeadServerAnswersFalse) {
    // The fake drops the connection instead of replying, so there is no status or body to judge,
    // and the caller must still get its one answer.
    platform.drop(Hosts::webHost, "POST", FakeUploadApi::path);
    auto result = upload("member-token", "image/*", ui::Image::fromColor(ui::Color::white()), "");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->fileUrl, "");
    EXPECT_FALSE(result->success);
}
