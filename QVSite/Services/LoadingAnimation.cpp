#include "QVSite/Services/LoadingAnimation.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "QVSite/Services/SiteIdentity.h"
#include "dispatch/Relay.h"
#include "foundation/Console.h"
#include "foundation/Url.h"

namespace QVSite {

namespace {

constexpr const char* kLoadingConfigPath = "/app/config/loading/";

// The platform reads the sizes as single-precision numbers; beyond its range they are infinite.
double asFloat(double value) {
    if (std::isnan(value)) return value;
    if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

LoadingAnimation::LoadingAnimation(foundation::Bundle& bundle, std::shared_ptr<ApiConnection> api,
                                   foundation::UserDefaults& defaults, dispatch::MainQueue& queue)
    : bundle_(bundle), api_(std::move(api)), defaults_(defaults), queue_(queue) {}

void LoadingAnimation::sendLoadingRequest(const std::string& siteId, LoadingCompletion completion) {
    net::SimpleRequest request;
    request.url = "https://" + api_->host() + kLoadingConfigPath + siteId;
    // Handed on, not copied: no copy of the completion, which holds a screen's indicator, stays here.
    api_->client().get(std::move(request), [self = shared_from_this(),
                                            completion = std::move(completion)](const net::SimpleReply& reply) mutable {
        self->handleLoadingConfigReply(reply, std::move(completion));
    });
}

void LoadingAnimation::fetchLoadingConfig() {
    auto siteId = SiteIdentity::appConfigSiteId(bundle_);
    if (!siteId) {
        foundation::Console::print("site id error ?");
        return;
    }
    sendLoadingRequest(*siteId, [](int64_t, std::shared_ptr<kits::AnimatedImage>, double, double) {});
}

void LoadingAnimation::fetchLoadingConfig(const std::shared_ptr<LoadingScreen>& screen) {
    if (!screen) return;
    auto siteId = SiteIdentity::appConfigSiteId(bundle_);
    if (!siteId) {
        foundation::Console::print("site id error ?");
        screen->setLoadingType(-1);
        return;
    }
    sendLoadingRequest(*siteId, [screen](int64_t type, std::shared_ptr<kits::AnimatedImage> image, double halfHeight,
                                         double halfWidth) {
        screen->applyLoadingGif(type, std::move(image), halfHeight, halfWidth);
    });
}

void LoadingAnimation::handleLoadingConfigReply(const net::SimpleReply& reply, LoadingCompletion completion) {
    // Called on the main queue and released there, whichever thread this runs on.
    completion = dispatch::relay(queue_, std::move(completion));
    if (!reply.success) {
        foundation::Console::print("result error " + (reply.error ? reply.error->description : std::string()));
        completion(0, nullptr, 0, 0);
        return;
    }
    if (!reply.json) return;
    const foundation::Json& record = *reply.json;
    std::string pic = record["pic"].string();
    int64_t type = record["type"].integer();
    double halfHeight = asFloat(record["height"].doubleValue()) * 0.5;
    double halfWidth = asFloat(record["width"].doubleValue()) * 0.5;
    if (type != 1) {
        completion(type, nullptr, 0, 0);
        return;
    }
    queue_.post([self = shared_from_this(), completion, pic, halfHeight, halfWidth] {
        // The handler waits in this object until the bytes are known: held weakly, so that a
        // service that goes before its download does not keep itself (and its screens) alive.
        std::weak_ptr<LoadingAnimation> weak = self;
        self->cachedGifData(pic, [weak, pic, completion, halfHeight, halfWidth](GifData bytes) {
            auto self = weak.lock();
            if (!self) return;
            completion(1, self->animation(pic, bytes), halfHeight, halfWidth);
        });
    });
}

void LoadingAnimation::cachedGifData(const std::string& url, GifDataHandler handler) {
    auto parsed = foundation::Url::parse(url);
    if (!parsed || !parsed->isHttp() || parsed->host().empty()) {
        queue_.post([handler] { handler(nullptr); });
        return;
    }
    if (auto kept = kept_.find(url); kept != kept_.end()) {
        queue_.post([handler, bytes = kept->second] { handler(bytes); });
        return;
    }
    auto& waiting = waiting_[url];
    waiting.push_back(std::move(handler));
    if (waiting.size() > 1) return;  // joins the work already running

    if (!reader_) reader_ = std::make_unique<net::SerialQueue>();
    if (!downloader_) downloader_ = std::make_unique<net::SerialQueue>();
    // The workers never own this object: the last owner may be on the main thread only.
    std::weak_ptr<LoadingAnimation> weak = weak_from_this();
    auto* defaults = &defaults_;
    auto* downloader = downloader_.get();
    auto* queue = &queue_;
    auto deliver = [weak, url, queue](GifData bytes) {
        queue->post([weak, url, bytes = std::move(bytes)] {
            if (auto self = weak.lock()) self->finish(url, bytes);
        });
    };
    // The stored form is megabytes of text: it is decoded and written here, never on the main thread.
    reader_->post([url, defaults, downloader, deliver] {
        if (auto stored = defaults->bytes(url)) {
            deliver(std::make_shared<const std::vector<uint8_t>>(std::move(*stored)));
            return;
        }
        downloader->post([url, defaults, deliver] {
            net::SimpleClient::FetchResult result =
                net::SimpleClient::fetch(url, loadingGifTimeoutSeconds, loadingGifMaxBytes);
            if (!result.bytes) {
                foundation::Console::print("loading animation not downloaded: " + url + " (" +
                                           (result.error ? result.error->description : std::string()) + ")");
                deliver(nullptr);
                return;
            }
            auto bytes = std::make_shared<const std::vector<uint8_t>>(result.bytes->begin(), result.bytes->end());
            foundation::Console::print(url);
            defaults->set(url, *bytes);
            deliver(std::move(bytes));
        });
    });
}

void LoadingAnimation::finish(const std::string& url, GifData bytes) {
    if (bytes) kept_[url] = bytes;
    auto node = waiting_.extract(url);
    if (node.empty()) return;
    for (auto& waiter : node.mapped()) waiter(bytes);
}

std::shared_ptr<kits::AnimatedImage> LoadingAnimation::animation(const std::string& url, const GifData& bytes) {
    if (!bytes) return nullptr;
    // Forget the animations no screen holds any more.
    std::erase_if(decoded_, [](const auto& entry) { return entry.second.expired(); });
    if (auto shown = decoded_[url].lock()) return shown;
    auto image = kits::AnimatedImage::fromData(std::span<const uint8_t>(*bytes));
    if (image) decoded_[url] = image;
    return image;
}

void LoadingAnimation::clearGifCache() {
    kept_.clear();
    decoded_.clear();
    // Animations are stored under their own http(s) URL, which no other setting uses as its key.
    for (const auto& key : defaults_.keys()) {
        if ((key.rfind("http://", 0) == 0 || key.rfind("https://", 0) == 0) && defaults_.bytes(key)) {
            defaults_.remove(key);
        }
    }
}

}  // namespace QVSite
