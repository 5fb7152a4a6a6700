#pragma once

#include <functional>
#include <memory>
#include <string>

#include "QVSite/Services/ApiConnection.h"
#include "net/SimpleClient.h"
#include "ui/graphics/Image.h"

namespace QVSite {

// Uploads of the member's pictures, videos and recordings to the community.
class FileUploader {
public:
    // The MIME type that makes uploadFile send the picture rather than the file.
    inline static const std::string imageMimeType = "image/*";
    using UploadCompletion = std::function<void(const std::string& fileUrl, bool success)>;
    // How long an upload may stall, sending and receiving nothing, before it fails.
    inline static double stallTimeoutSeconds = 60;

    explicit FileUploader(std::shared_ptr<ApiConnection> api);

    // Uploads a picture (as JPEG at quality 0.9) or the file at fileURL ("file://" URL or absolute
    // path, streamed from disk by the HTTP side) to the community with the member's token as the
    // only cookie. The completion runs once: directly with ("", false) when no request is made (a
    // token that is empty or not one acceptable cookie value, no usable file URL), else on the HTTP client's
    // callback thread with the reply's "data" and true, or ("", false) on failure, also for a
    // successful reply that is not JSON.
    void uploadFile(const std::string& token, UploadCompletion completion, const std::string& mimeType,
                    std::shared_ptr<const ui::Image> image, const std::string& fileURL);

private:
    std::shared_ptr<ApiConnection> api_;
};

}  // namespace QVSite
