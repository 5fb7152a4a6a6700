/*
 * Fetches pictures by URL, decodes them on worker queues and keeps them in memory up to a byte
 * budget. fetch() answers from memory or joins a download under way, else download() starts one;
 * its job stores the picture and posts the answer to those who wait. setImage() builds on this and
 * uses tokens so that a view gets only the picture it asked for last. The mutex guards what
 * callers and workers share, while the record of waiting views is left to the main thread. Errors
 * are handed on but not kept, so a later fetch tries again.
 */
#include "kits/ImageCache.h"

#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "dispatch/MainQueue.h"
#include "foundation/Url.h"
#include "kits/AnimatedImage.h"
#include "net/SerialQueue.h"
#include "net/SimpleClient.h"
#include "ui/views/ImageView.h"

namespace kits {

// Held by shared_ptr, also in the download jobs and the view callbacks, so it outlives the cache
// while one of them remains.
struct ImageCache::State {
    struct Waiter {
        SuccessHandler onSuccess;
        FailureHandler onFailure;
    };
    struct Entry {
        std::shared_ptr<ui::Image> image;
        std::size_t cost = 0;
        std::list<std::string>::iterator position;
    };
    struct Wanted {
        std::weak_ptr<ui::ImageView> view;
        std::uint64_t token = 0;
    };

    explicit State(Configuration c) : configuration(c) {}

    // Under the mutex. A picture no longer kept may still be on a screen: then it is kept again.
    std::shared_ptr<ui::Image> lookup(const std::string& url) {
        auto it = entries.find(url);
        if (it != entries.end()) {
            // Moves the node itself to the front, so the entry's stored position stays right.
            recent.splice(recent.begin(), recent, it->second.position);
            return it->second.image;
        }
        auto elsewhere = shown.find(url);
        if (elsewhere == shown.end()) return nullptr;
        auto image = elsewhere->second.lock();
        if (!image) {
            shown.erase(elsewhere);
            return nullptr;
        }
        store(url, image);
        return image;
    }

    // Under the mutex. A picture larger than the whole budget is handed out but not kept; while
    // anything else holds it, a screen shows it and it is found all the same.
    void store(const std::string& url, const std::shared_ptr<ui::Image>& image) {
        std::erase_if(shown, [](const auto& entry) { return entry.second.expired(); });
        shown[url] = image;
        // Counted as four bytes per pixel: 100 by 50 pixels cost 20000, whatever the size of the
        // download.
        const std::size_t cost = static_cast<std::size_t>(image->pixelWidth()) * image->pixelHeight() * 4;
        if (cost > configuration.memoryLimitBytes) return;
        if (auto it = entries.find(url); it != entries.end()) remove(it);
        recent.push_front(url);
        entries.emplace(url, Entry{image, cost, recent.begin()});
        // With a limit of 100 and two entries of 40, a third of 40 makes 120, and the one used
        // longest ago goes, leaving 80. The new picture fits the limit by itself, so it is never
        // the one to go.
        totalCost += cost;
        while (totalCost > configuration.memoryLimitBytes && !recent.empty()) remove(entries.find(recent.back()));
    }

    void remove(std::unordered_map<std::string, Entry>::iterator it) {
        totalCost -= it->second.cost;
        recent.erase(it->second.position);
        entries.erase(it);
    }

    const Configuration configuration;
    mutable std::mutex mutex;
    // A key means that a download for this URL is queued or running; callers that come meanwhile
    // add themselves to its list.
    std::map<std::string, std::vector<Waiter>> inFlight;
    std::list<std::string> recent;  // most recently used first
    std::unordered_map<std::string, Entry> entries;
    // Every picture handed out, for as long as something (a screen) still holds it.
    std::unordered_map<std::string, std::weak_ptr<ui::Image>> shown;
    std::size_t totalCost = 0;
    std::size_t nextWorker = 0;

    // Main thread only: the URL each image view waits for.
    std::map<const ui::ImageView*, Wanted> wanted;
    std::uint64_t nextToken = 1;
};

namespace {

struct Outcome {
    std::shared_ptr<ui::Image> image;
    std::string error;
};

Outcome decode(std::span<const std::uint8_t> bytes) {
    switch (ImageCache::sniffFormat(bytes)) {
        case ImageCache::ImageFormat::none:
            return {nullptr, ImageCache::kNotAnImage};
        case ImageCache::ImageFormat::webp:
            return {nullptr, ImageCache::kWebpUnsupported};
        case ImageCache::ImageFormat::gif:
            // For a GIF just the poster image is handed out, not the animation.
            if (auto gif = AnimatedImage::fromData(bytes)) return {gif->posterImage(), {}};
            break;
        case ImageCache::ImageFormat::png:
        case ImageCache::ImageFormat::jpeg:
            if (auto image = ui::Image::fromData(bytes)) return {image, {}};
            break;
    }
    return {nullptr, ImageCache::kUndecodable};
}

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, const char* signature, std::size_t length) {
    return bytes.size() >= offset + length && std::memcmp(bytes.data() + offset, signature, length) == 0;
}

}  // namespace

ImageCache& ImageCache::shared() {
    // Never destroyed: downloads may still be running when the process exits.
    static ImageCache* cache = new ImageCache();
    return *cache;
}

ImageCache::ImageCache() : ImageCache(Configuration{}) {}

