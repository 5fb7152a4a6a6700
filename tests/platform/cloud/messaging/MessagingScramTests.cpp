#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/MessagingScram.h"

namespace {

using cloud::MessagingScram;

struct Exchange {
    std::string mechanism;
    std::string nonce;
    std::string serverFirst;
    std::string clientFinal;
    std::string serverFinal;
};

// The published examples of SCRAM-SHA-1 and SCRAM-SHA-256 for the user "user" with the password "pencil".
const std::vector<Exchange> publishedExchanges{
    {"SCRAM-SHA-1", "fyko+d2lbbFgONRv9qkxdawL",
     "r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096",
     "c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts=",
     "v=rmF9pqV8S7suAoZWja4dJRkFsKQ="},
    {"SCRAM-SHA-256", "rOprNGfwEbeRWgbNEkqO",
     "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",
     "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=",
     "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="},
};

TEST(MessagingScramTest, ProvesThePasswordAndChecksTheServersProof) {
    for (const auto& exchange : publishedExchanges) {
        MessagingScram scram(exchange.mechanism, "user", "pencil", exchange.nonce);
        EXPECT_EQ(scram.clientFirstMessage(), "n,,n=user,r=" + exchange.nonce) << exchange.mechanism;
        EXPECT_EQ(scram.clientFinalMessage(exchange.serverFirst), exchange.clientFinal) << exchange.mechanism;
        EXPECT_TRUE(scram.serverFinalIsValid(exchange.serverFinal)) << exchange.mechanism;
        // A server that does not know the password cannot make the signature.
        std::string forged = exchange.serverFinal;
        forged[3] = forged[3] == 'A' ? 'B' : 'A';
        EXPECT_FALSE(scram.serverFinalIsValid(forged)) << exchange.mechanism;
        EXPECT_FALSE(scram.serverFinalIsValid("e=other-error")) << exchange.mechanism;
    }
}

TEST(MessagingScramTest, RefusesChallengesThatWouldWeakenTheLogIn) {
    const std::string nonce = "fyko+d2lbbFgONRv9qkxdawL";
    const std::vector<std::string> challenges{
        "r=someoneElsesNonce3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096",  // does not extend our nonce
        "r=" + nonce + ",s=QSXCR+Q6sek8bf92,i=4096",                        // adds nothing to it
        "r=" + nonce + "x,s=QSXCR+Q6sek8bf92,i=1",                          // cheap to attack
        "r=" + nonce + "x,s=QSXCR+Q6sek8bf92,i=4000000000",                 // makes the client spin
        "r=" + nonce + "x,s=QSXCR+Q6sek8bf92,i=4096x",                      // not a number
        "r=" + nonce + "x,s=,i=4096",                                       // no salt
        "m=ext,r=" + nonce + "x,s=QSXCR+Q6sek8bf92,i=4096",                 // an extension we must not ignore
        "r=" + nonce + "x,i=4096",                                          // salt missing
        "",
    };
    for (const auto& challenge : challenges) {
        MessagingScram scram("SCRAM-SHA-1", "user", "pencil", nonce);
        EXPECT_FALSE(scram.clientFinalMessage(challenge)) << challenge;
        // Nor does anything the server says next count as its proof.
        EXPECT_FALSE(scram.serverFinalIsValid("v=rmF9pqV8S7suAoZWja4dJRkFsKQ=")) << challenge;
    }
}

TEST(MessagingScramTest, SpeaksOnlyTheScramMechanismsAndEscapesTheName) {
    for (const char* mechanism : {"SCRAM-SHA-1", "SCRAM-SHA-256", "SCRAM-SHA-512"}) {
        EXPECT_TRUE(MessagingScram::supports(mechanism)) << mechanism;
    }
    for (const char* mechanism : {"SCRAM-SHA-1-PLUS", "DIGEST-MD5", "PLAIN", "CRAM-MD5", ""}) {
        EXPECT_FALSE(MessagingScram::supports(mechanism)) << mechanism;
    }
    EXPECT_EQ(MessagingScram("SCRAM-SHA-512", "a=b,c", "p", "n").clientFirstMessage(), "n,,n=a=3Db=2Cc,r=n");
}

}  // namespace
