/*
 * Keeps one process-wide list of pictures and one of movie paths, each in the order added; null
 * pictures and empty paths are silently dropped.
 */
#include "kits/PhotoLibrary.h"

#include "ui/graphics/Image.h"

namespace kits {

PhotoLibrary& PhotoLibrary::shared() {
    static PhotoLibrary library;
    return library;
}

void PhotoLibrary::addPicture(std::shared_ptr<const ui::Image> picture) {
    if (picture) pictures_.push_back(std::move(picture));
}

void PhotoLibrary::addMovie(std::string path) {
    if (!path.empty()) movies_.push_back(std::move(path));
}

void PhotoLibrary::removeAll() {
    pictures_.clear();
    movies_.clear();
}

}  // namespace kits
