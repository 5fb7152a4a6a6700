#include "QVSite/Media/FileUploader.h"

#include <filesystem>

#include "QVSite/Site/AccessToken.h"
#include "QVSite/Site/AccessTokenCookie.h"
#include "QVSite/App/Hosts.h"
#include "foundation/Console.h"
#include "foundation/Url.h"

namespace QVSite {

namespace {

// The local path a file URL names: "file://" URLs and absolute paths only.
std::optional<std::string> localPath(const std::string& fileURL) {
    if (!fileURL.empty() && fileURL.front() == '/') return fileURL;
    auto url = foundation::Url::parse(fileURL);
    if (!url || url->scheme() != "file" || (!url->host().empty() && url->host() != "localhost")) return std::nullopt;
    auto path = foundation::percentDecode(url->path());
    if (!path || path->empty() || path->front() != '/' || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

std::string lastPathComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileUploader::FileUploader(std::shared_ptr<ApiConnection> api) : api_(std::move(api)) {}

void FileUploader::uploadFile(const std::string& token, UploadCompletion completion, const std::string& mimeType,
                              std::shared_ptr<const ui::Image> image, const std::string& fileURL) {
    if (token.empty() || !AccessTokenCookie::isAcceptableToken(token)) {
        // Sent as it stands it would name other cookies to the community.
        if (!token.empty()) foundation::Console::print("upload: access token refused, it is not one cookie value");
        if (completion) completion("", false);
        return;
    }
    net::MultipartPart part;
    if (mimeType == imageMimeType) {
        auto data = image ? image->jpegData(0.9) : std::vector<std::uint8_t>();
        if (!data.empty()) {
            part = net::MultipartPart::fromData("file", std::string(data.begin(), data.end()), "qv", mimeType);
        } else {
            // The platform decides what an upload without a picture gets; the part
            // claims no type, since it holds no picture.
            part = net::MultipartPart::fromDataWithoutType("file", "", "");
        }
    } else {
        foundation::Console::print("fileUrl " + fileURL);
        auto path = localPath(fileURL);
        // Only looked at here, never read: the HTTP side streams it when the request goes.
        std::error_code error;
        if (!path || !std::filesystem::is_regular_file(*path, error)) {
            if (completion) completion("", false);
            return;
        }
        // Videos and recordings can be large: the HTTP side streams the file from disk.
        part = net::MultipartPart::fromFile("file", *path, lastPathComponent(*path), mimeType);
    }

    net::SimpleRequest request;
    // Always the production main web host, whichever API host is in force.
    request.url = std::string("https://") + Hosts::webHost + "/club/apiv1/me/upload";
    request.cookies = {{accessTokenKey(), token}};
    request.parts.push_back(std::move(part));
    request.idleTimeoutSeconds = stallTimeoutSeconds;
    api_->client().post(std::move(request), [completion](const net::SimpleReply& reply) {
        if (!completion) return;
        if (reply.success && reply.json) {
            completion((*reply.json)["data"].string(), true);
            return;
        }
        if (!reply.success) foundation::Console::print("error " + reply.text);
        // A successful reply that is not JSON still answers the page, as a failure.
        completion("", false);
    });
}

}  // namespace QVSite
