/*
 * Takes the segment files of a broadcast through joining, upload and registration of the replay.
 * An upload is a chain of callbacks: the reply with the sign starts the storage transfer, its
 * result starts the report to the platform, and success and failure both leave through endUpload.
 * The uploading_ flag spans the whole chain and keeps a second one from starting. The callbacks
 * hold the service by shared pointer, so it must be owned by one and outlives its screen while a
 * request is pending.
 */
#include "QVSite/Host/RecordingUploadService.h"

#include <filesystem>
#include <system_error>

#include "QVSite/Chrome/FileSize.h"
#include "QVSite/Networking/GetMemberQcloudAppSign.h"
#include "QVSite/Networking/UploadLivevideoUrl.h"
#include "QVSite/App/StorageAccount.h"
#include "cloud/ObjectStorageClient.h"
#include "cloud/ObjectStorageUploadTask.h"
#include "foundation/Console.h"
#include "foundation/Url.h"

namespace QVSite {

namespace {

void removeIfPresent(const std::string& path) {
    // The error_code overloads keep a file system error from throwing; a file that cannot be
    // removed is passed over silently.
    std::error_code error;
    if (std::filesystem::exists(path, error)) std::filesystem::remove(path, error);
}

}  // namespace

std::string RecordingUploadService::storageAccountId = StorageAccount::accountId;

RecordingUploadService::RecordingUploadService(std::string siteId, std::string streamName, std::int64_t videoDuration,
                                               std::vector<std::string> PathArray)
    : siteId(std::move(siteId)),
      streamName(std::move(streamName)),
      videoDuration(videoDuration),
      PathArray(std::move(PathArray)),
      concator(std::make_shared<media::SegmentJoiner>()) {
    // this-> is needed: the parameter of the same name has been moved from by now, and the plain
    // name would mean it.
    for (const auto& path : this->PathArray) fileSize += fileSizeAtPath(path);
}

// --- Files -----------------------------------------------------------------------

void RecordingUploadService::prepare() {
    if (PathArray.size() == 1)
        filePath = PathArray.front();
    else
        mergeVideo();
}

void RecordingUploadService::deleteRecordings() {
    // With one segment, filePath can only name that same file, so a single removal is enough. With
    // several, the joined file is separate and goes as well.
    if (PathArray.size() == 1) {
        removeIfPresent(PathArray.front());
        return;
    }
    for (const auto& path : PathArray) removeIfPresent(path);
    if (filePath) removeIfPresent(*filePath);
}

bool RecordingUploadService::hasRecording() const {
    for (const auto& path : PathArray) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) return true;
    }
    return false;
}

// --- Join ------------------------------------------------------------------------

void RecordingUploadService::mergeVideo() {
    // The joiner gets a weak reference because this service owns it; a strong one could make a
    // cycle. shared_from_this also rules out calling this from the constructor.
    concator->setDelegate(std::weak_ptr<media::SegmentJoinerDelegate>(shared_from_this()));
    std::vector<std::string> urls;
    for (const auto& path : PathArray) urls.push_back(foundation::fileUrlString(path));
    concator->setFileUrls(urls);
    concator->start();
}

// filePath stays unset after a failed join, so the next upload() finds no joined file and starts
// the join again if the joiner is idle.
void RecordingUploadService::joinFailed(int code, const std::string& message) {
    foundation::Console::print("视频合成失败 " + std::to_string(code) + " " + message);
}

void RecordingUploadService::joinFinished(const std::string& fileUrl) {
    // The URL's path, decoded, so that the file is found whatever characters its folder has.
    constexpr std::string_view scheme = "file://";
    std::optional<std::string> path;
    if (fileUrl.rfind(scheme, 0) == 0)
        path = foundation::percentDecode(std::string_view(fileUrl).substr(scheme.size()));
    if (!path || path->empty()) {
        foundation::Console::print("视频合成完成，但没有文件地址");
        return;
    }
    filePath = *path;
}

void RecordingUploadService::joinProgress(double fraction) {
    foundation::Console::print("视频合成 " + std::to_string(fraction));
}

// --- Upload ----------------------------------------------------------------------

RecordingUploadService::Start RecordingUploadService::upload() {
    if (uploading_) return Start::alreadyRunning;
    if (!hasRecording()) return Start::nothingRecorded;
    // A single segment never waits here, even without prepare(), because uploadRecording takes it
    // straight from PathArray.
    if (PathArray.size() >= 2 && !filePath) {
        if (!concator->isRunning()) mergeVideo();
        return Start::stillJoining;
    }
    // Set before the observer is told, so an upload() called from inside its callback gets
    // alreadyRunning.
    uploading_ = true;
    running_ = observer_.lock();
    if (running_) running_->recordingUploadStarted();

    auto self = shared_from_this();
    auto request = std::make_shared<GetMemberQcloudAppSign>();
    request->HTTPMethod = net::HttpMethod::GET;
    request->URL = GetMemberQcloudAppSign::address();
    request->completion = [self](const foundation::Json& reply) { self->uploadRecording(reply); };
    request->failure = [self](const std::string& failure) {
        foundation::Console::print("上传签名 " + failure);
        self->fail("");
    };
    request->send();
    return Start::started;
}

