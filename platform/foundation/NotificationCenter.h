#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    std::shared_ptr<void> object;
    UserInfo userInfo;
};

// Identifies one registration; default-constructed tokens identify none.
struct ObserverToken {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const ObserverToken&) const = default;
};

// Named broadcasts within the process. Delivery is synchronous on the posting thread,
// in registration order. Observers may add or remove observers (themselves included)
// from inside a callback: one added during a post is not called by that post, one
// removed during a post is not called after its removal.
class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // An empty name observes every notification. owner, when given, lets removeObserver(owner)
    // drop all of that object's registrations at once.
    ObserverToken addObserver(std::string name, Block block, const void* owner = nullptr);
    void removeObserver(ObserverToken token);
    void removeObserver(const void* owner);

    void post(std::string name, std::shared_ptr<void> object = {}, UserInfo userInfo = {});

    // Drops every registration (tests call it between cases).
    void removeAllObservers();

private:
    struct Entry {
        uint64_t id;
        std::string name;
        Block block;
        const void* owner;
        std::atomic<bool> active{true};
    };

    std::mutex mutex_;
    uint64_t nextId_ = 1;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace foundation
