#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// Where named images are looked up: the bundle's folders, in order.
class ImageSource {
public:
    static void setSearchPath(std::vector<std::string> folders);
    static std::vector<std::string> searchPath();

    // The file for an image name: "name@2x", "name@3x" then "name", each with ".png" then
    // ".jpg"; a name with an extension is looked up as it is. Names that could leave the
    // folders (separators, "..", NUL) or are empty find nothing.
    static std::optional<std::string> pathFor(std::string_view name);
};

}  // namespace ui
