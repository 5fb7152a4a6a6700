#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Host/RecordingUploadObserver.h"
#include "cloud/ObjectStorageResult.h"
#include "foundation/Json.h"
#include "media/SegmentJoiner.h"
#include "media/SegmentJoinerDelegate.h"

namespace QVSite {

// The recording of one broadcast and its way to the replay: it owns the segment files from its
// creation, joins several segments into one file, uploads that file to the object storage
// with a sign from the platform, registers the stored file's address with the platform, and
// deletes every recording file when asked. The end screen drives it and shows what its
// observer hears.
class RecordingUploadService : public media::SegmentJoinerDelegate,
                               public std::enable_shared_from_this<RecordingUploadService> {
public:
    // Larger recordings go up in parts.
    static constexpr std::uint64_t multipartThreshold = 20'000'000;
    static constexpr const char* storageRegion = "tj";
    static constexpr const char* storageBucket = "video";

    // The object-storage account of the uploads: the build's setting; tests may change it.
    static std::string storageAccountId;

    RecordingUploadService(std::string siteId, std::string streamName, std::int64_t videoDuration,
                           std::vector<std::string> PathArray);
    static std::shared_ptr<RecordingUploadService> create(std::string siteId, std::string streamName,
                                                          std::int64_t videoDuration,
                                                          std::vector<std::string> PathArray) {
        return std::make_shared<RecordingUploadService>(std::move(siteId), std::move(streamName), videoDuration,
                                                        std::move(PathArray));
    }

    // Held weakly, and strongly while an upload runs, as a request holds whoever waits on it.
    void setObserver(std::weak_ptr<RecordingUploadObserver> observer) { observer_ = std::move(observer); }

    // Fields.
    std::string siteId;
    std::string streamName;
    std::int64_t videoDuration = 0;
    std::vector<std::string> PathArray;
    // The one file that stands for the whole recording: the only segment, or the joined file.
    std::optional<std::string> filePath;
    // All segments together, counted once at creation.
    std::uint64_t fileSize = 0;
    // True once the object storage has taken the recording.
    bool didUpload = false;
    std::shared_ptr<media::SegmentJoiner> concator;

    // Names the file to upload: the only segment at once, else the joined file once the join
    // it starts has finished.
    void prepare();
    void mergeVideo();
    void deleteRecordings();
    // Whether any segment file is there to upload.
    bool hasRecording() const;

    enum class Start {
        started,
        // An upload or a report is running already.
        alreadyRunning,
        // No segment file is there.
        nothingRecorded,
        // The segments are not joined yet; a join that had stopped is started again.
        stillJoining,
    };
    // Signs, uploads and reports the recording. The observer hears recordingUploadStarted
    // before the first request goes out.
    Start upload();
    // Reports a stored file's address again after the report failed; nothing while an upload runs.
    void sendReplayAddress(const std::string& videoUrl);

    // From the start of an upload until the platform has answered the report (or a step failed).
    bool isUploading() const { return uploading_; }
    // Whether the platform has accepted the replay's address.
    bool replayRegistered() const { return replayRegistered_; }

    // The joiner's reports.
    void joinFailed(int code, const std::string& message) override;
    void joinFinished(const std::string& fileUrl) override;
    void joinProgress(double fraction) override;

private:
    void uploadRecording(const foundation::Json& reply);
    void updateUploadProgress(std::int64_t bytesWritten, std::int64_t totalBytesWritten,
                              std::int64_t totalBytesExpected);
    void handleUploadResult(const std::optional<cloud::ObjectStorageResult>& result);
    void reportReplayAddress(const std::string& videoUrl);
    // Ends the upload; the observer to tell is no longer held after that.
    std::shared_ptr<RecordingUploadObserver> endUpload();
    void fail(const std::string& videoUrl);
    std::shared_ptr<RecordingUploadObserver> observer() const { return running_ ? running_ : observer_.lock(); }

    std::weak_ptr<RecordingUploadObserver> observer_;
    std::shared_ptr<RecordingUploadObserver> running_;
    bool uploading_ = false;
    bool replayRegistered_ = false;
};

}  // namespace QVSite
