/*
 * Runs one join at a time on a worker thread and reports to a delegate through the dispatch queue.
 * setFileUrls collects the inputs, start() copies them into the thread, and the last report calls
 * finish() before the delegate hears the result. The worker and its queued reports share a Session
 * with the joiner, so they can outlive it without touching it.
 */
#include "media/SegmentJoiner.h"

#include <filesystem>

#include "dispatch/MainQueue.h"
#include "foundation/Url.h"

namespace media {

namespace fs = std::filesystem;

struct SegmentJoiner::Session {
    std::atomic<bool> cancel{false};
    SegmentJoiner* owner = nullptr;  // main thread only; null once the joiner is gone
};

namespace {

std::optional<std::string> pathOf(const std::string& url) {
    constexpr std::string_view scheme = "file://";
    if (url.rfind(scheme, 0) == 0) {
        auto path = foundation::percentDecode(std::string_view(url).substr(scheme.size()));
        if (!path || path->empty() || path->front() != '/') return std::nullopt;
        return path;
    }
    if (!url.empty() && url.front() == '/') return url;
    return std::nullopt;
}

// Picks a free name beside the first segment: clip.mp4 gives clip_joined.mp4, then
// clip_joined1.mp4 if that exists.
std::string joinedPath(const std::string& firstSegment) {
    fs::path first(firstSegment);
    const std::string stem = first.stem().string() + "_joined";
    fs::path candidate = first.parent_path() / (stem + ".mp4");
    std::error_code error;
    for (int n = 1; fs::exists(candidate, error); ++n)
        candidate = first.parent_path() / (stem + std::to_string(n) + ".mp4");
    return candidate.string();
}

}  // namespace

SegmentJoiner::SegmentJoiner() = default;

// Clearing the owner makes reports still in the queue do nothing. Joining then waits until the
// worker has noticed the cancel flag and returned.
SegmentJoiner::~SegmentJoiner() {
    if (session_) {
        session_->cancel = true;
        session_->owner = nullptr;
    }
    if (thread_.joinable()) thread_.join();
}

void SegmentJoiner::setDelegate(std::weak_ptr<SegmentJoinerDelegate> delegate) { delegate_ = std::move(delegate); }

// Replaces the earlier list, silently dropping entries that are not regular files. During a join
// it changes nothing and returns false.
bool SegmentJoiner::setFileUrls(const std::vector<std::string>& urls) {
    if (running_) return false;
    paths_.clear();
    for (const auto& url : urls) {
        auto path = pathOf(url);
        std::error_code error;
        if (path && fs::is_regular_file(*path, error)) paths_.push_back(*path);
    }
    return true;
}

void SegmentJoiner::start() {
    if (running_) return;
    if (thread_.joinable()) thread_.join();
    running_ = true;
    auto session = std::make_shared<Session>();
    session->owner = this;
    session_ = session;
    const std::string output = paths_.empty() ? std::string() : joinedPath(paths_.front());
    auto report = [session](std::function<void(SegmentJoinerDelegate&)> call, bool last) {
        dispatch::async([session, call = std::move(call), last] {
            SegmentJoiner* owner = session->owner;
            if (!owner) return;
            // Finishing first leaves the joiner idle when the delegate is called, so the delegate
            // may start another join from the callback.
            if (last) owner->finish();
            if (auto delegate = owner->delegate_.lock()) call(*delegate);
        });
    };
    thread_ = std::thread([session, report, inputs = paths_, output] {
        auto outcome = joinSegments(
            inputs, output,
            [&](double fraction) { report([fraction](SegmentJoinerDelegate& d) { d.joinProgress(fraction); }, false); },
            session->cancel);
        if (outcome.ok) {
            auto url = foundation::fileUrlString(output);
            report([url](SegmentJoinerDelegate& d) { d.joinFinished(url); }, true);
        } else {
            report([code = static_cast<int>(outcome.code),
                    message = outcome.message](SegmentJoinerDelegate& d) { d.joinFailed(code, message); },
                   true);
        }
    });
}

void SegmentJoiner::finish() {
    running_ = false;
    session_.reset();
    // The thread posted this report as its last act.
    if (thread_.joinable()) thread_.join();
}

}  // namespace media
