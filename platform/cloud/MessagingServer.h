#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace cloud {

// A host (a name or an address) and a port.
struct MessagingEndpoint {
    std::string host;
    int port = 0;
};

// Where the messaging service is reached. `domain` is the service's own name
// (the accounts' domain and the name its certificate is checked against);
// `address` and `port` say where to connect when that is not the domain's own
// service records (loopback in tests and the demo), and `fallbacks` where to
// go next, in order, when that cannot be reached (the service's other nodes).
// Conversations live on `conferenceDomain`. The connection is always
// encrypted; `caFile` adds a certificate authority to trust besides the
// system's. `roomCheckInterval` is how long a joined conversation may stay
// quiet before the client asks the room whether it still counts the client in
// it; a room that went away with its node says nothing of its own.
// `signInTimeout` is how long one attempt may take from its connected socket
// to a bound resource, `replyTimeout` how long a request waits for its answer.
struct MessagingServer {
    std::string domain;
    std::string conferenceDomain;
    std::string address;
    int port = 0;
    std::vector<MessagingEndpoint> fallbacks;
    std::string caFile;
    std::chrono::milliseconds roomCheckInterval = std::chrono::seconds(45);
    std::chrono::milliseconds signInTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds replyTimeout = std::chrono::seconds(30);
};

}  // namespace cloud
