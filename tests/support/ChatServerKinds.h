#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/CertificateAuthority.h"
#include "support/ChatServer.h"

namespace testsupport {

// One of the XMPP servers the messaging tests run against, for value-parameterised
// suites: each case runs once on Prosody and once on an ejabberd node.
struct ChatServerKind {
    std::string name;
    // A new server of this kind on the domain, with certificates from the issuer (its own when none).
    std::unique_ptr<ChatServer> (*make)(const std::string& domain, const CertificateAuthority* issuer);
};

std::vector<ChatServerKind> chatServerKinds();

// The servers that the cases of one parameterised suite share: one of each
// kind, made when a case first asks for it, all stopped together.
class ChatServerPool {
public:
    ChatServer& server(const ChatServerKind& kind);
    void stopAll() { servers_.clear(); }

private:
    std::map<std::string, std::unique_ptr<ChatServer>> servers_;
};

}  // namespace testsupport
