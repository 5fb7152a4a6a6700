/*
 * Sends recordings, videos and pictures through one shared path that differs only in MIME type,
 * source and page callback step. The access token is obtained first, then the configuration
 * service uploads, and the relayed result reaches the observer.
 */
#include "QVSite/Media/PageMediaUploadService.h"

#include "QVSite/Services/ConfigService.h"
#include "QVSite/Services/PluginService.h"
#include "dispatch/MainQueue.h"
#include "dispatch/Relay.h"
#include "foundation/Url.h"

namespace QVSite {

void PageMediaUploadService::uploadAudio(const std::string& fileURL) {
    if (!foundation::Url::parse(fileURL)) return;
    upload(audioMimeType, nullptr, fileURL, PageCallback::recordStep);
}

void PageMediaUploadService::uploadVideo(const std::string& fileURL) {
    if (!foundation::Url::parse(fileURL)) return;
    upload(videoMimeType, nullptr, fileURL, PageCallback::videoStep);
}

void PageMediaUploadService::uploadPicture(std::shared_ptr<const ui::Image> picture) {
    upload(FileUploader::imageMimeType, std::move(picture), "", PageCallback::pictureStep);
}

void PageMediaUploadService::upload(const std::string& mimeType, std::shared_ptr<const ui::Image> picture,
                                    const std::string& fileURL, const PageCallback::UploadStep& step) {
    // The uploader answers on the HTTP client's thread; the observer, often a screen, hears it
    // and is let go on the main queue.
    auto finished = dispatch::relay(queue_, [observer = observer_.lock(), step](const std::string& result, bool) {
        // The observer is locked when the upload starts, so a later setObserver affects only later
        // uploads. The success flag is dropped: a failure shows only as an empty result.
        if (observer) observer->mediaUploadFinished(result, step);
    });
    // The callback captures the configuration service and the arguments by value, not this object.
    services_.plugins->withAccessToken(
        [config = services_.config, finished, mimeType, picture, fileURL](const std::string& token) {
            config->uploadFile(token, finished, mimeType, picture, fileURL);
        });
}

}  // namespace QVSite
