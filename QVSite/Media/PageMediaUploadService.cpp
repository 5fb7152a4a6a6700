#include "QVSite/Media/PageMediaUploadService.h"

#include "QVSite/Services/ConfigService.h"
#include "QVSite/Services/PluginService.h"
#include "dispatch/MainQueue.h"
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
    auto observer = observer_.lock();
    services_.plugins->withAccessToken([&queue = queue_, config = services_.config, observer, mimeType, picture,
                                        fileURL, step](const std::string& token) {
        config->uploadFile(
            token,
            // The uploader answers on the HTTP client's thread; the observer hears it on the main queue.
            // The hold on it travels with the answer, so that it is let go there too: a screen whose
            // last holder is the upload must not end on the HTTP thread. The completion runs once.
            [&queue, observer, step](const std::string& result, bool) mutable {
                queue.post([observer = std::move(observer), result, step] {
                    if (observer) observer->mediaUploadFinished(result, step);
                });
            },
            mimeType, picture, fileURL);
    });
}

}  // namespace QVSite
