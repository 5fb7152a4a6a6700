/*
 * Lists the XMPP servers that parameterised suites run on and makes each one on first use. The
 * pool finds servers by kind name alone, so cases with the same name share one.
 */
#include "support/ChatServerKinds.h"

#include "support/EjabberdServer.h"
#include "support/ProsodyServer.h"

namespace testsupport {

std::vector<ChatServerKind> chatServerKinds() {
    return {
        {"Prosody",
         [](const std::string& domain, const CertificateAuthority* issuer) -> std::unique_ptr<ChatServer> {
             return std::make_unique<ProsodyServer>(domain, issuer);
         }},
        {"ejabberd",
         [](const std::string& domain, const CertificateAuthority* issuer) -> std::unique_ptr<ChatServer> {
             return std::make_unique<EjabberdServer>(domain, issuer);
         }},
    };
}

ChatServer& ChatServerPool::server(const ChatServerKind& kind) {
    auto& running = servers_[kind.name];
    // If make throws, the entry stays null and the next call tries again.
    if (!running) running = kind.make("localhost", nullptr);
    return *running;
}

}  // namespace testsupport
