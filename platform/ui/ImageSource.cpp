/*
 * Turns an image name into the path of an existing file by trying candidate file names in each
 * folder of a process-wide list. A mutex guards the list, and lookups work on a copy, so the lock
 * is not held while the disk is checked.
 */
#include "ui/ImageSource.h"

#include <filesystem>
#include <mutex>

namespace ui {

namespace {

std::mutex pathMutex;
std::vector<std::string>& folders() {
    static std::vector<std::string> list;
    return list;
}

bool safeName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length of 3 keeps the NUL in the searched set; a plain literal would end before
    // it.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    return name.find("..") == std::string_view::npos;
}

bool hasImageExtension(std::string_view name) {
    for (std::string_view ext : {".png", ".jpg", ".jpeg", ".PNG", ".JPG", ".JPEG"}) {
        if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) return true;
    }
    return false;
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void ImageSource::setSearchPath(std::vector<std::string> list) {
    std::lock_guard<std::mutex> lock(pathMutex);
    folders() = std::move(list);
}

std::vector<std::string> ImageSource::searchPath() {
    std::lock_guard<std::mutex> lock(pathMutex);
    return folders();
}

std::optional<std::string> ImageSource::pathFor(std::string_view name) {
    if (!safeName(name)) return std::nullopt;
    std::vector<std::string> candidates;
    if (hasImageExtension(name)) {
        candidates.emplace_back(name);
    } else {
        for (const char* scale : {"@2x", "@3x", ""}) {
            for (const char* ext : {".png", ".jpg"}) candidates.push_back(std::string(name) + scale + ext);
        }
    }
    for (const auto& folder : searchPath()) {
        for (const auto& file : candidates) {
            std::string path = (std::filesystem::path(folder) / file).string();
            if (isFile(path)) return path;
        }
    }
    return std::nullopt;
}

}  // namespace ui
