#pragma once

#include <string>

namespace cloud {

// Where the messaging service is reached. `domain` is the service's own name
// (the accounts' domain and the name its certificate is checked against);
// `address` and `port` say where to connect when that is not the domain's own
// address (loopback in tests and the demo). Conversations live on
// `conferenceDomain`. The connection is always encrypted; `caFile` adds a
// certificate authority to trust besides the system's.
struct MessagingServer {
    std::string domain;
    std::string conferenceDomain;
    std::string address;
    int port = 0;
    std::string caFile;
};

}  // namespace cloud
