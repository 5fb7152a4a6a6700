#pragma once

#include <filesystem>
#include <optional>

namespace testsupport {

// A fresh, empty sandbox home for one test: made in the system's temporary folder,
// set as the Sandbox home (so every store drops what it cached and loads from here),
// and removed again, with the previous home restored, when it goes away.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::filesystem::path> previous_;
};

}  // namespace testsupport
