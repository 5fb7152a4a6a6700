#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "foundation/PlistValue.h"

namespace testsupport {

// A throw-away bundle whose Info.plist is the current main bundle's with some values
// changed (nullopt removes one), set as the main bundle while it lives. Other resources
// are not copied.
class ScratchBundle {
public:
    explicit ScratchBundle(const std::map<std::string, std::optional<foundation::PlistValue>>& changes);
    ~ScratchBundle();
    ScratchBundle(const ScratchBundle&) = delete;
    ScratchBundle& operator=(const ScratchBundle&) = delete;

    // An XML property list of value.
    static std::string xml(const foundation::PlistValue& value);

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace testsupport
