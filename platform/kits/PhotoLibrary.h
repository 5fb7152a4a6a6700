#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
}

namespace kits {

// The device's photo library as the pickers show it: pictures, and movies kept as files.
// Newest last. Main thread.
class PhotoLibrary {
public:
    static PhotoLibrary& shared();

    void addPicture(std::shared_ptr<const ui::Image> picture);
    const std::vector<std::shared_ptr<const ui::Image>>& pictures() const { return pictures_; }
    // A movie file (absolute path) that the library shows.
    void addMovie(std::string path);
    const std::vector<std::string>& movies() const { return movies_; }
    void removeAll();

private:
    PhotoLibrary() = default;
    std::vector<std::shared_ptr<const ui::Image>> pictures_;
    std::vector<std::string> movies_;
};

}  // namespace kits
