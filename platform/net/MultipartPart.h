#pragma once

#include <optional>
#include <string>

namespace net {

// One file part of a multipart/form-data body: bytes given here, or read from a
// file when the request is sent.
struct MultipartPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string data;
    std::optional<std::string> filePath;

    static MultipartPart fromData(std::string name, std::string data, std::string fileName, std::string contentType) {
        return MultipartPart{std::move(name), std::move(fileName), std::move(contentType), std::move(data), {}};
    }
    static MultipartPart fromFile(std::string name, std::string path, std::string fileName, std::string contentType) {
        return MultipartPart{std::move(name), std::move(fileName), std::move(contentType), {}, std::move(path)};
    }
};

}  // namespace net
