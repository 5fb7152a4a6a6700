/*
 * Describes a loopback XMPP server to the messaging client and checks names meant for control
 * commands. The checks throw std::invalid_argument and escape nothing, so they must run before a
 * name is used.
 */
#include "support/ChatServer.h"

#include <cctype>
#include <stdexcept>

namespace testsupport {

cloud::MessagingServer loopbackMessagingServer(const std::string& domain, const std::string& conferenceDomain, int port,
                                               const CertificateAuthority& issuer) {
    cloud::MessagingServer server;
    server.domain = domain;
    server.conferenceDomain = conferenceDomain;
    server.address = "127.0.0.1";
    server.port = port;
    // This is only a path: the issuer's destructor deletes the file, so the issuer must outlive
    // the server's use.
    server.caFile = issuer.certificateFile();
    return server;
}

void requirePlainName(const std::string& name) {
    if (name.empty() || name.size() > 64) throw std::invalid_argument("chat fixture: bad name");
    for (char c : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) {
            throw std::invalid_argument("chat fixture: bad name " + name);
        }
    }
}

void requireDomainName(const std::string& domain) {
    if (domain.empty() || domain.size() > 253) throw std::invalid_argument("chat fixture: bad domain");
    for (char c : domain) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) {
            throw std::invalid_argument("chat fixture: bad domain " + domain);
        }
    }
}

}  // namespace testsupport
