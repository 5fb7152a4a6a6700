/*
 * Turns a server's settings into a list of numeric addresses to connect to, without duplicates.
 * The settings pick one of three sources (configured host with fallbacks, service records, the
 * domain itself), and addAddresses appends what each host resolves to, so the order of the calls
 * is the order of the attempts. Lookup failures are not reported: they just add nothing, and the
 * list may come back empty.
 */
#include "cloud/MessagingTargets.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <resolv.h>
#include <sys/socket.h>

#include <algorithm>

namespace cloud {

namespace {

constexpr int standardPort = 5222;

}  // namespace

std::vector<MessagingEndpoint> MessagingTargets::resolve(const MessagingServer& server) {
    std::vector<MessagingEndpoint> endpoints;
    if (!server.address.empty()) {
        addAddresses({server.address, server.port > 0 ? server.port : standardPort}, endpoints);
        for (const auto& fallback : server.fallbacks) addAddresses(fallback, endpoints);
        // A configured address rules out the service records, even when neither it nor a fallback
        // resolved.
        return endpoints;
    }
    auto records = lookUpServiceRecords(server.domain);
    // Empty also stands for a failed lookup. A lone "." record is not empty: it goes on to
    // order(), which returns no targets, so the domain's own addresses are not tried.
    if (records.empty()) {
        addAddresses({server.domain, server.port > 0 ? server.port : standardPort}, endpoints);
        return endpoints;
    }
    for (const auto& target : order(std::move(records))) addAddresses(target, endpoints);
    return endpoints;
}

std::vector<MessagingEndpoint> MessagingTargets::order(std::vector<ServiceRecord> records) {
    if (records.size() == 1 && (records.front().target == "." || records.front().target.empty())) return {};
    // Priority/weight pairs 10/5, 10/60 and 0/1 come out as 0/1, 10/60, 10/5. Full ties keep the
    // order of the answer, as the sort is stable.
    std::stable_sort(records.begin(), records.end(), [](const ServiceRecord& a, const ServiceRecord& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.weight > b.weight;
    });
    std::vector<MessagingEndpoint> targets;
    for (const auto& record : records) {
        if (record.target.empty() || record.target == "." || record.port == 0) continue;
        targets.push_back({record.target, record.port});
    }
    return targets;
}

std::vector<MessagingTargets::ServiceRecord> MessagingTargets::lookUpServiceRecords(const std::string& domain) {
    std::vector<ServiceRecord> records;
    if (domain.empty()) return records;
    const std::string name = "_xmpp-client._tcp." + domain;
    unsigned char answer[NS_PACKETSZ * 4];
    // A resolver state of its own, so lookups on several threads do not share one, and the
    // system's resolver settings are read anew for each lookup.
    struct __res_state state {};
    if (res_ninit(&state) != 0) return records;
    const int length = res_nquery(&state, name.c_str(), ns_c_in, ns_t_srv, answer, sizeof answer);
    ns_msg message;
    if (length > 0 && ns_initparse(answer, length, &message) == 0) {
        for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
            ns_rr record;
            // The answer may also hold other record types, such as a CNAME. Seven bytes is the
            // least a usable record has: three 16-bit numbers and at least one byte of name.
            if (ns_parserr(&message, ns_s_an, i, &record) != 0 || ns_rr_type(record) != ns_t_srv ||
                ns_rr_rdlen(record) < 7) {
                continue;
            }
            const unsigned char* data = ns_rr_rdata(record);
            ServiceRecord srv;
            // The numbers are in network byte order: the port bytes 0x14 0x66 read as 5222.
            srv.priority = ns_get16(data);
            srv.weight = ns_get16(data + 2);
            srv.port = ns_get16(data + 4);
            char target[NS_MAXDNAME];
            // The name may be compressed, pointing back into earlier parts of the answer, so the
            // bounds of the whole message are passed.
            if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 6, target, sizeof target) < 0) continue;
            // The root name expands to an empty text; it is written as "." here, the form order()
            // looks for.
            srv.target = target[0] ? target : ".";
            records.push_back(srv);
        }
    }
    res_nclose(&state);
    return records;
}

void MessagingTargets::addAddresses(const MessagingEndpoint& endpoint, std::vector<MessagingEndpoint>& into) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (endpoint.host.empty() || getaddrinfo(endpoint.host.c_str(), nullptr, &hints, &found) != 0) return;
    for (auto* entry = found; entry; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address =
            entry->ai_family == AF_INET6
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr)
                : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr);
        // The family is tested before inet_ntop runs, so an address of another family is never
        // read through the pointer above.
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
            !inet_ntop(entry->ai_family, address, text, sizeof text)) {
            continue;
        }
        MessagingEndpoint resolved{text, endpoint.port};
        const bool known = std::any_of(into.begin(), into.end(), [&](const MessagingEndpoint& e) {
            return e.host == resolved.host && e.port == resolved.port;
        });
        if (!known) into.push_back(resolved);
    }
    freeaddrinfo(found);
}

}  // namespace cloud
