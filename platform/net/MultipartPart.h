#pragma once

#include <optional>
#include <string>

namespace net {

// One file part of a multipart/form-data body: bytes given here, or a file
// streamed from disk while the request goes out.
struct MultipartPart {
    static constexpr const char* defaultContentType = "application/octet-stream";

    std::string name;
    std::string fileName;
    // Absent: the part carries no Content-Type line.
    std::optional<std::string> contentType = std::string(defaultContentType);
    std::string data;
    std::optional<std::string> filePath;

    // An empty content type stands for the default one.
    static MultipartPart fromData(std::string name, std::string data, std::string fileName, std::string contentType) {
        MultipartPart part = fromDataWithoutType(std::move(name), std::move(data), std::move(fileName));
        part.contentType = contentType.empty() ? std::string(defaultContentType) : std::move(contentType);
        return part;
    }
    static MultipartPart fromFile(std::string name, std::string path, std::string fileName, std::string contentType) {
        MultipartPart part = fromFileWithoutType(std::move(name), std::move(path), std::move(fileName));
        part.contentType = contentType.empty() ? std::string(defaultContentType) : std::move(contentType);
        return part;
    }
    static MultipartPart fromDataWithoutType(std::string name, std::string data, std::string fileName) {
        MultipartPart part;
        part.name = std::move(name);
        part.fileName = std::move(fileName);
        part.contentType.reset();
        part.data = std::move(data);
        return part;
    }
    static MultipartPart fromFileWithoutType(std::string name, std::string path, std::string fileName) {
        MultipartPart part;
        part.name = std::move(name);
        part.fileName = std::move(fileName);
        part.contentType.reset();
        part.filePath = std::move(path);
        return part;
    }
};

}  // namespace net
