#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/PlistValue.h"

namespace testsupport {

// A throw-away main bundle, set as the main bundle while it lives; the previous one comes
// back when it goes away. Its Info.plist is the current main bundle's, or an empty one, with
// the changes applied (a nullopt value removes the key). Other resources are not copied.
class ScratchBundle {
public:
    using Changes = std::map<std::string, std::optional<foundation::PlistValue>>;
    enum class Base { current, empty };

    explicit ScratchBundle(const Changes& changes, Base base = Base::current);
    ~ScratchBundle();
    ScratchBundle(const ScratchBundle&) = delete;
    ScratchBundle& operator=(const ScratchBundle&) = delete;

    static foundation::PlistValue text(std::string value) { return foundation::PlistValue(std::move(value)); }
    // The value of "CFBundleURLTypes": one entry whose "CFBundleURLSchemes" lists the schemes.
    static foundation::PlistValue urlSchemes(const std::vector<std::string>& schemes);
    // An XML property list of value.
    static std::string xml(const foundation::PlistValue& value);

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

}  // namespace testsupport
