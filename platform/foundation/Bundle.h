#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PlistValue.h"

namespace foundation {

// A folder of resources with its "Info.plist" (XML or binary). The app's main bundle is
// set at start-up (--bundle); until then it is the "Resources" folder beside the running
// program. A missing or malformed Info.plist gives absent values. Safe from any thread.
class Bundle {
public:
    explicit Bundle(std::filesystem::path path);

    static Bundle& main();
    static void setMainPath(const std::filesystem::path& path);

    std::filesystem::path path();

    // The whole Info.plist (absent when missing or malformed, or when it is not a dictionary).
    PlistValue infoDictionary();
    PlistValue infoValue(std::string_view key);
    // Each only when the value has that kind (an integer also from a real, truncated).
    std::optional<std::string> infoString(std::string_view key);
    std::optional<bool> infoBool(std::string_view key);
    std::optional<int64_t> infoInteger(std::string_view key);

    // A regular file "name.ext" (or "name" when ext is empty) directly in the bundle folder.
    // Names that could leave the folder ("/", "..", NUL) are refused.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view ext = {});
    std::optional<std::vector<uint8_t>> dataForResource(std::string_view name, std::string_view ext = {});

private:
    void setPath(std::filesystem::path path);
    const PlistValue& infoLocked();

    std::mutex mutex_;
    std::filesystem::path path_;
    std::optional<PlistValue> info_;  // loaded on first use
};

}  // namespace foundation
