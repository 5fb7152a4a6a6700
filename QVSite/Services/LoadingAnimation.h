#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "kits/AnimatedImage.h"
#include "net/SerialQueue.h"
#include "QVSite/Services/ApiConnection.h"
#include "net/SimpleClient.h"

namespace dispatch {
class MainQueue;
}

namespace QVSite {

// The site screens' loading animation: the settings fetched per screen, and the GIF
// they name kept in user defaults by its URL.
class LoadingAnimation : public std::enable_shared_from_this<LoadingAnimation> {
public:
    // A site screen, as the loading settings reach it.
    class LoadingScreen {
    public:
        virtual ~LoadingScreen() = default;
        virtual void setLoadingType(int64_t type) = 0;
        virtual void applyLoadingGif(int64_t type, std::shared_ptr<kits::AnimatedImage> image, double halfHeight,
                                     double halfWidth) = 0;
    };
    using LoadingCompletion = std::function<void(int64_t type, std::shared_ptr<kits::AnimatedImage> image,
                                                 double halfHeight, double halfWidth)>;
    // The GIF's bytes, shared rather than copied (up to megabytes); null when there are none.
    using GifData = std::shared_ptr<const std::vector<uint8_t>>;
    using GifDataHandler = std::function<void(GifData)>;

    // A download of the animation gives up after this long, or past this size.
    static constexpr double loadingGifTimeoutSeconds = 30;
    static constexpr size_t loadingGifMaxBytes = 5 * 1024 * 1024;

    LoadingAnimation(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api, foundation::UserDefaults& defaults,
                     dispatch::MainQueue& queue);

    // Start-up's prefetch: fills the GIF cache; nobody hears the outcome.
    void fetchLoadingConfig();
    // Delivers the settings to the screen's applyLoadingGif on the main queue, holding the
    // screen until then. Without "QVSiteId" the screen's loading type becomes -1 at once.
    void fetchLoadingConfig(const std::shared_ptr<LoadingScreen>& screen);
    // Any thread. Calls the completion on the main queue: (0, none, 0, 0) for a failed reply,
    // (type, none, 0, 0) for a type other than 1, and for type 1, after the GIF work,
    // (1, image or none, "height" / 2, "width" / 2). A successful reply without JSON calls nothing.
    void handleLoadingConfigReply(const net::SimpleReply& reply, LoadingCompletion completion);
    // Main thread. The bytes stored under url, else one bounded http(s) download, stored under
    // url when it succeeds; calls sharing a URL share the work. Reading, downloading and storing
    // run off the main thread, and bytes once known are kept in memory for the run. The handler
    // runs later on the main queue, with nothing for a failed download or a bad URL.
    void cachedGifData(const std::string& url, GifDataHandler handler);
    // Main thread. Forgets every animation kept in memory or stored in user defaults; downloads
    // in flight still answer their screens.
    void clearGifCache();

private:
    void sendLoadingRequest(const std::string& siteId, LoadingCompletion completion);
    void finish(const std::string& url, GifData bytes);
    // Main thread. The animation decoded from the URL's bytes, shared with the screens that show it.
    std::shared_ptr<kits::AnimatedImage> animation(const std::string& url, const GifData& bytes);

    foundation::Bundle& bundle_;
    std::shared_ptr<ApiConnection> api_;
    foundation::UserDefaults& defaults_;
    dispatch::MainQueue& queue_;

    // Main thread only.
    std::map<std::string, std::vector<GifDataHandler>> waiting_;
    std::map<std::string, GifData> kept_;
    // The decoded animation of each URL while a screen holds it: screens share one copy of
    // its frames, which goes with the last screen.
    std::map<std::string, std::weak_ptr<kits::AnimatedImage>> decoded_;
    // Stored bytes are read on one worker, downloads wait on the other, so a slow download
    // never holds up a GIF that is already stored. The reader goes first: its last blocks may
    // still hand work to the downloader.
    std::unique_ptr<net::SerialQueue> downloader_;
    std::unique_ptr<net::SerialQueue> reader_;
};

}  // namespace QVSite