ImageCache::ImageCache(Configuration configuration) : state_(std::make_shared<State>(configuration)) {
    // At least one queue, since download() takes a remainder by their number.
    const std::size_t count = configuration.workers == 0 ? 1 : configuration.workers;
    for (std::size_t i = 0; i < count; ++i) workers_.push_back(std::make_unique<net::SerialQueue>());
}

ImageCache::~ImageCache() = default;

ImageCache::ImageFormat ImageCache::sniffFormat(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1a\n", 8)) return ImageFormat::png;
    if (startsWith(bytes, 0, "\xff\xd8\xff", 3)) return ImageFormat::jpeg;
    if (AnimatedImage::looksLikeGif(bytes)) return ImageFormat::gif;
    // Other formats start with RIFF too, so the name at byte 8 decides; bytes 4 to 7 hold a length
    // and are skipped.
    if (startsWith(bytes, 0, "RIFF", 4) && startsWith(bytes, 8, "WEBP", 4)) return ImageFormat::webp;
    return ImageFormat::none;
}

void ImageCache::fetch(const std::string& url, SuccessHandler onSuccess, FailureHandler onFailure) {
    auto fail = [&](const char* error) {
        // Answers are posted, not called from within fetch(), so a caller sees the same order for
        // a hit, a miss or a bad URL.
        if (onFailure) dispatch::async([onFailure = std::move(onFailure), error] { onFailure(error); });
    };
    const auto parsed = foundation::Url::parse(url);
    if (!parsed) return fail(kInvalidUrl);
    if (!parsed->isHttp()) return fail(kUnsupportedUrl);

    std::unique_lock lock(state_->mutex);
    if (auto image = state_->lookup(url)) {
        lock.unlock();
        if (onSuccess) dispatch::async([onSuccess = std::move(onSuccess), image] { onSuccess(image); });
        return;
    }
    // The lookup and this step share one hold of the mutex, and a finishing job takes its waiters
    // and stores its picture under one hold as well, so no caller can join a list that has already
    // been answered. Three calls for one new URL make one download with three waiters.
    auto [it, first] = state_->inFlight.try_emplace(url);
    it->second.push_back({std::move(onSuccess), std::move(onFailure)});
    if (first) {
        // download() locks the same mutex, which one thread cannot lock twice.
        lock.unlock();
        download(url);
    }
}

void ImageCache::download(const std::string& url) {
    std::size_t worker;
    {
        std::lock_guard lock(state_->mutex);
        // Takes the queues in turn: with three, 0, 1, 2, then 0 again.
        worker = state_->nextWorker++ % workers_.size();
    }
    workers_[worker]->post([state = state_, url] {
        auto result = net::SimpleClient::fetch(url, state->configuration.timeoutSeconds,
                                               state->configuration.maxBodyBytes);
        Outcome outcome;
        if (result.error) {
            outcome.error = result.error->description;
        } else {
            const std::string& body = *result.bytes;
            outcome = decode({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
        }
        std::vector<State::Waiter> waiters;
        {
            std::lock_guard lock(state->mutex);
            auto it = state->inFlight.find(url);
            if (it != state->inFlight.end()) {
                waiters = std::move(it->second);
                state->inFlight.erase(it);
            }
            if (outcome.image) state->store(url, outcome.image);
        }
        if (waiters.empty()) return;
        // One block takes the worker's own hold on the picture: once the main thread is done
        // with it, a finished download no longer counts as something that shows it.
        dispatch::async(
            [waiters = std::move(waiters), image = std::move(outcome.image), error = std::move(outcome.error)] {
                for (const auto& w : waiters) {
                    if (image && w.onSuccess) {
                        w.onSuccess(image);
                    } else if (!image && w.onFailure) {
                        w.onFailure(error);
                    }
                }
            });
    });
}

void ImageCache::setImage(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                          std::shared_ptr<const ui::Image> placeholder) {
    if (!imageView) return;
    imageView->setImage(std::move(placeholder));
    auto& wanted = state_->wanted;
    std::erase_if(wanted, [](const auto& entry) { return entry.second.view.expired(); });
    const std::uint64_t token = state_->nextToken++;
    // A newer request replaces the older record: if a view asks for one URL with token 7 and then
    // for another with 8, the first answer finds 8 and leaves the view alone.
    wanted[imageView.get()] = {imageView, token};

    std::weak_ptr<ui::ImageView> weakView = imageView;
    // Answers the view when it still waits for this request, and forgets the request.
    auto claim = [state = state_, weakView, token]() -> std::shared_ptr<ui::ImageView> {
        auto view = weakView.lock();
        if (!view) return nullptr;
        auto it = state->wanted.find(view.get());
        if (it == state->wanted.end() || it->second.token != token) return nullptr;
        state->wanted.erase(it);
        return view;
    };
    fetch(
        url,
        [claim](std::shared_ptr<ui::Image> image) {
            if (auto view = claim()) view->setImage(std::move(image));
        },
        [claim](const std::string&) { claim(); });
}

// Starts no download, though a hit counts as a use and moves the picture to the front.
std::shared_ptr<ui::Image> ImageCache::cachedImage(const std::string& url) const {
    std::lock_guard lock(state_->mutex);
    return state_->lookup(url);
}

void ImageCache::clearMemoryCache() {
    // Downloads under way are left alone and store their pictures when they finish. Pictures still
    // on a screen are forgotten as well, so the next fetch loads them anew.
    std::lock_guard lock(state_->mutex);
    state_->entries.clear();
    state_->shown.clear();
    state_->recent.clear();
    state_->totalCost = 0;
}

}  // namespace kits
