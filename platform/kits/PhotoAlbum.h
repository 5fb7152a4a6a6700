#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace kits {

// The device's saved-photos album: pictures written to it land as PNG files in
// the album folder (Media/DCIM under the sandbox's home unless a test set
// another). The person may refuse the app access to the album; then every save
// fails. Main thread.
class PhotoAlbum {
public:
    struct Error {
        int code = 0;
        std::string description;
    };
    // Runs on the main queue once the picture is written (no error) or has failed.
    using Completion = std::function<void(std::shared_ptr<ui::Image> image, std::optional<Error> error)>;

    static constexpr int errorDenied = -1;
    static constexpr int errorNoPicture = -2;
    static constexpr int errorWriteFailed = -3;

    static PhotoAlbum& shared();

    // Writes the picture as the album's next file; the completion always runs, later.
    void writeImageToSavedPhotosAlbum(std::shared_ptr<ui::Image> image, Completion completion);

    // The album's files, oldest first.
    std::vector<std::filesystem::path> savedPictures() const;

    // Test driver: the person's answer to the app's access request (granted at first),
    // and the album's folder (the default one when none).
    void setAccessGranted(bool granted);
    void setFolder(std::optional<std::filesystem::path> folder);
    std::filesystem::path folder() const;
    // Granted access, the default folder.
    void reset();

private:
    PhotoAlbum() = default;

    mutable std::mutex mutex_;
    bool granted_ = true;
    std::optional<std::filesystem::path> folder_;
};

}  // namespace kits
