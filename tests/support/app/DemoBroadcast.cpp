/*
 * Takes a small broadcast from camera to replay. The constructor lists the live room, starts the
 * stream and begins recording it; a main-queue timer then polls the recording's length, and once
 * that is enough the recording is stopped and handed to the storage client. When the upload
 * completes, its handler lists a second room that plays the stored file. These steps chain through
 * callbacks holding a weak reference to alive_, so one that arrives after destruction does
 * nothing. A failure on the way is kept in failure_ and ends the chain.
 */
#include "support/app/DemoBroadcast.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "QVSite/Host/RecordingUploadService.h"
#include "cloud/ObjectStorageClient.h"
#include "cloud/ObjectStorageUploadTask.h"
#include "dispatch/MainQueue.h"
#include "media/StreamingKit.h"
#include "ui/views/View.h"

namespace testsupport {

namespace {

// Short-lived storage credentials, as the platform's sign reply issues them.
const S3VerifyingFront::Credentials kSession = {"ASIADEMOSESSION", "demo-session-secret", "demo-session-token", "tj"};

}  // namespace

// Members are built in the header's order: the S3 server must exist before the front that takes
// its port, and the front before the sign API that takes it.
DemoBroadcast::DemoBroadcast(LoopbackPlatform& platform, FakeLiveApi& live, FakeLiveApi::Room room)
    : live_(live),
      room_(std::move(room)),
      front_(s3_.port(), kSession, platform.authority().issue({"localhost"}, {"127.0.0.1"})),
      signs_(platform, front_, kSession, QVSite::RecordingUploadService::storageAccountId) {
    if (!rtmp_.isRunning()) throw std::runtime_error("the RTMP server did not start: " + rtmp_.errorLog());
    // This replaces whatever address the caller put in the room, so that players reach the local
    // server.
    room_.pullUrl = pullUrl();
    live_.addRoom(room_);
    // A broadcast the demo member starts in the app goes to the same server.
    live_.setStreamBase(rtmp_.applicationUrl());

    // The host's camera goes live and its opening is recorded, as a broadcast records itself.
    recording_ = (std::filesystem::temp_directory_path() / ("qv-demo-broadcast-" + std::to_string(::getpid()) + ".mp4"))
                     .string();
    preview_ = ui::View::create({0, 0, 180, 320});
    kit_ = std::make_shared<media::StreamingKit>();
    kit_->setCaptureDimension(640, 360);
    kit_->startPreview(preview_);
    kit_->streamerBase().startStream(pullUrl());
    if (!kit_->streamerBase().startBypassRecord("file://" + recording_)) {
        fail("the broadcast cannot be recorded to " + recording_);
        return;
    }
    watchRecording();
}

DemoBroadcast::~DemoBroadcast() {
    *alive_ = false;
    if (kit_) {
        kit_->streamerBase().stopBypassRecord();
        kit_->streamerBase().stopStream();
        kit_->stopPreview();
    }
    std::error_code ignored;
    if (!recording_.empty()) std::filesystem::remove(recording_, ignored);
}

void DemoBroadcast::watchRecording() {
    std::weak_ptr<bool> alive = alive_;
    dispatch::MainQueue::shared().postAfterSeconds(0.5, [this, alive] {
        if (alive.expired()) return;
        // A reading of 7.8 seconds posts another look half a second later, so the file may run a
        // little past 8.
        if (kit_->streamerBase().bypassRecordDuration() < replaySeconds) return watchRecording();
        storeRecording();
    });
}

void DemoBroadcast::storeRecording() {
    // The stream stays live; only the recording ends here.
    kit_->streamerBase().stopBypassRecord();
    std::string error;
    storage_ = cloud::ObjectStorageClient::create(QVSite::RecordingUploadService::storageAccountId,
                                                  QVSite::RecordingUploadService::storageRegion, &error);
    if (!storage_) return fail("no storage client: " + error);
    storage_->setHttps(true);
    std::weak_ptr<bool> alive = alive_;
    // alive_ is declared after storage_ and so is destroyed before it: a completion during the
    // client's own teardown already finds it expired.
    storage_->setCompletionHandler([this, alive](const std::optional<cloud::ObjectStorageResult>& result, const auto&) {
        if (alive.expired()) return;
        if (!result || result->code != cloud::ObjectStorageResult::kSuccess || result->sourceURL.empty()) {
            return fail("the replay was not stored: " + (result ? result->description : std::string("not queued")));
        }
        // The replay starts as a copy of the live room, so the owner and the site stay the same,
        // while the stream name and room id get a suffix to stay distinct.
        auto replay = room_;
        replay.streamName = room_.streamName + "_opening";
        replay.roomId = room_.roomId + "_opening";
        replay.pullUrl.clear();
        replay.status = 2;
        replay.sceneName = room_.sceneName.empty() ? "回放" : room_.sceneName + " · 回放";
        replay.videoUrl = result->sourceURL;
        // The mark the recording was cut at (it runs on for a moment past it), so that the
        // card's length is known beforehand: the tour finds the replay by it.
        replay.duration = static_cast<std::int64_t>(replaySeconds);
        // One more than the live room's, so the two rooms do not share a creation time.
        replay.createdAt = room_.createdAt + 1;
        live_.addRoom(replay);
        replayListed_ = true;
        std::cout << "demo platform: the broadcast's first " << replay.duration << " s are a replay at "
                  << replay.videoUrl << std::endl;
    });
    storage_->putTask(cloud::ObjectStorageUploadTask::create(
        recording_, signs_.signText(), QVSite::RecordingUploadService::storageBucket, room_.streamName + "_opening.mp4",
        "", room_.siteId, false));
}

void DemoBroadcast::fail(const std::string& what) {
    failure_ = what;
    std::cerr << "demo platform: " << what << std::endl;
}

}  // namespace testsupport
