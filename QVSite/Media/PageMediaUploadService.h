#pragma once

#include <memory>
#include <string>

#include "QVSite/Services/AppServices.h"
#include "QVSite/Site/PageCallback.h"
#include "QVSite/Media/PageMediaUploadObserver.h"
#include "ui/graphics/Image.h"

namespace dispatch {
class MainQueue;
}

namespace QVSite {

// The uploads of what the member recorded or picked for a page: each goes to the community
// with the member's access token, and its result comes back to the observer on the main queue.
class PageMediaUploadService : public std::enable_shared_from_this<PageMediaUploadService> {
public:
    inline static const std::string audioMimeType = "audio/*";
    inline static const std::string videoMimeType = "video/*";

    // The token comes from the page services, the upload goes through the configuration service;
    // the results are posted on queue.
    PageMediaUploadService(dispatch::MainQueue& queue, AppServices services)
        : queue_(queue), services_(std::move(services)) {}
    static std::shared_ptr<PageMediaUploadService> create(dispatch::MainQueue& queue, AppServices services) {
        return std::make_shared<PageMediaUploadService>(queue, std::move(services));
    }

    // Held weakly, and strongly by each upload until its result is delivered, as a request
    // holds whoever waits on it.
    void setObserver(std::weak_ptr<PageMediaUploadObserver> observer) { observer_ = std::move(observer); }

    // A voice recording or a video at a "file://" URL; nothing when fileURL is no URL.
    void uploadAudio(const std::string& fileURL);
    void uploadVideo(const std::string& fileURL);
    void uploadPicture(std::shared_ptr<const ui::Image> picture);

private:
    void upload(const std::string& mimeType, std::shared_ptr<const ui::Image> picture, const std::string& fileURL,
                const PageCallback::UploadStep& step);

    dispatch::MainQueue& queue_;
    AppServices services_;
    std::weak_ptr<PageMediaUploadObserver> observer_;
};

}  // namespace QVSite
