#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/graphics/Image.h"

namespace net {
class SerialQueue;
}

namespace ui {
class ImageView;
}

namespace kits {

// Downloads pictures by URL, decodes them off the main thread and keeps them in
// memory by the URL's text: the most recently used within a small budget, and beyond
// it those that something (a screen) still holds, without a copy. Concurrent requests
// for one URL share one download. Only http and https are fetched; a body must look
// like a picture (PNG, JPEG, GIF or WebP signature) and decode. Every callback runs on
// the main queue.
class ImageCache {
public:
    using SuccessHandler = std::function<void(std::shared_ptr<ui::Image>)>;
    using FailureHandler = std::function<void(std::string)>;

    struct Configuration {
        std::size_t maxBodyBytes = 5 * 1024 * 1024;
        double timeoutSeconds = 30;
        // Decoded bytes kept in memory beyond what screens hold; the least recently used go
        // first. Two full-screen pictures.
        std::size_t memoryLimitBytes = 8 * 1024 * 1024;
        // Downloads that may wait on the network at once.
        std::size_t workers = 4;
    };

    // The process's cache, created on first use and never destroyed.
    static ImageCache& shared();

    explicit ImageCache(Configuration configuration);
    ImageCache();
    // Waits for downloads already started.
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    // Any thread. Exactly one of the handlers runs, later, on the main queue (a
    // missing failure handler means failures are silent). A GIF gives its first frame;
    // WebP is recognised but cannot be decoded, so it fails.
    void fetch(const std::string& url, SuccessHandler onSuccess, FailureHandler onFailure = {});

    // Main thread. Shows the placeholder at once (none clears the view) and the
    // picture when it arrives, unless the view has been given another URL since.
    // The view is held weakly.
    void setImage(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                  std::shared_ptr<const ui::Image> placeholder = nullptr);

    // The picture kept for the URL, or still held by a screen, if any. Any thread.
    std::shared_ptr<ui::Image> cachedImage(const std::string& url) const;
    void clearMemoryCache();

    enum class ImageFormat { none, png, jpeg, gif, webp };
    // By the leading signature bytes.
    static ImageFormat sniffFormat(std::span<const std::uint8_t> bytes);

    // Failure texts.
    static constexpr const char* kInvalidUrl = "invalid image URL";
    static constexpr const char* kUnsupportedUrl = "image URL must be http or https";
    static constexpr const char* kNotAnImage = "the download is not an image";
    static constexpr const char* kUndecodable = "the image could not be decoded";
    static constexpr const char* kWebpUnsupported = "WebP images cannot be decoded";

private:
    struct State;
    void download(const std::string& url);

    std::shared_ptr<State> state_;
    std::vector<std::unique_ptr<net::SerialQueue>> workers_;
};

}  // namespace kits
