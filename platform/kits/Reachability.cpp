/*
 * Works out the network status from the kernel's routing tables, or from an override when one is
 * set, and reports changes on the main queue. A started monitor owns a thread that sleeps in
 * watch() until netlink or the stop pipe wakes it; statusMayHaveChanged() then compares the new
 * status with the last one and posts a block. The instance's mutex_ guards its notifier state,
 * while one registry mutex guards the override and the set of running monitors. Where both are
 * held, mutex_ is taken first.
 */
#include "kits/Reachability.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "dispatch/MainQueue.h"

namespace kits {

namespace {

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<NetworkStatus>& overrideStatus() {
    static std::optional<NetworkStatus> status;
    return status;
}

// Monitors whose notifier runs, so that an override reaches them.
std::set<std::weak_ptr<Reachability>, std::owner_less<std::weak_ptr<Reachability>>>& notifying() {
    // owner_less orders the entries by control block, so an entry keeps its place in the set after
    // its monitor has expired.
    static std::set<std::weak_ptr<Reachability>, std::owner_less<std::weak_ptr<Reachability>>> set;
    return set;
}

// A file that cannot be opened gives an empty string, which statusFromTables() reads as a table
// without routes.
std::string readFile(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool interfaceIsUp(const std::string& name) {
    // The name must leave room for the terminating zero in ifr_name, which the zeroed request
    // supplies because memcpy copies only the characters.
    if (name.empty() || name.size() >= IFNAMSIZ) return false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    // IFF_UP says the interface is enabled and IFF_RUNNING that it is operational; an enabled
    // interface without a link fails the second test.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP) &&
              (request.ifr_flags & IFF_RUNNING) && !(request.ifr_flags & IFF_LOOPBACK);
    ::close(fd);
    return up;
}

bool isCellular(const std::string& name) {
    for (const char* prefix : {"wwan", "ppp", "rmnet", "ccmni"}) {
        // Searching backwards from position 0 can match only at the start: "rmnet0" passes and
        // "xrmnet0" does not.
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return std::shared_ptr<Reachability>(new Reachability());
}

Reachability::~Reachability() { stopNotifier(); }

NetworkStatus Reachability::statusFromTables(const std::string& ipv4Routes, const std::string& ipv6Routes,
                                             const std::function<bool(const std::string&)>& isUp) {
    std::vector<std::string> defaults;
    // /proc/net/route: Iface Destination Gateway Flags ...; a default route has destination 00000000.
    std::istringstream v4(ipv4Routes);
    std::string line;
    std::getline(v4, line);  // header
    while (std::getline(v4, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags;
        if (!(fields >> interface >> destination >> gateway >> flags)) continue;
        // Flags are hexadecimal, and bit 0x1 marks a usable route. A line starting "wlan0 00000000
        // 0101A8C0 0003" therefore adds wlan0.
        unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination == "00000000" && (bits & 0x1)) defaults.push_back(interface);
    }
    // /proc/net/ipv6_route: dest prefixlen src srclen nexthop metric refcnt use flags iface; ::/0 is the default.
    std::istringstream v6(ipv6Routes);
    while (std::getline(v6, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, nextHop, metric, refs, use, flags, interface;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refs >> use >> flags >>
              interface)) {
            continue;
        }
        unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        // Skip the kernel's unreachable placeholders (RTF_REJECT) and loopback.
        if (destination == std::string(32, '0') && prefix == "00" && (bits & 0x1) && !(bits & 0x0200) &&
            interface != "lo") {
            defaults.push_back(interface);
        }
    }
    bool wifi = false;
    bool cellular = false;
    // An interface with both an IPv4 and an IPv6 default route is listed twice, which only sets
    // the same flag again. WiFi is tested first afterwards, so wlan0 and rmnet0 together report
    // WiFi.
    for (const auto& interface : defaults) {
        if (interface == "lo" || !isUp(interface)) continue;
        (isCellular(interface) ? cellular : wifi) = true;
    }
    if (wifi) return NetworkStatus::reachableViaWiFi;
    if (cellular) return NetworkStatus::reachableViaWWAN;
    return NetworkStatus::notReachable;
}

NetworkStatus Reachability::systemStatus() {
    return statusFromTables(readFile("/proc/net/route"), readFile("/proc/net/ipv6_route"), interfaceIsUp);
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    {
        // The lock covers only the override; it is released before systemStatus() reads files.
        std::lock_guard lock(registryMutex());
        if (overrideStatus()) return *overrideStatus();
    }
    return systemStatus();
}

bool Reachability::startNotifier() {
    // mutex_ stays held while the registry mutex is taken below. Code holding the registry mutex
    // must therefore not take a monitor's mutex_, or two threads could deadlock.
    std::lock_guard lock(mutex_);
    if (notifying_) return true;
    int netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlink < 0) return false;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR;
    int pipeFds[2];
    if (::bind(netlink, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(netlink);
        return false;
    }
    // The baseline is read after the socket is bound, so a change that follows the reading is
    // already queued for the watcher. The starting status itself runs no block.
    lastStatus_ = currentReachabilityStatus();
    stopWrite_ = pipeFds[1];
    notifying_ = true;
    {
        std::lock_guard registry(registryMutex());
        notifying().insert(weak_from_this());
    }
    int stopRead = pipeFds[0];
    // The thread holds a plain this, which stays valid because the destructor calls stopNotifier()
    // and that joins the thread. Both descriptors now belong to watch(), which closes them.
    watcher_ = std::thread([this, netlink, stopRead] { watch(netlink, stopRead); });
    return true;
}

void Reachability::stopNotifier() {
    std::thread watcher;
    {
        std::lock_guard lock(mutex_);
        if (!notifying_) return;
        notifying_ = false;
        char stop = 1;
        // The byte wakes poll() in the watcher. Closing the write end raises a hang-up on the read
        // end as well.
        [[maybe_unused]] auto written = ::write(stopWrite_, &stop, 1);
        ::close(stopWrite_);
        stopWrite_ = -1;
        watcher.swap(watcher_);
    }
    {
        std::lock_guard registry(registryMutex());
        auto& set = notifying();
        for (auto it = set.begin(); it != set.end();) {
            // When called from the destructor, this monitor's own weak pointer can no longer be
            // locked, so expired entries are erased along with a live match.
            auto monitor = it->lock();
            it = (!monitor || monitor.get() == this) ? set.erase(it) : std::next(it);
        }
    }
    // The join waits until both mutexes are free, because the watcher may need them in
    // statusMayHaveChanged() before it can finish.
    if (watcher.joinable()) watcher.join();
}

bool Reachability::isNotifying() const {
    std::lock_guard lock(mutex_);
    return notifying_;
}

void Reachability::watch(int netlink, int stopRead) {
    char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{netlink, POLLIN, 0}, {stopRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Any event counts, a hang-up included, and stopping takes precedence over pending network
        // messages.
        if (fds[1].revents) break;
        // The messages are drained without being parsed, so a burst costs one reading of the
        // tables. MSG_DONTWAIT ends the loop when the queue is empty instead of blocking.
        if (fds[0].revents & POLLIN) {
            // Any route, link or address change: look at the tables again.
            while (::recv(netlink, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
            statusMayHaveChanged();
        }
    }
    ::close(netlink);
    ::close(stopRead);
}

void Reachability::statusMayHaveChanged() {
    NetworkStatus status = currentReachabilityStatus();
    {
        std::lock_guard lock(mutex_);
        // Comparing and storing under one lock lets the watcher and an override on another thread
        // report the same change once. A move from WiFi to WWAN is a change too and runs
        // reachableBlock again.
        if (!notifying_ || status == lastStatus_) return;
        lastStatus_ = status;
    }
    std::weak_ptr<Reachability> weak = weak_from_this();
    dispatch::async([weak, status] {
        // The queued task does not keep the monitor alive, and it runs no block if the notifier
        // was stopped in the meantime.
        auto self = weak.lock();
        if (!self || !self->isNotifying()) return;
        if (status == NetworkStatus::notReachable) {
            if (self->unreachableBlock) self->unreachableBlock(*self);
        } else if (self->reachableBlock) {
            self->reachableBlock(*self);
        }
    });
}

void Reachability::overrideChanged() {
    // Strong references are gathered first and used after the registry mutex is released, since
    // statusMayHaveChanged() locks that mutex again.
    std::vector<std::shared_ptr<Reachability>> monitors;
    {
        std::lock_guard registry(registryMutex());
        for (const auto& weak : notifying()) {
            if (auto monitor = weak.lock()) monitors.push_back(monitor);
        }
    }
    for (auto& monitor : monitors) monitor->statusMayHaveChanged();
}

Reachability::Override::Override(NetworkStatus status) {
    {
        std::lock_guard registry(registryMutex());
        // Saving the earlier value lets overrides nest, provided they are destroyed in reverse
        // order: ending an inner notReachable brings back an outer WiFi. set() leaves this saved
        // value alone.
        previous_ = overrideStatus();
        overrideStatus() = status;
    }
    overrideChanged();
}

Reachability::Override::~Override() {
    {
        std::lock_guard registry(registryMutex());
        overrideStatus() = previous_;
    }
    overrideChanged();
}

void Reachability::Override::set(NetworkStatus status) {
    {
        std::lock_guard registry(registryMutex());
        overrideStatus() = status;
    }
    overrideChanged();
}

}  // namespace kits
