/*
 * Carries out the client's side of a SCRAM sign-in, with OpenSSL doing the hashing. The calls
 * follow the exchange: clientFirstMessage opens it, clientFinalMessage turns the server's
 * challenge into a proof of the password, and serverFinalIsValid checks that the server knows the
 * account's keys too. The middle step stores the signature that the last one compares with, so the
 * last one fails if called earlier. Malformed server messages give nullopt or false rather than an
 * exception.
 */
#include "cloud/MessagingScram.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace cloud {

namespace {

// Limits on the count the server asks for: fewer rounds would make the password cheap to guess
// from the exchange, and more would hold up the sign-in.
constexpr long fewestIterations = 4096;
constexpr long mostIterations = 1'000'000;

// Null for other names, including the "-PLUS" variants; supports and the constructor both rely on
// that.
const EVP_MD* digestFor(const std::string& mechanism) {
    if (mechanism == "SCRAM-SHA-1") return EVP_sha1();
    if (mechanism == "SCRAM-SHA-256") return EVP_sha256();
    if (mechanism == "SCRAM-SHA-512") return EVP_sha512();
    return nullptr;
}

std::string base64(const std::string& data) {
    // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
    // writes and the resize below cuts off: "n,," needs 5 and becomes "biws".
    std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::optional<std::string> unbase64(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string data(text.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(data.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes. A 20-byte digest arrives as 28 characters
    // ending in one "=", decodes to 21 bytes and is cut back to 20.
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    data.resize(static_cast<size_t>(length) - padding);
    return data;
}

std::string hmac(const EVP_MD* digest, const std::string& key, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(digest, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &length);
    return std::string(reinterpret_cast<char*>(out), length);
}

std::string hash(const EVP_MD* digest, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), out, &length, digest, nullptr);
    return std::string(reinterpret_cast<char*>(out), length);
}

// "a=1,b=2" into its attributes; nothing when an attribute is not of the form "x=...".
std::optional<std::map<char, std::string>> attributes(const std::string& message) {
    std::map<char, std::string> result;
    std::size_t start = 0;
    // Runs once more when start equals the size, so an empty message or a trailing comma yields an
    // empty part and is refused.
    while (start <= message.size()) {
        const std::size_t end = std::min(message.find(',', start), message.size());
        const std::string part = message.substr(start, end - start);
        // Only the second character is tested, so a value may itself hold "=", as base64 padding
        // does. A repeated attribute is refused.
        if (part.size() < 2 || part[1] != '=' || result.count(part[0])) return std::nullopt;
        result[part[0]] = part.substr(2);
        start = end + 1;
    }
    return result;
}

// The user name as SCRAM carries it: '=' and ',' escaped.
std::string saslName(const std::string& user) {
    std::string name;
    // One pass, so the "=" of an escape is not escaped again: "a=b,c" becomes "a=3Db=2Cc".
    for (char c : user) {
        if (c == '=') {
            name += "=3D";
        } else if (c == ',') {
            name += "=2C";
        } else {
            name += c;
        }
    }
    return name;
}

}  // namespace

bool MessagingScram::supports(const std::string& mechanism) { return digestFor(mechanism) != nullptr; }

MessagingScram::MessagingScram(const std::string& mechanism, const std::string& user, std::string password,
                               std::string clientNonce)
    : digest_(digestFor(mechanism)), password_(std::move(password)), clientNonce_(std::move(clientNonce)) {
    if (!digest_) throw std::invalid_argument("not a SCRAM mechanism: " + mechanism);
    // Kept as sent, because the signed text in clientFinalMessage must contain the same bytes.
    clientFirstBare_ = "n=" + saslName(user) + ",r=" + clientNonce_;
}

// The "n,," prefix declares no channel binding and no separate authorization name; the final
// message repeats it in base64, so both places must change together.
std::string MessagingScram::clientFirstMessage() const { return "n,," + clientFirstBare_; }

std::optional<std::string> MessagingScram::clientFinalMessage(const std::string& serverFirstMessage) {
    auto fields = attributes(serverFirstMessage);
    // An "m" attribute announces an extension the client must understand, so the exchange stops
    // there.
    if (!fields || fields->count('m') || !fields->count('r') || !fields->count('s') || !fields->count('i')) {
        return std::nullopt;
    }
    const std::string& nonce = (*fields)['r'];
    // The server must extend the client's nonce: for "abc", "abcX" passes and a bare "abc" does
    // not. This ties the challenge to the present exchange.
    if (nonce.size() <= clientNonce_.size() || nonce.compare(0, clientNonce_.size(), clientNonce_) != 0) {
        return std::nullopt;
    }
    auto salt = unbase64((*fields)['s']);
    const std::string& iterationText = (*fields)['i'];
    char* end = nullptr;
    // Text such as "4096x" fails on the leftover character, and a number too large for long is
    // clamped and fails the upper limit.
    const long iterations = std::strtol(iterationText.c_str(), &end, 10);
    if (!salt || salt->empty() || iterationText.empty() || *end != '\0' || iterations < fewestIterations ||
        iterations > mostIterations) {
        return std::nullopt;
    }
    const int size = EVP_MD_size(digest_);
    std::string salted(static_cast<size_t>(size), '\0');
    if (PKCS5_PBKDF2_HMAC(password_.data(), static_cast<int>(password_.size()),
                          reinterpret_cast<const unsigned char*>(salt->data()), static_cast<int>(salt->size()),
                          static_cast<int>(iterations), digest_, size,
                          reinterpret_cast<unsigned char*>(salted.data())) != 1) {
        return std::nullopt;
    }
    const std::string withoutProof = "c=" + base64("n,,") + ",r=" + nonce;
    // The server's message goes in as received, not rebuilt from its fields, since both sides sign
    // the same bytes.
    const std::string authMessage = clientFirstBare_ + "," + serverFirstMessage + "," + withoutProof;
    const std::string clientKey = hmac(digest_, salted, "Client Key");
    const std::string signature = hmac(digest_, hash(digest_, clientKey), authMessage);
    std::string proof = clientKey;
    // The server knows the hash of the client key; it undoes this XOR with the signature and
    // hashes the result to check it, so the password itself is not sent.
    for (std::size_t i = 0; i < proof.size(); ++i) proof[i] = static_cast<char>(proof[i] ^ signature[i]);
    expectedServerSignature_ = hmac(digest_, hmac(digest_, salted, "Server Key"), authMessage);
    return withoutProof + ",p=" + base64(proof);
}

bool MessagingScram::serverFinalIsValid(const std::string& serverFinalMessage) const {
    auto fields = attributes(serverFinalMessage);
    // An error reply from the server carries no "v" and so counts as invalid.
    if (expectedServerSignature_.empty() || !fields || !fields->count('v')) return false;
    auto signature = unbase64((*fields)['v']);
    // Equal lengths are required because the loop below indexes both strings by one counter.
    if (!signature || signature->size() != expectedServerSignature_.size()) return false;
    // Compared in constant time.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < signature->size(); ++i) {
        difference |= static_cast<unsigned char>((*signature)[i] ^ expectedServerSignature_[i]);
    }
    return difference == 0;
}

}  // namespace cloud