// The observer is fetched before running_ lets go of it, and the returned pointer keeps it alive
// through its last call. The flag is already cleared by then, so the observer may start a retry
// from that call.
std::shared_ptr<RecordingUploadObserver> RecordingUploadService::endUpload() {
    uploading_ = false;
    auto observer = this->observer();
    running_ = nullptr;
    return observer;
}

void RecordingUploadService::fail(const std::string& videoUrl) {
    if (auto observer = endUpload()) observer->recordingUploadFailed(videoUrl);
}

void RecordingUploadService::uploadRecording(const foundation::Json& reply) {
    const std::string sign = reply["sign"].string();
    const std::string objectName = streamName + ".mp4";
    std::string error;
    auto client = cloud::ObjectStorageClient::create(storageAccountId, storageRegion, &error);
    if (client) client->setHttps(true);
    cloud::ObjectStorageClient::setLogging(true);
    if (!client) {
        // Nothing will report back: end the upload here.
        foundation::Console::print("直播录像上传失败 " + error);
        fail("");
        return;
    }
    auto self = shared_from_this();
    client->setCompletionHandler([self](const std::optional<cloud::ObjectStorageResult>& result, const auto&) {
        self->handleUploadResult(result);
    });
    client->setProgressHandler([self](std::int64_t written, std::int64_t total, std::int64_t expected) {
        self->updateUploadProgress(written, total, expected);
    });
    // With several segments filePath is set by now, since upload() returns stillJoining without
    // it.
    std::string file = PathArray.size() == 1 ? PathArray.front() : filePath.value_or("");
    auto task = cloud::ObjectStorageUploadTask::create(file, sign, storageBucket, objectName, "", siteId, false);
    // fileSize is the sum of the segments, not the measured size of the joined file. The
    // comparison is strict: exactly 20,000,000 bytes still go up in one piece.
    if (task) task->setMultipart(fileSize > multipartThreshold);
    client->putTask(task);
}

void RecordingUploadService::updateUploadProgress(std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                                                  std::int64_t totalBytesExpected) {
    foundation::Console::print("直播录像上传 " + std::to_string(bytesWritten) + " " +
                               std::to_string(totalBytesWritten) + " " + std::to_string(totalBytesExpected));
    if (auto observer = this->observer())
        observer->recordingUploadProgress(bytesWritten, totalBytesWritten, totalBytesExpected);
}

void RecordingUploadService::handleUploadResult(const std::optional<cloud::ObjectStorageResult>& result) {
    // A success code without an address counts as a failure too, because there would be nothing to
    // register with the platform.
    if (!result || result->code != cloud::ObjectStorageResult::kSuccess || result->sourceURL.empty()) {
        if (result)
            foundation::Console::print("直播录像上传失败 " + std::to_string(result->code) + " " + result->description);
        else
            foundation::Console::print("直播录像上传失败");
        fail("");
        return;
    }
    // The observer hears this while didUpload is still false and the upload still counts as
    // running.
    if (auto observer = this->observer()) observer->recordingStored();
    didUpload = true;
    reportReplayAddress(result->sourceURL);
}

void RecordingUploadService::sendReplayAddress(const std::string& videoUrl) {
    if (uploading_) return;
    // Holds the observer for the length of the report, as upload() does; endUpload releases it.
    running_ = observer_.lock();
    reportReplayAddress(videoUrl);
}

void RecordingUploadService::reportReplayAddress(const std::string& videoUrl) {
    // Already true when the storage result leads here; a repeated report through sendReplayAddress
    // needs it set.
    uploading_ = true;
    auto self = shared_from_this();
    UploadLivevideoUrl::create(
        siteId, streamName, videoUrl, videoDuration,
        [self](const foundation::Json&) {
            // Set before the observer is told, so replayRegistered() is already true inside
            // recordingUploadFinished.
            self->replayRegistered_ = true;
            if (auto observer = self->endUpload()) observer->recordingUploadFinished();
        },
        [self, videoUrl](const std::string& failure) {
            foundation::Console::print("回放地址 " + failure);
            // Passing the address on lets the observer call sendReplayAddress with it, which
            // repeats the report without sending the file again.
            self->fail(videoUrl);
        })
        ->send();
}

}  // namespace QVSite
