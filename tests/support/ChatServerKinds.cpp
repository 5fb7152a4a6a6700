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

}  // namespace testsupport
