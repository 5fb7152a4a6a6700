/*
 * Follows the end screen from the finished broadcast back to the room list: the figures it shows,
 * joining the recorded segments, the upload, the report of the replay address and the deletion of
 * the files. An upload asks for a storage sign, sends the file through a front that checks the
 * signature to a local S3 server, and then registers the address with the live API. open() builds
 * a new screen on a new navigation stack; tests tap through the probe and read alerts, requests,
 * stored objects and files on disk. A failed step must keep the recording, which goes only when
 * the host leaves for the list.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <random>

#include "QVSite/Host/HostEndController.h"
#include "QVSite/Host/HostViewController.h"
#include "QVSite/Host/RecordingUploadService.h"
#include "QVSite/App/Hosts.h"
#include "QVSite/Live/Header/LiveHostView.h"
#include "QVSite/Networking/GetMemberQcloudAppSign.h"
#include "QVSite/Networking/UploadLivevideoUrl.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/Sandbox.h"
#include "support/IoWait.h"
#include "support/MediaFileFacts.h"
#include "support/RecordingSegmentFile.h"
#include "support/S3Server.h"
#include "support/S3VerifyingFront.h"
#include "support/TemporaryHome.h"
#include "support/UiTest.h"
#include "support/app/FakeLiveApi.h"
#include "support/app/FakePlatform.h"
#include "support/app/FakeStorageSignApi.h"
#include "support/app/TestEnvironment.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controllers/Probe.h"
#include "ui/controllers/ProgressHUD.h"
#include "ui/controllers/Snapshot.h"
#include "ui/controllers/Window.h"

using namespace QVSite;

namespace {

namespace fs = std::filesystem;

// The front checks signatures against the same session that the sign API hands out, so an upload
// passes only if it signs with what it was given.
const testsupport::S3VerifyingFront::Credentials kSession = {"ASIAQVSESSION", "short-lived/secret+1",
                                                             "token-of-the-hour", "tj"};
// Tests count the requests to these two paths, or take a path over with an answer of their own.
const char* const kSignPath = "/live/qcloud/appSign";
const char* const kReplayPath = "/live/store/stream/scene/videoUrl";
// Alerts are matched by their whole message, so these must equal the screen's texts to the
// character.
const char* const kUploadFailed = "直播录像上传失败，是否重新上传？";
const char* const kUploadSucceeded = "直播视频上传成功！稍后可观看回放";

// A file that cannot be opened reads as no bytes, while storedObject() gives a marker for a
// missing object, so the two do not compare equal when both are missing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Random bytes, so that a stored copy cannot match by accident.
void writeRandom(const std::string& path, size_t size) {
    std::string bytes(size, '\0');
    // The fixed seed gives the same bytes in every run, so a failure can be repeated. Two files of
    // one size are therefore equal, which is why tests tell recordings apart by path.
    std::mt19937 random(11);
    for (auto& byte : bytes) byte = static_cast<char>(random());
    // The temporary stream closes at the end of this statement, so the file has its full size when
    // the function returns.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

struct HostEndControllerTest : testsupport::UiTest {
    void SetUp() override {
        UiTest::SetUp();
        // The home is new for each test, and the recordings need their folder before the first one
        // is written.
        fs::create_directories(foundation::Sandbox::documents());
        // The room that open() uses by default. Its 5 members and 12 messages appear on the screen
        // as 4 viewers and 12 comments.
        addRoom("live-7", 5, 12);
    }

    void addRoom(const std::string& streamName, int64_t members, int64_t messages) {
        testsupport::FakeLiveApi::Room room;
        room.siteId = "s1";
        room.streamName = streamName;
        room.ownerId = "m1";
        room.status = 2;
        room.memberCount = members;
        room.messageCount = messages;
        live.addRoom(room);
    }

    // Returns a copy of the record as it is now, so ask again after a change. Empty when the
    // platform has no such stream.
    std::optional<testsupport::FakeLiveApi::Room> roomNamed(const std::string& streamName) const {
        for (const auto& room : live.rooms())
            if (room.streamName == streamName) return room;
        return std::nullopt;
    }

    std::string segment(int n, const std::string& name = "live-7") const {
        // The number follows the name directly: segment(0) is live-70.mp4 and segment(1) is
        // live-71.mp4.
        return (foundation::Sandbox::documents() / (name + std::to_string(n) + ".mp4")).string();
    }

    // The end screen pushed over the room list, as the broadcast screen pushes it.
    std::shared_ptr<HostEndController> open(std::vector<std::string> paths, int64_t duration = 3725,
                                            const std::string& streamName = "live-7") {
        auto picture = ui::Image::named("小头像");
        // Assigning these members lets go of what an earlier open() built, so a test can open one
        // screen after another in a loop.
        screen = HostEndController::create(picture, "周末晚会", "s1", streamName, duration, std::move(paths));
        // Kept by the fixture, so that tests can tell whether leaving the end screen brought this
        // very controller back.
        list = recorder("list");
        navigation = ui::NavigationController::create(list);
        window = showInWindow(navigation);
        navigation->pushViewController(screen, false);
        settle();
        return screen;
    }

    std::vector<std::string> alertMessages() const {
        std::vector<std::string> out;
        for (const auto& alert : ui::Probe(window).alerts()) out.push_back(alert.message.value_or(""));
        return out;
    }
    // Looks at all the alerts that are up, not just the top one, and wants the exact message.
    bool showsAlert(const std::string& message) const {
        for (const auto& text : alertMessages())
            if (text == message) return true;
        return false;
    }
    // Chooses an action of the alert on top and lets the dismissal finish.
    bool tapAlert(const std::string& action) {
        auto alerts = ui::Probe(window).alerts();
        // The last alert is the one on top. Without an alert, or without an action of that name,
        // nothing is tapped and the caller gets false.
        if (alerts.empty() || !alerts.back().controller->tapAction(action)) return false;
        settle();
        return true;
    }
    bool tapUpload() const { return ui::Probe(window).tapText("上传视频可回放"); }
    // Waits for an alert with this message, letting the HUD fade on the way.
    bool waitForAlert(const std::string& message) {
        // The result is taken before settling and returned after it, so a timeout is still
        // reported although the queue runs on.
        bool shown = testsupport::waitFor([&] { return showsAlert(message); });
        settle();
        return shown;
    }
    // Counts by path whatever the method, over the whole test. Tests that open several screens
    // compare with a count taken earlier.
    size_t requestsTo(const std::string& path) const {
        size_t n = 0;
        for (const auto& request : platform.requests()) n += request.path == path;
        return n;
    }
    // Reads from the storage server directly, past the verifying front: no signature is needed,
    // and front.exchanges() holds nothing but the upload's own traffic.
    std::string storedObject(const std::string& streamName = "live-7") const {
        httplib::Client direct("127.0.0.1", s3.port());
        auto stored = direct.Get(("/video/s1/" + streamName + ".mp4").c_str());
        return stored && stored->status == 200 ? stored->body : std::string("<missing>");
    }
    // A multipart upload begins with a POST whose query is "uploads", which a single PUT never
    // sends. The exchanges add up over a test, so after one multipart upload this stays true.
    bool sentMultipart() const {
        for (const auto& exchange : front.exchanges())
            if (exchange.method == "POST" && exchange.target.find("uploads") != std::string::npos) return true;
        return false;
    }

    testsupport::TemporaryHome home;
    testsupport::TestEnvironment environment;
    testsupport::FakePlatform platform;
    // The order of these members matters: the live API needs the platform, the front needs the
    // port of the storage server and the platform's certificate authority, and the sign API needs
    // the front. They go in reverse order.
    testsupport::FakeLiveApi live{platform};
    testsupport::S3Server s3;
    testsupport::S3VerifyingFront front{s3.port(), kSession, platform.authority().issue({"localhost"}, {"127.0.0.1"})};
    testsupport::FakeStorageSignApi signs{platform, front, kSession, RecordingUploadService::storageAccountId};
    foundation::Console::Capture console;
    std::shared_ptr<HostEndController> screen;
    std::shared_ptr<testsupport::Recorder> list;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

TEST(HostEndControllerTexts, DurationAndSizeTexts) {
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The hours wrap at a full day: 90000
    // seconds are 25 hours and show as 01:00:00.
    struct Duration {
        int64_t seconds;
        const char* text;
    } durations[] = {
        {3725, "直播时长 01:02:05"}, {90000, "直播时长 01:00:00"}, {0, "直播时长 00:00:00"}, {59, "直播时长 00:00:59"}};
    for (const auto& d : durations) EXPECT_EQ(HostEndController::durationText(d.seconds), d.text) << d.seconds;
    // A megabyte is 1,000,000 bytes here, and the decimals are cut, not rounded: 999,999 bytes
    // show as 0.999 and 12,345,678 as 12.345.
    struct Size {
        uint64_t bytes;
        const char* text;
    } sizes[] = {{12'345'678, "(文件大小12.345MB)"},
                 {1'005'000, "(文件大小1.005MB)"},
                 {999'999, "(文件大小0.999MB)"},
                 {0, "(文件大小0.000MB)"}};
    for (const auto& s : sizes) EXPECT_EQ(HostEndController::fileSizeText(s.bytes), s.text) << s.bytes;
}

TEST_F(HostEndControllerTest, ShowsTheBroadcastsFiguresAndTheCountsTheReplyCarries) {
    writeRandom(segment(0), 1'005'000);
    open({segment(0)});
    // The label holds "0" until the statistics arrive, so any other text means that the reply is
    // in.
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->memberCountLabel()->text() != "0"; }));
    EXPECT_EQ(screen->titleLabel()->text(), "周末晚会");
    EXPECT_EQ(screen->timeLabel()->text(), "直播时长 01:02:05");
    EXPECT_EQ(screen->fileSizeLabel()->text(), "(文件大小1.005MB)");
    // Every viewer but the host, and every comment.
    EXPECT_EQ(screen->memberCountLabel()->text(), "4");
    EXPECT_EQ(screen->commentCountLabel()->text(), "12");
    EXPECT_TRUE(ui::Probe(window).findByText("直播结束"));
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(screen->avatarImageView()->image(), screen->avatarImage);

    // The host is taken off the member count and the result stops at zero. In the row with the
    // lowest 64-bit number, subtracting first would already overflow, so the limit has to be
    // applied before that.
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* members;
        const char* comments;
    } cases[] = {
        // The host counts among the members: no member at all is still no viewer, never -1.
        {"no memberCount", 200, R"({"messageCount":3})", "0", "3"},
        {"no member", 200, R"({"memberCount":0,"messageCount":3})", "0", "3"},
        {"the host alone", 200, R"({"memberCount":1,"messageCount":3})", "0", "3"},
        {"the lowest count there is", 200, R"({"memberCount":-9223372036854775808,"messageCount":3})", "0", "3"},
        {"failure keeps the zeros", 500, "", "0", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the live API's own answer on this path for the screen opened next.
        platform.reply(Hosts::apiHost, "GET", "/live/store/stream/info", c.status, c.body);
        auto failures = [&] {
            size_t n = 0;
            for (const auto& line : console.lines()) n += line.find("直播统计") != std::string::npos;
            return n;
        };
        // Counted before the screen opens, since its request may fail while open() settles. In the
        // failure row the labels keep their zeros, so a new console line is the only sign that the
        // reply has come.
        size_t before = failures();
        open({segment(0)});
        // Every successful row carries 3 comments, so the comment label leaves "0" in each of
        // them. The member label could not serve here, as it ends at "0" throughout.
        ASSERT_TRUE(
            testsupport::waitFor([&] { return screen->commentCountLabel()->text() != "0" || failures() > before; }));
        settle();
        EXPECT_EQ(screen->memberCountLabel()->text(), c.members);
        EXPECT_EQ(screen->commentCountLabel()->text(), c.comments);
    }
}

TEST_F(HostEndControllerTest, Snapshot) {
    writeRandom(segment(0), 12'345'678);
    open({segment(0)});
    // The picture is taken with the counts in place. It is meant for the eye; the checks below go
    // by the frames.
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->commentCountLabel()->text() == "12"; }));
    auto path = fs::temp_directory_path() / "qvsite-host-end.png";
    ASSERT_TRUE(ui::writeSnapshot(*window, path.string()));
    // The picture under the top edge, the buttons under the counts.
    EXPECT_EQ(screen->avatarImageView()->frame(), (ui::Rect{(375 - 80) / 2.0, 92, 80, 80}));
    EXPECT_EQ(screen->uploadButton()->frame().size, (ui::Size{220, 52}));
    EXPECT_EQ(screen->returnButton()->frame().y(), screen->uploadButton()->frame().maxY() + 20);
    // The size text ends 5 points above the button's lower edge, so it lies on the button and not
    // beneath it.
    EXPECT_EQ(screen->fileSizeLabel()->frame().maxY(), screen->uploadButton()->frame().maxY() - 5);
    EXPECT_GT(screen->uploadButton()->frame().y(), screen->memberCountLabel()->frame().maxY());
}

TEST_F(HostEndControllerTest, JoinsTheSegmentsAndUploadsAndRegistersTheJoinedFile) {
    ASSERT_TRUE(testsupport::makeRecordingSegment(segment(0), 1.0));
    ASSERT_TRUE(testsupport::makeRecordingSegment(segment(1), 1.0));
    const uint64_t segments = fs::file_size(segment(0)) + fs::file_size(segment(1));
    open({segment(0), segment(1)}, 2);
    // The size is known at once as the sum of the segments, while filePath stays empty until the
    // join has finished.
    EXPECT_EQ(screen->uploadService()->fileSize, segments);
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->uploadService()->filePath.has_value(); }));
    const std::string joined = *screen->uploadService()->filePath;
    EXPECT_TRUE(fs::exists(joined));
    auto facts = testsupport::MediaFileFacts::read(joined);
    EXPECT_TRUE(facts.readable);
    // Two segments of one second each; the tolerance leaves room for the lengths of frames and
    // audio packets.
    EXPECT_NEAR(facts.seconds, 2.0, 0.3);

    ASSERT_TRUE(tapUpload());
    auto hud = ui::ProgressHUD::HUDForView(screen->view());
    ASSERT_TRUE(hud);
    // Read straight after the tap, before the queue runs again, so the HUD is still at its
    // starting text.
    EXPECT_EQ(hud->label()->text(), "直播视频上传中(0%)\n请耐心等待");
    ASSERT_TRUE(waitForAlert(kUploadSucceeded));
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(screen->view()));
    // Two separate facts: the file is in the storage, and the platform has accepted its address.
    // Only the second makes a replay.
    EXPECT_TRUE(screen->uploadService()->didUpload);
    EXPECT_TRUE(screen->uploadService()->replayRegistered());

    // Byte for byte what the join made, under the site's folder, in one request.
    EXPECT_TRUE(storedObject() == readFile(joined));
    EXPECT_FALSE(sentMultipart());
    for (const auto& e : front.exchanges()) EXPECT_EQ(e.refusal, "") << e.method << " " << e.target;
    auto room = roomNamed("live-7");
    ASSERT_TRUE(room);
    // The registered address is the front's origin followed by the site id and the stream name,
    // the same object that storedObject() reads.
    EXPECT_EQ(room->videoUrl, front.origin() + "/video/s1/live-7.mp4");
    EXPECT_EQ(room->duration, 2);
    EXPECT_EQ(signs.signsIssued(), 1);
    // Shows that the upload did write to the captured console, which gives the three absence
    // checks after it their meaning.
    EXPECT_TRUE(console.contains("直播录像上传"));
    EXPECT_FALSE(console.contains(kSession.secretAccessKey));
    EXPECT_FALSE(console.contains(kSession.sessionToken));
    EXPECT_FALSE(console.contains("Signature="));

    // Once registered, "确定" leaves for the list and takes every recording file with it.
    ASSERT_TRUE(tapAlert("确定"));
    EXPECT_EQ(ui::Probe::visibleViewController(*navigation), list);
    // The two segments go as well as the file made from them.
    for (const auto& path : {segment(0), segment(1), joined}) EXPECT_FALSE(fs::exists(path)) << path;
}

TEST_F(HostEndControllerTest, OneSegmentIsUploadedAsItIsWithoutAJoin) {
    // A single segment over the multipart limit goes up in parts; at the limit in one request.
    struct Case {
        const char* name;
        uint64_t size;
        // The limit itself still counts as a single request. This row order is needed, because
        // sentMultipart() looks at all exchanges so far and would stay true after a multipart row.
        bool multipart;
    } cases[] = {{"at the limit", 20'000'000, false}, {"one byte more", 20'000'001, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own stream, big-0 and big-1, and so its own recording, room and stored
        // object.
        const std::string streamName = "big-" + std::to_string(n++);
        addRoom(streamName, 1, 0);
        const std::string path = segment(0, streamName);
        {
            // The inner scope closes the stream before the file is resized, so the text is on disk
            // by then. Growing the file fills the rest with zeros, which is quicker than writing
            // 20 MB.
            std::ofstream out(path, std::ios::binary);
            out << "recorded";
        }
        fs::resize_file(path, c.size);
        open({path}, 60, streamName);
        // With one segment there is nothing to wait for: the path is set as soon as the screen is
        // open, and it is the recording itself.
        EXPECT_EQ(screen->uploadService()->filePath, path);
        EXPECT_FALSE(screen->uploadService()->concator->isRunning());
        ASSERT_TRUE(tapUpload());
        ASSERT_TRUE(waitForAlert(kUploadSucceeded));
        EXPECT_EQ(sentMultipart(), c.multipart);
        EXPECT_TRUE(storedObject(streamName) == readFile(path));
        ASSERT_TRUE(tapAlert("确定"));
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST_F(HostEndControllerTest, AFailedStepKeepsTheRecordingAndItsRetryFinishesTheUpload) {
    // Each row breaks one step of the upload, sees the failure alert, mends the step and confirms
    // the alert, which starts the retry.
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
        bool stored;       // the file reached the storage before the failure
        int signsOnRetry;  // sign requests after the retry
    };
    // Declared outside the rows, because the sign API made by the first row's mendIt has to go on
    // answering for the rows after it.
    std::unique_ptr<testsupport::FakeStorageSignApi> signsAgain;
    const Case cases[] = {
        {"sign", [&] { platform.reply(Hosts::apiHost, "GET", kSignPath, 500, ""); },
         [&] {
             signsAgain = std::make_unique<testsupport::FakeStorageSignApi>(platform, front, kSession,
                                                                            RecordingUploadService::storageAccountId);
         },
         false, 2},
        {"upload",
         [&] {
             // Only the PUT that stores the file is refused; other methods pass through to the
             // storage server.
             front.setFault([](const std::string& method, const std::string&) {
                 return method == "PUT" ? std::optional<testsupport::S3VerifyingFront::Fault>({403, "<Error/>"})
                                        : std::nullopt;
             });
         },
         [&] { front.setFault({}); }, false, 2},
        // The platform does not know the stream yet: the report fails after the file is stored.
        {"register", [] {}, [&] { addRoom("register", 1, 0); }, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string streamName = c.name;
        // The "register" stream is left unknown to the platform here, and adding it later is what
        // mends that row.
        if (streamName != "register") addRoom(streamName, 1, 0);
        const std::string path = segment(0, streamName);
        writeRandom(path, 300'000);
        c.breakIt();
        open({path}, 30, streamName);
        // Taken before the first tap, so the difference covers both attempts. When signing or
        // storing fails, each attempt asks once, which makes 2; when only the report fails, the
        // retry sends that report alone and the total stays 1.
        size_t signsBefore = requestsTo(kSignPath);
        ASSERT_TRUE(tapUpload());
        ASSERT_TRUE(waitForAlert(kUploadFailed));
        EXPECT_FALSE(ui::ProgressHUD::HUDForView(screen->view()));
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(screen->uploadService()->didUpload, c.stored);
        EXPECT_FALSE(screen->uploadService()->replayRegistered());
        // The retry depends on this: while an upload counts as running, a new one is not started.
        EXPECT_FALSE(screen->uploadService()->isUploading());

        c.mendIt();
        ASSERT_TRUE(tapAlert("确定"));
        ASSERT_TRUE(waitForAlert(kUploadSucceeded));
        EXPECT_EQ(requestsTo(kSignPath) - signsBefore, size_t(c.signsOnRetry));
        // A finished upload does not delete anything yet. The file goes when the success alert is
        // confirmed below.
        EXPECT_TRUE(fs::exists(path));
        EXPECT_TRUE(storedObject(streamName) == readFile(path));
        auto room = roomNamed(streamName);
        ASSERT_TRUE(room);
        EXPECT_EQ(room->videoUrl, front.origin() + "/video/s1/" + streamName + ".mp4");
        EXPECT_EQ(room->duration, 30);
        ASSERT_TRUE(tapAlert("确定"));
        EXPECT_FALSE(fs::exists(path));
    }
}

// The stream is never added to the live API, so the file is stored but its address is refused. The
// screen must then treat the recording as one without a replay.
TEST_F(HostEndControllerTest, AStoredButUnregisteredRecordingIsKeptUntilTheHostConfirms) {
    const std::string path = segment(0, "unknown");
    writeRandom(path, 100'000);
    open({path}, 30, "unknown");
    ASSERT_TRUE(tapUpload());
    ASSERT_TRUE(waitForAlert(kUploadFailed));
    ASSERT_TRUE(screen->uploadService()->didUpload);
    // Cancelling the failure alert means no retry; the host stays on the end screen with the
    // recording.
    ASSERT_TRUE(tapAlert("取消"));
    // Without the platform's record there is no replay: leaving still asks.
    ASSERT_TRUE(ui::Probe(window).tapText("返回列表页"));
    settle();
    EXPECT_TRUE(showsAlert("确定返回列表页？此直播将不可回放"));
    // The second cancel refuses the way back, so both the screen and the file must still be there.
    ASSERT_TRUE(tapAlert("取消"));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(ui::Probe::visibleViewController(*navigation), screen);
}

TEST_F(HostEndControllerTest, ReturningToTheListAsksFirstAndDeletesEveryRecordingFile) {
    ASSERT_TRUE(testsupport::makeRecordingSegment(segment(0), 0.5));
    ASSERT_TRUE(testsupport::makeRecordingSegment(segment(1), 0.5));
    // A recording of another stream in the same folder. It shows that the deletion goes by this
    // broadcast's files and does not empty the folder.
    const std::string other = segment(0, "other");
    writeRandom(other, 1000);
    open({segment(0), segment(1)});
    // Leaving is tried only after the join, so that the joined file exists and has to be deleted
    // too.
    ASSERT_TRUE(testsupport::waitFor([&] { return screen->uploadService()->filePath.has_value(); }));
    const std::string joined = *screen->uploadService()->filePath;

    ASSERT_TRUE(ui::Probe(window).tapText("返回列表页"));
    settle();
    ASSERT_TRUE(showsAlert("确定返回列表页？此直播将不可回放"));
    ASSERT_TRUE(tapAlert("取消"));
    EXPECT_EQ(ui::Probe::visibleViewController(*navigation), screen);
    for (const auto& path : {segment(0), segment(1), joined}) EXPECT_TRUE(fs::exists(path)) << path;

    ASSERT_TRUE(ui::Probe(window).tapText("返回列表页"));
    settle();
    ASSERT_TRUE(tapAlert("确定"));
    EXPECT_EQ(ui::Probe::visibleViewController(*navigation), list);
    // The end screen hides the navigation bar, so leaving has to bring it back for the list.
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    for (const auto& path : {segment(0), segment(1), joined}) EXPECT_FALSE(fs::exists(path)) << path;
    // Another broadcast's file stays.
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(HostEndControllerTest, WithNothingRecordedThereIsNoUploadAndTheHostIsTold) {
    struct Case {
        const char* name;
        // Either no paths at all, or paths to files that were never written. Both must count as
        // nothing recorded, so the missing files add 0 bytes and raise no error.
        std::vector<std::string> paths;
    } cases[] = {{"no segment", {}}, {"segments gone", {segment(0, "gone"), segment(1, "gone")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.paths);
        EXPECT_EQ(screen->fileSizeLabel()->text(), "(文件大小0.000MB)");
        size_t signsBefore = requestsTo(kSignPath);
        ASSERT_TRUE(tapUpload());
        settle();
        EXPECT_TRUE(showsAlert("本次直播没有录制到视频，无法上传回放"));
        EXPECT_FALSE(ui::ProgressHUD::HUDForView(screen->view()));
        // The upload stops before its first step: no sign is asked for when there is no file.
        EXPECT_EQ(requestsTo(kSignPath), signsBefore);
        ASSERT_TRUE(tapAlert("确定"));
        ASSERT_TRUE(ui::Probe(window).tapText("返回列表页"));
        settle();
        // The first "确定" closed the notice, this one answers the question about leaving.
        ASSERT_TRUE(tapAlert("确定"));
        EXPECT_EQ(ui::Probe::visibleViewController(*navigation), list);
    }
}

// Random bytes are no video, so the join ends without a file. The button must then start the join
// again and ask the host to wait, instead of uploading or staying stuck.
TEST_F(HostEndControllerTest, AJoinThatFailedIsStartedAgainByTheUploadButton) {
    writeRandom(segment(0), 5000);  // not a recording: the join fails
    writeRandom(segment(1), 5000);
    open({segment(0), segment(1)});
    // Waits for the join to stop, as filePath is not set by a join that fails.
    ASSERT_TRUE(testsupport::waitFor([&] { return !screen->uploadService()->concator->isRunning(); }));
    ASSERT_FALSE(screen->uploadService()->filePath);
    EXPECT_TRUE(console.contains("视频合成失败"));
    // Counted before the tap: the new join may fail while the tap settles.
    size_t failures = 0;
    for (const auto& line : console.lines()) failures += line.find("视频合成失败") != std::string::npos;
    ASSERT_TRUE(tapUpload());
    settle();
    auto alerts = ui::Probe(window).alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "请稍等");
    EXPECT_EQ(alerts[0].message, "原视频正在处理中...");
    EXPECT_EQ(requestsTo(kSignPath), 0u);
    // The tap started a new join, which fails again on the same files.
    ASSERT_TRUE(testsupport::waitFor([&] {
        size_t now = 0;
        for (const auto& line : console.lines()) now += line.find("视频合成失败") != std::string::npos;
        // Failure lines add up in the console, so one more than before the tap proves that a
        // second join ran.
        return now > failures;
    }));
}

// The sign answer is held back, which keeps the first upload in its first step while further calls
// arrive. They must add neither a HUD nor a request.
TEST_F(HostEndControllerTest, TapsWhileAnUploadRunsStartNothing) {
    std::promise<void> release;
    // A shared future, because the handler has to be copyable and may wait on it for more than one
    // request.
    std::shared_future<void> gate = release.get_future().share();
    platform.route(Hosts::apiHost, "GET", kSignPath,
                   [gate, sign = signs.signText()](const testsupport::CapturedRequest&, testsupport::FakeReply& reply) {
                       gate.wait();
                       reply.body = nlohmann::json{{"sign", sign}}.dump();
                   });
    const std::string path = segment(0);
    writeRandom(path, 100'000);
    open({path});
    // Calls the method directly instead of tapping, so the guard in uploadVideo() itself is
    // tested, whatever the HUD may cover.
    screen->uploadVideo();
    EXPECT_TRUE(screen->uploadService()->isUploading());
    screen->uploadVideo();
    screen->uploadVideo();
    EXPECT_EQ(ui::ProgressHUD::allHUDsForView(screen->view()).size(), 1u);
    release.set_value();
    ASSERT_TRUE(waitForAlert(kUploadSucceeded));
    // Read after the success alert, when both steps are done: three calls made one sign request
    // and one report.
    EXPECT_EQ(requestsTo(kSignPath), 1u);
    EXPECT_EQ(requestsTo(kReplayPath), 1u);
    EXPECT_FALSE(screen->uploadService()->isUploading());
}

TEST_F(HostEndControllerTest, AScreenLeftWhileTheReplayIsReportedLivesUntilTheAnswerAndNoLonger) {
    // The report is held back until the screen has been left; the gate opens in any case.
    struct Gate {
        std::promise<void> release;
        // Declared after the promise because it is initialised from it; members are initialised in
        // the order of declaration.
        std::shared_future<void> opened = release.get_future().share();
        bool open = false;
        void openIt() {
            // A promise can be fulfilled once, and a second set_value() throws. The flag lets the
            // destructor follow an explicit openIt().
            if (!open) release.set_value();
            open = true;
        }
        // A failed ASSERT returns from the test early. Unless the gate opened then, the handler
        // would wait for ever and the platform could not shut down behind it.
        ~Gate() { openIt(); }
    } gate;
    platform.route(Hosts::apiHost, "POST", kReplayPath,
                   [opened = gate.opened](const testsupport::CapturedRequest&, testsupport::FakeReply& reply) {
                       opened.wait();
                       reply.body = R"({"code":0})";
                   });
    const std::string path = segment(0);
    writeRandom(path, 100'000);
    open({path});
    ASSERT_TRUE(tapUpload());
    // The HUD goes once the file is stored; the report runs without it.
    ASSERT_TRUE(testsupport::waitFor([&] { return requestsTo(kReplayPath) == 1; }));
    settle();
    // The upload counts as running until the report is answered, although the file is stored and
    // the HUD has gone.
    ASSERT_TRUE(screen->uploadService()->isUploading());
    ASSERT_TRUE(ui::Probe(window).tapText("返回列表页"));
    settle();
    // The replay is not registered yet, so leaving still asks. Confirming deletes the file without
    // waiting for the report, which no longer needs it.
    ASSERT_TRUE(tapAlert("确定"));
    ASSERT_EQ(ui::Probe::visibleViewController(*navigation), list);
    EXPECT_FALSE(fs::exists(path));
    std::weak_ptr<HostEndController> left = screen;
    // The fixture's own pointer has to go too, or the weak pointer could not expire whatever the
    // screen did.
    screen.reset();
    settle();
    // The running report still answers to the screen, as a request holds whoever waits on it.
    EXPECT_FALSE(left.expired());
    gate.openIt();
    EXPECT_TRUE(testsupport::waitFor([&] { return left.expired(); }));
    // It heard the answer: its alert had no window to show in.
    EXPECT_TRUE(console.contains("whose view is not in the window hierarchy"));
}

TEST_F(HostEndControllerTest, AStorageClientThatCannotBeMadeEndsTheUploadWithTheFailureAlert) {
    const std::string saved = RecordingUploadService::storageAccountId;
    // The account is read when the upload starts, so changing it now is enough. The sign API has
    // already been built with the proper one and keeps answering.
    RecordingUploadService::storageAccountId = "not-an-account";
    const std::string path = segment(0);
    writeRandom(path, 1000);
    open({path});
    ASSERT_TRUE(tapUpload());
    // The result is kept and asserted only after the account is back: the setting is static, and
    // an ASSERT that failed here would return and leave the wrong value for later tests.
    bool shown = waitForAlert(kUploadFailed);
    RecordingUploadService::storageAccountId = saved;
    ASSERT_TRUE(shown);
    EXPECT_FALSE(ui::ProgressHUD::HUDForView(screen->view()));
    EXPECT_FALSE(screen->uploadService()->isUploading());
    EXPECT_TRUE(fs::exists(path));
    // The retry, with the account in place, stores the file.
    ASSERT_TRUE(tapAlert("确定"));
    ASSERT_TRUE(waitForAlert(kUploadSucceeded));
}

TEST_F(HostEndControllerTest, AFinishedJoinNamesTheFileByItsPath) {
    // Opened without segments, so no join of its own can set the path while the rows call
    // joinFinished().
    open({});
    struct Case {
        const char* url;
        // Only a file URL with a path counts, and its escapes are decoded: %20 becomes a space,
        // while %zz is no valid escape and rejects the whole URL. A bare path without the scheme
        // is refused as well.
        std::optional<std::string> filePath;  // after the report
    } cases[] = {{"file:///tmp/live-7_joined.mp4", "/tmp/live-7_joined.mp4"},
                 {"file:///tmp/My%20Documents/live-7_joined.mp4", "/tmp/My Documents/live-7_joined.mp4"},
                 // No usable URL: the file stays unknown.
                 {"", std::nullopt},
                 {"file://", std::nullopt},
                 {"/tmp/live-7_joined.mp4", std::nullopt},
                 {"file:///tmp/bad%zz.mp4", std::nullopt}};
    for (const auto& c : cases) {
        // Cleared for each row, so that a rejected URL is seen to leave it empty and not to keep
        // the path of the row before.
        screen->uploadService()->filePath.reset();
        screen->uploadService()->joinFinished(c.url);
        EXPECT_EQ(screen->uploadService()->filePath, c.filePath) << c.url;
    }
}

TEST_F(HostEndControllerTest, ProgressShowsTheShareWrittenAndNeverDividesByZero) {
    open({});
    auto hud = ui::ProgressHUD::showHUDAddedTo(screen->view(), false);
    // The percentage is cut, not rounded: 19,999,999 of 20,000,000 is 0.99999995 and shows as 99%,
    // so 100% does not appear early. The last row depends on the one before it, as it expects the
    // HUD to be left as it was.
    struct Case {
        int64_t written, expected;
        double progress;
        const char* label;
    } cases[] = {{5'000'000, 20'000'000, 0.25, "直播视频上传中(25%)\n请耐心等待"},
                 {19'999'999, 20'000'000, 19'999'999 / 20'000'000.0, "直播视频上传中(99%)\n请耐心等待"},
                 // Nothing expected: what was shown stays.
                 {0, 0, 19'999'999 / 20'000'000.0, "直播视频上传中(99%)\n请耐心等待"}};
    for (const auto& c : cases) {
        screen->updateUploadProgress(1, c.written, c.expected, hud);
        EXPECT_DOUBLE_EQ(hud->progress(), c.progress) << c.written;
        EXPECT_EQ(hud->label()->text(), c.label) << c.written;
    }
}

TEST_F(HostEndControllerTest, TheConfirmedEndOfABroadcastPushesTheEndScreenOnce) {
    // Answers the request that ends the broadcast; this test needs no more than its success.
    platform.reply(Hosts::apiHost, "POST", "/live/store/stream/ack", 200, "{}");
    auto host = LiveUser::create("m1", "主播");
    auto room = LiveRoom::create("r1", host, "s1", "rtmp://pull", "live-7", 1, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt);
    auto broadcast = HostViewController::create(room, host, "s1", "live-7", "周末晚会");
    environment.handTo(broadcast);
    broadcast->kit = nullptr;
    list = recorder("list");
    navigation = ui::NavigationController::create(list);
    window = showInWindow(navigation);
    navigation->pushViewController(broadcast, false);
    settle();
    // Set by hand in place of a recording. The files need not exist, since only the handing over
    // of their paths is checked.
    broadcast->pathArray = {segment(0), segment(1)};
    broadcast->liveTotalTime = 95;
    broadcast->clickYESButton();
    // A second confirmation before the queue has run, like a double tap. It must not push a second
    // end screen.
    broadcast->clickYESButton();
    settle();
    // The list, the broadcast and one end screen; a fourth controller would mean that the second
    // call had pushed again.
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    auto end = std::dynamic_pointer_cast<HostEndController>(navigation->topViewController());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->liveTitle, "周末晚会");
    EXPECT_EQ(end->siteId, "s1");
    EXPECT_EQ(end->streamName, "live-7");
    EXPECT_EQ(end->videoDuration, 95);
    // Compared in order as well, because the segments are joined in the order of this array.
    EXPECT_EQ(end->uploadService()->PathArray, broadcast->pathArray);
    // The picture the header shows (its placeholder, as the host has none).
    EXPECT_TRUE(end->avatarImage);
    EXPECT_EQ(end->avatarImage, broadcast->headerVC()->hostView()->avatarImageView()->image());
}

}  // namespace
