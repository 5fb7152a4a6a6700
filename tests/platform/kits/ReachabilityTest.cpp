/*
 * Tests how network status is worked out from routing tables and how changes are reported. The
 * first test feeds made-up tables to a pure function, so it does not depend on the machine's
 * network. The others use scoped overrides in place of the system's status, then watch a monitor
 * call its blocks through the main queue. Blocks run only while the notifier is running and the
 * monitor is alive.
 */
#include <gtest/gtest.h>

#include "dispatch/MainQueue.h"
#include "kits/Reachability.h"
#include "support/IoWait.h"

namespace {

using kits::NetworkStatus;
using kits::Reachability;

// The column titles of Linux's IPv4 route table. The helper below fills its rows in the same
// tab-separated order.
const char* kRouteHeader = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// An all-zero destination makes a default route. Flags are hexadecimal and the lowest bit means
// the route is up, so 0003 and 0001 are up while 0002 is not.
std::string route(const std::string& interface, const std::string& destination, const std::string& flags = "0003") {
    return interface + "\t" + destination + "\t0102A8C0\t" + flags + "\t0\t0\t100\t00000000\t0\t0\t0\n";
}

// A row of the IPv6 table, which has no header and names the interface last. The 32 zeros with
// prefix length 00 make it a default route.
std::string route6(const std::string& interface, const std::string& flags = "00000003") {
    return std::string(32, '0') + " 00 " + std::string(32, '0') + " 00 fe800000000000000000000000000001 00000400 " +
           "00000001 00000000 " + flags + " " + interface + "\n";
}

TEST(ReachabilityTest, TheStatusFollowsDefaultRoutesOnInterfacesThatAreUp) {
    struct Case {
        const char* name;
        std::string v4;
        std::string v6;
        // Interfaces treated as up. A default route counts only if its interface is listed here
        // and its own flags say it is up.
        std::vector<std::string> up;
        NetworkStatus expected;
    };
    const std::string header = kRouteHeader;
    const std::vector<Case> cases = {
        {"no routes", header, "", {}, NetworkStatus::notReachable},
        {"only a local network route",
         header + route("eth0", "0002A8C0", "0001"),
         "",
         {"eth0"},
         NetworkStatus::notReachable},
        {"default over ethernet", header + route("eth0", "00000000"), "", {"eth0"}, NetworkStatus::reachableViaWiFi},
        {"default over a modem", header + route("wwan0", "00000000"), "", {"wwan0"}, NetworkStatus::reachableViaWWAN},
        {"default on an interface that is down",
         header + route("eth0", "00000000"),
         "",
         {},
         NetworkStatus::notReachable},
        {"a route that is not up",
         header + route("eth0", "00000000", "0002"),
         "",
         {"eth0"},
         NetworkStatus::notReachable},
        {"modem and wifi: wifi wins",
         header + route("ppp0", "00000000") + route("wlan0", "00000000"),
         "",
         {"ppp0", "wlan0"},
         NetworkStatus::reachableViaWiFi},
        {"IPv6 default only", header, route6("wlan0"), {"wlan0"}, NetworkStatus::reachableViaWiFi},
        {"IPv6 unreachable placeholder", header, route6("lo", "00200200"), {}, NetworkStatus::notReachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for asking the system, so a case can take an interface down without touching a
        // real one.
        auto isUp = [&](const std::string& interface) {
            return std::find(c.up.begin(), c.up.end(), interface) != c.up.end();
        };
        EXPECT_EQ(Reachability::statusFromTables(c.v4, c.v6, isUp), c.expected);
    }
}

TEST(ReachabilityTest, AnOverrideReplacesTheSystemsStatusAndRestoresIt) {
    auto monitor = Reachability::reachabilityForInternetConnection();
    const NetworkStatus system = monitor->currentReachabilityStatus();
    {
        Reachability::Override offline(NetworkStatus::notReachable);
        EXPECT_FALSE(monitor->isReachable());
        {
            // Overrides nest: this one hides the outer one, and its end brings back notReachable,
            // not the system's status. Only the end of the outer one does that.
            Reachability::Override cellular(NetworkStatus::reachableViaWWAN);
            EXPECT_TRUE(monitor->isReachable());
            EXPECT_TRUE(monitor->isReachableViaWWAN());
            EXPECT_FALSE(monitor->isReachableViaWiFi());
        }
        EXPECT_FALSE(monitor->isReachable());
    }
    EXPECT_EQ(monitor->currentReachabilityStatus(), system);
}

TEST(ReachabilityTest, ChangesReachTheBlocksOnTheMainQueueWhileTheNotifierRuns) {
    // Set before the monitor exists, so that the notifier starts from a known status and the first
    // change below is a real one.
    Reachability::Override status(NetworkStatus::reachableViaWiFi);
    auto monitor = Reachability::reachabilityForInternetConnection();
    std::vector<std::string> seen;
    monitor->reachableBlock = [&](Reachability& m) {
        EXPECT_TRUE(dispatch::MainQueue::shared().isMainThread());
        seen.push_back(m.isReachableViaWWAN() ? "wwan" : "wifi");
    };
    monitor->unreachableBlock = [&](Reachability&) {
        EXPECT_TRUE(dispatch::MainQueue::shared().isMainThread());
        seen.push_back("unreachable");
    };
    ASSERT_TRUE(monitor->startNotifier());
    EXPECT_TRUE(monitor->isNotifying());

    status.set(NetworkStatus::notReachable);
    ASSERT_TRUE(testsupport::waitFor([&] { return seen.size() == 1; }));
    // If this repeat were reported, the second entry would be another "unreachable" and the
    // comparison below would fail.
    status.set(NetworkStatus::notReachable);  // no change, no call
    status.set(NetworkStatus::reachableViaWWAN);
    ASSERT_TRUE(testsupport::waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"unreachable", "wwan"}));

    monitor->stopNotifier();
    status.set(NetworkStatus::notReachable);
    // Runs anything still queued, so the unchanged count shows that the change made after
    // stopNotifier() was not reported.
    dispatch::MainQueue::shared().drain();
    EXPECT_EQ(seen.size(), 2u);
}

TEST(ReachabilityTest, AMonitorGoneBeforeItsChangeArrivesIsNotCalled) {
    Reachability::Override status(NetworkStatus::reachableViaWiFi);
    bool called = false;
    {
        auto monitor = Reachability::reachabilityForInternetConnection();
        monitor->unreachableBlock = [&](Reachability&) { called = true; };
        ASSERT_TRUE(monitor->startNotifier());
        // The monitor is destroyed at the end of this block, before the main queue is drained. A
        // call already on its way must find the monitor gone and leave its block alone.
        status.set(NetworkStatus::notReachable);
    }
    dispatch::MainQueue::shared().drain();
    EXPECT_FALSE(called);
}

}  // namespace
