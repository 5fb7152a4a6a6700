#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dispatch {
class MainQueue;
}
namespace ui {
class Image;
}

namespace kits {

// The device's saved-photos album: pictures written to it land as PNG files in
// the album folder (Media/DCIM under the sandbox's home unless it was made with
// another). The person may refuse the app access to the album; then every save
// fails. Whom the album asks is the implementation's: SystemPhotoAlbum is the
// running system's; tests answer for the person with one of their own. Main thread.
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

    virtual ~PhotoAlbum() = default;
    PhotoAlbum(const PhotoAlbum&) = delete;
    PhotoAlbum& operator=(const PhotoAlbum&) = delete;

    // Writes the picture as the album's next file; the completion always runs, later.
    void writeImageToSavedPhotosAlbum(std::shared_ptr<ui::Image> image, Completion completion);

    // The album's files, oldest first.
    std::vector<std::filesystem::path> savedPictures() const;

    // The album's folder: the one it was made with, else Media/DCIM under the sandbox's home.
    std::filesystem::path folder() const;

protected:
    // Completions run on queue.
    PhotoAlbum(dispatch::MainQueue& queue, std::optional<std::filesystem::path> folder);

    // The person's answer to the app's request to add to the album. Any thread.
    virtual bool accessGranted() const = 0;

private:
    dispatch::MainQueue& queue_;
    const std::optional<std::filesystem::path> folder_;
};

}  // namespace kits
