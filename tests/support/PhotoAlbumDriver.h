#pragma once

#include <atomic>
#include <filesystem>
#include <optional>

#include "dispatch/MainQueue.h"
#include "kits/PhotoAlbum.h"

namespace testsupport {

// The photo album of a test: writes as the running system's does, into the folder it
// is made with (Media/DCIM under the sandbox's home when none), and plays the person
// who answers the app's access request (granted at first). Safe from any thread.
class PhotoAlbumDriver : public kits::PhotoAlbum {
public:
    explicit PhotoAlbumDriver(std::optional<std::filesystem::path> folder = std::nullopt,
                              dispatch::MainQueue& queue = dispatch::MainQueue::shared())
        : PhotoAlbum(queue, std::move(folder)) {}

    void setAccessGranted(bool granted) { granted_ = granted; }

protected:
    bool accessGranted() const override { return granted_.load(); }

private:
    std::atomic<bool> granted_{true};
};

}  // namespace testsupport
