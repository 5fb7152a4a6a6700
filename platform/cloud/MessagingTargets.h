#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cloud/MessagingServer.h"

namespace cloud {

// Where a sign-in attempt may connect, in the order to try them, each as a
// numeric address: every address of the configured host and then of each
// fallback; without a configured host, every address of each target of the
// domain's "_xmpp-client._tcp" service records; without those, the domain's
// own addresses on the standard port. Resolved afresh for each attempt, so
// that a reconnection follows the records as they are then.
class MessagingTargets {
public:
    struct ServiceRecord {
        std::uint16_t priority = 0;
        std::uint16_t weight = 0;
        std::uint16_t port = 0;
        std::string target;
    };

    static std::vector<MessagingEndpoint> resolve(const MessagingServer& server);
    // Service records in the order to try them: lower priority first, heavier
    // weight first among equals; a lone "." target means there is no service.
    static std::vector<MessagingEndpoint> order(std::vector<ServiceRecord> records);

private:
    static std::vector<ServiceRecord> lookUpServiceRecords(const std::string& domain);
    static void addAddresses(const MessagingEndpoint& endpoint, std::vector<MessagingEndpoint>& into);
};

}  // namespace cloud
