#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kits {

enum class NetworkStatus { notReachable, reachableViaWiFi, reachableViaWWAN };

// The network reachability monitor. The status is read from the system's routes:
// the network is reachable when an interface that is up (not loopback) carries a
// default route; a cellular modem's interface (wwan*, ppp*, rmnet*, ccmni*) counts
// as reachable over WWAN, any other as reachable over WiFi (the local network).
// Once started, the notifier watches the kernel's route and link changes and runs
// reachableBlock or unreachableBlock on the main queue whenever the status changes.
class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    NetworkStatus currentReachabilityStatus() const;
    bool isReachable() const { return currentReachabilityStatus() != NetworkStatus::notReachable; }
    bool isReachableViaWWAN() const { return currentReachabilityStatus() == NetworkStatus::reachableViaWWAN; }
    bool isReachableViaWiFi() const { return currentReachabilityStatus() == NetworkStatus::reachableViaWiFi; }

    // Main queue, with this monitor; set before startNotifier.
    std::function<void(Reachability&)> reachableBlock;
    std::function<void(Reachability&)> unreachableBlock;

    // False when the system's changes cannot be watched.
    bool startNotifier();
    void stopNotifier();
    bool isNotifying() const;

    // The status as the system's routes give it now, override or not.
    static NetworkStatus systemStatus();
    // Reads the status from route and interface tables in the /proc/net formats.
    static NetworkStatus statusFromTables(const std::string& ipv4Routes, const std::string& ipv6Routes,
                                          const std::function<bool(const std::string& interface)>& isUp);

    // Replaces the system's status for every monitor while it lives, and restores
    // the previous one when destroyed; running notifiers see the change. For tests.
    class Override {
    public:
        explicit Override(NetworkStatus status);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;
        void set(NetworkStatus status);

    private:
        std::optional<NetworkStatus> previous_;
    };

private:
    Reachability() = default;
    void watch(int netlink, int stopRead);
    void statusMayHaveChanged();
    static void overrideChanged();

    mutable std::mutex mutex_;
    std::thread watcher_;
    int stopWrite_ = -1;
    bool notifying_ = false;
    NetworkStatus lastStatus_ = NetworkStatus::notReachable;
};

}  // namespace kits
