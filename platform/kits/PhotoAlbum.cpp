/*
 * Saves pictures as numbered PNG files, with the folder itself as the record: a save lists it and
 * takes the highest number plus one. Checks, encoding and writing run on the caller's thread, and
 * the outcome, good or bad, leaves as one posted call on the queue.
 */
#include "kits/PhotoAlbum.h"

#include <algorithm>
#include <system_error>

#include "dispatch/MainQueue.h"
#include "foundation/Sandbox.h"
#include "ui/graphics/Image.h"

namespace kits {

namespace {

// "IMG_<n>.png" for a picture's number in the album, and back.
std::string pictureName(long number) { return "IMG_" + std::to_string(number) + ".png"; }

// Gives 0 for a name that is not a picture's, which picturesIn relies on to skip other files.
long pictureNumber(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (!name.starts_with("IMG_") || !name.ends_with(".png")) return 0;
    const std::string digits = name.substr(4, name.size() - 8);
    // At most 9 digits, so std::stol cannot overflow even a 32-bit long.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stol(digits);
}

std::vector<std::filesystem::path> picturesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    // With ec, a folder that does not exist yet gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.is_regular_file(ec) && pictureNumber(entry.path()) > 0) paths.push_back(entry.path());
    }
    // Sorted by number, since as text "IMG_10.png" would come before "IMG_9.png".
    std::sort(paths.begin(), paths.end(),
              [](const auto& a, const auto& b) { return pictureNumber(a) < pictureNumber(b); });
    return paths;
}

// Gaps are not filled again: with pictures 1 and 3 there, the next is 4.
std::string nextName(const std::filesystem::path& dir) {
    auto pictures = picturesIn(dir);
    return pictureName(pictures.empty() ? 1 : pictureNumber(pictures.back()) + 1);
}

}  // namespace

PhotoAlbum::PhotoAlbum(dispatch::MainQueue& queue, std::optional<std::filesystem::path> folder)
    : queue_(queue), folder_(std::move(folder)) {}

std::filesystem::path PhotoAlbum::folder() const {
    if (folder_) return *folder_;
    return foundation::Sandbox::home() / "Media" / "DCIM";
}

void PhotoAlbum::writeImageToSavedPhotosAlbum(std::shared_ptr<ui::Image> image, Completion completion) {
    std::optional<Error> error;
    if (!accessGranted()) {
        error = Error{errorDenied, "the app may not add to the photo album"};
    } else if (!image) {
        error = Error{errorNoPicture, "there is no picture to save"};
    } else {
        auto bytes = image->pngData();
        const auto dir = folder();
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (bytes.empty() || ec || !foundation::Sandbox::writeFileAtomically(dir / nextName(dir), bytes)) {
            error = Error{errorWriteFailed, "the picture could not be written"};
        }
    }
    queue_.post([completion = std::move(completion), image, error] {
        if (completion) completion(image, error);
    });
}

std::vector<std::filesystem::path> PhotoAlbum::savedPictures() const { return picturesIn(folder()); }

}  // namespace kits
