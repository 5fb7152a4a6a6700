/*
 * Loads a site's loading-animation settings and hands a type, an image and half sizes to a
 * completion or a screen. Replies go through handleLoadingConfigReply on the shared ConfigService,
 * which for type 1 asks cachedGifData for the picture. The GIF bytes come from UserDefaults, keyed
 * by their URL, or from a download on a serial worker that callers waiting for the same URL share.
 * loadingDownloads_ holds those callers, the worker and a generation number that lets
 * resetLoadingDownloads disown downloads still running.
 */
#include <cfloat>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "QVSite/ApiHost.h"
#include "QVSite/ConfigService.h"
#include "dispatch/MainQueue.h"
#include "foundation/Console.h"
#include "foundation/Url.h"
#include "foundation/UserDefaults.h"

namespace QVSite {

namespace {

// Ends in a slash because the site id is appended directly: id 12 gives /app/config/loading/12.
constexpr const char* kLoadingConfigPath = "/app/config/loading/";

void sendLoadingRequest(net::SimpleClient& client, const std::string& siteId,
                        ConfigService::LoadingCompletion completion) {
    net::SimpleRequest request;
    request.url = "https://" + apiHost() + kLoadingConfigPath + siteId;
    client.get(std::move(request), [completion = std::move(completion)](const net::SimpleReply& reply) {
        ConfigService::shared().handleLoadingConfigReply(reply, completion);
    });
}

// The platform reads the sizes as single-precision numbers; beyond its range they are infinite.
double asFloat(double value) {
    // Casting a double beyond float's range is undefined in C++, so such values become infinities
    // before the cast. 1e39 exceeds FLT_MAX, about 3.4e38, and gives infinity; 0.1 is merely
    // rounded to the nearest float.
    if (std::isnan(value)) return value;
    if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

void ConfigService::fetchLoadingConfig() {
    auto siteId = appConfigSiteId();
    if (!siteId) {
        foundation::Console::print("site id error ?");
        return;
    }
    // The result itself is ignored. What remains is a side effect: a type 1 reply leaves its GIF
    // in UserDefaults, where a later request finds it without a download.
    sendLoadingRequest(client(), *siteId, [](int64_t, std::shared_ptr<kits::AnimatedImage>, double, double) {});
}

void ConfigService::fetchLoadingConfig(const std::shared_ptr<LoadingScreen>& screen) {
    if (!screen) return;
    auto siteId = appConfigSiteId();
    if (!siteId) {
        foundation::Console::print("site id error ?");
        // Type -1 marks a missing site id, while a request that fails reports type 0.
        screen->setLoadingType(-1);
        return;
    }
    sendLoadingRequest(
        client(), *siteId,
        [screen](int64_t type, std::shared_ptr<kits::AnimatedImage> image, double halfHeight, double halfWidth) {
            screen->applyLoadingGif(type, std::move(image), halfHeight, halfWidth);
        });
}

void ConfigService::handleLoadingConfigReply(const net::SimpleReply& reply, LoadingCompletion completion) {
    // Calling an empty std::function throws, so a no-op stands in for it.
    if (!completion) completion = [](int64_t, std::shared_ptr<kits::AnimatedImage>, double, double) {};
    if (!reply.success) {
        foundation::Console::print("result error " + (reply.error ? reply.error->description : std::string()));
        dispatch::async([completion] { completion(0, nullptr, 0, 0); });
        return;
    }
    if (!reply.json) return;
    const foundation::Json& record = *reply.json;
    std::string pic = record["pic"].string();
    int64_t type = record["type"].integer();
    // The completion takes half sizes: a height of 300 becomes 150.
    double halfHeight = asFloat(record["height"].doubleValue()) * 0.5;
    double halfWidth = asFloat(record["width"].doubleValue()) * 0.5;
    if (type != 1) {
        dispatch::async([completion, type] { completion(type, nullptr, 0, 0); });
        return;
    }
    dispatch::async([completion, pic, halfHeight, halfWidth] {
        ConfigService::shared().cachedGifData(
            pic, [completion, halfHeight, halfWidth](std::optional<std::vector<uint8_t>> bytes) {
                // The image stays null when no bytes came, and the completion still runs with type
                // 1.
                std::shared_ptr<kits::AnimatedImage> image;
                if (bytes) image = kits::AnimatedImage::fromData(std::span<const uint8_t>(*bytes));
                dispatch::async(
                    [completion, image, halfHeight, halfWidth] { completion(1, image, halfHeight, halfWidth); });
            });
    });
}

void ConfigService::cachedGifData(const std::string& url, GifDataHandler handler) {
    auto parsed = foundation::Url::parse(url);
    if (!parsed || !parsed->isHttp() || parsed->host().empty()) {
        dispatch::async([handler] { handler(std::nullopt); });
        return;
    }
    if (auto cached = foundation::UserDefaults::standard().bytes(url)) {
        dispatch::async([handler, bytes = std::move(*cached)]() mutable { handler(std::move(bytes)); });
        return;
    }
    auto& downloads = loadingDownloads_;
    // The first caller for a URL makes the list one long and starts the download; a second and
    // third make it two and three and just wait.
    auto& waiting = downloads.waiting[url];
    waiting.push_back(std::move(handler));
    if (waiting.size() > 1) return;  // joins the download already running

    if (!downloads.worker) downloads.worker = std::make_unique<net::SerialQueue>();
    uint64_t generation = downloads.generation;
    // The download blocks its worker, never the main thread.
    downloads.worker->post([url, generation] {
        net::SimpleClient::FetchResult result =
            net::SimpleClient::fetch(url, loadingGifTimeoutSeconds, loadingGifMaxBytes);
        dispatch::async([url, generation, result = std::move(result)] {
            auto& downloads = ConfigService::shared().loadingDownloads_;
            // A result from before a reset is dropped, even if the same URL has been requested
            // again since; that newer request gets its own download.
            if (generation != downloads.generation) return;
            // The waiting list is taken out before the handlers run, so a handler that asks for
            // the same URL again starts a new entry instead of changing the list being walked.
            auto node = downloads.waiting.extract(url);
            std::optional<std::vector<uint8_t>> bytes;
            if (result.bytes) {
                bytes.emplace(result.bytes->begin(), result.bytes->end());
                foundation::Console::print(url);
                foundation::UserDefaults::standard().set(url, *bytes);
            } else {
                foundation::Console::print("loading animation not downloaded: " + url + " (" +
                                           (result.error ? result.error->description : std::string()) + ")");
            }
            if (node.empty()) return;
            for (auto& waiter : node.mapped()) waiter(bytes);
        });
    });
}

void ConfigService::resetLoadingDownloads() {
    // Raising the number disowns running downloads, and clearing the list drops their handlers
    // uncalled.
    ++loadingDownloads_.generation;
    loadingDownloads_.waiting.clear();
}

}  // namespace QVSite
