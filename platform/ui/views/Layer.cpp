/*
 * Keeps animations by key and decides from the main queue's clock which still count as running.
 * Finished entries are filtered out on reading and erased when the next animation is added, so no
 * timer is needed.
 */
#include "ui/views/Layer.h"

#include <iterator>

#include "dispatch/MainQueue.h"

namespace ui {

void Layer::addAnimation(const LayerAnimation& animation, const std::string& key) {
    std::erase_if(animations_, [this](const auto& entry) { return !isRunning(*entry.second); });
    // The begin time is set on a copy, so the caller can add the same animation elsewhere.
    auto running = animation.copy();
    running->setBeginTime(dispatch::MainQueue::shared().now());
    animations_[key] = std::move(running);
}

std::shared_ptr<const LayerAnimation> Layer::animationForKey(const std::string& key) const {
    auto found = animations_.find(key);
    if (found == animations_.end() || !isRunning(*found->second)) return nullptr;
    return found->second;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, animation] : animations_) {
        if (isRunning(*animation)) keys.push_back(key);
    }
    return keys;
}

void Layer::removeAnimationForKey(const std::string& key) { animations_.erase(key); }

void Layer::removeAllAnimations() { animations_.clear(); }

bool Layer::isRunning(const LayerAnimation& animation) const {
    // An animation kept on completion counts as running until it is removed or replaced.
    return !animation.isRemovedOnCompletion() || !animation.isFinishedAt(dispatch::MainQueue::shared().now());
}

}  // namespace ui
