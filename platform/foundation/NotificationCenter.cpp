/*
 * Keeps all registrations in one list under a mutex and runs the matching blocks on the posting
 * thread. A post holds shared pointers to its matches, so an entry can outlive its removal from
 * the list. The atomic active flag, cleared by every removal, is what keeps such an entry from
 * being called.
 */
#include "foundation/NotificationCenter.h"

#include <algorithm>

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();  // never destroyed: posts may come at exit
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, Block block, const void* owner) {
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->block = std::move(block);
    entry->owner = owner;
    std::lock_guard lock(mutex_);
    // Taken under the same lock as the push, so list order is id order; counting starts at 1,
    // which leaves 0 for the empty token.
    entry->id = nextId_++;
    entries_.push_back(entry);
    return ObserverToken{entry->id};
}

void NotificationCenter::removeObserver(ObserverToken token) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e->id == token.id; });
    if (it == entries_.end()) return;
    (*it)->active = false;
    entries_.erase(it);
}

void NotificationCenter::removeObserver(const void* owner) {
    // Entries added without an owner hold null, so a null argument would otherwise remove them
    // all.
    if (!owner) return;
    std::lock_guard lock(mutex_);
    auto end = std::remove_if(entries_.begin(), entries_.end(), [&](const auto& e) {
        if (e->owner != owner) return false;
        e->active = false;
        return true;
    });
    entries_.erase(end, entries_.end());
}

void NotificationCenter::removeAllObservers() {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) entry->active = false;
    entries_.clear();
}

void NotificationCenter::post(std::string name, std::shared_ptr<void> object, UserInfo userInfo) {
    Notification notification{std::move(name), std::move(object), std::move(userInfo)};
    // Call outside the lock, over a snapshot, so that callbacks may register and remove freely.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry->name.empty() || entry->name == notification.name) targets.push_back(entry);
        }
    }
    for (const auto& entry : targets) {
        // Checked right before each call; a removal on another thread does not wait for a block
        // already running.
        if (entry->active && entry->block) entry->block(notification);
    }
}

}  // namespace foundation
