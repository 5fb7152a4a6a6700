#pragma once

#include <optional>
#include <string>

typedef struct evp_md_st EVP_MD;

namespace cloud {

// The client's side of a SCRAM log-in (SCRAM-SHA-1, SCRAM-SHA-256 or
// SCRAM-SHA-512, without channel binding): its first and final messages, and
// the check that the server, too, knows the password. The server's salt must
// be worked through at least 4096 times, so that a server cannot ask for a
// proof that is cheap to attack, and at most a million, so that it cannot make
// the client spin.
class MessagingScram {
public:
    // Whether the mechanism is one this class speaks.
    static bool supports(const std::string& mechanism);

    // The nonce must be printable ASCII without commas.
    MessagingScram(const std::string& mechanism, const std::string& user, std::string password,
                   std::string clientNonce);

    std::string clientFirstMessage() const;
    // The answer to the server's first message, or nothing when that message is
    // malformed, does not extend the client's nonce, or asks for too few or too
    // many iterations.
    std::optional<std::string> clientFinalMessage(const std::string& serverFirstMessage);
    // Whether the server's final message carries the signature only a holder of the password can make.
    bool serverFinalIsValid(const std::string& serverFinalMessage) const;

private:
    const EVP_MD* digest_;
    std::string password_;
    std::string clientFirstBare_;
    std::string clientNonce_;
    std::string expectedServerSignature_;
};

}  // namespace cloud
