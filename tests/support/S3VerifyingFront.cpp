/*
 * Stands between an S3 client and a storage server and passes requests through a fixed series of
 * gates. The handler checks the signature, counts and perhaps holds a part upload, asks the fault
 * rule, compares a completion with the stored parts, and only then calls the backend and copies
 * its answer back. Parts the backend accepts are noted, and a later completion is judged by those
 * notes. Handler threads and the test share the counters, switches, notes and exchange list, so
 * these are touched under one mutex, which is released before slow work such as the backend call.
 */
#include "support/S3VerifyingFront.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>

#include "foundation/Url.h"
#include "support/IoWait.h"

namespace testsupport {

namespace {

// Writes the high half of each byte first and keeps leading zeros, so 0x0f gives "0f" and 32 bytes
// give 64 digits. The digits are lower case, which matters because hashes and signatures are
// compared as text.
std::string hex(const unsigned char* bytes, size_t length) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return hex(digest, length);
}

// Returns the 32 raw bytes, not hex, because verify feeds each result in as the key of the next
// call. The length is passed explicitly since the bytes may include zeros.
std::string hmac(const std::string& key, const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Keeps empty fields, also the last one: "a/" gives "a" and "". An empty text gives no fields at
// all.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) parts.push_back(part);
    // getline reports no empty field after a final separator; without this, "/a/" and "/a" would
    // get the same canonical path.
    if (!text.empty() && text.back() == separator) parts.push_back("");
    return parts;
}

// The service's URI encoding: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::optional<std::string> reencode(const std::string& text) {
    // Decoding first brings different spellings of one text to a single form: "~" and "%7E" both
    // end as "~", and an existing escape is not escaped twice.
    auto decoded = foundation::percentDecode(text);
    if (!decoded) return std::nullopt;
    return foundation::percentEncode(*decoded, foundation::CharacterSet::formValueAllowed);
}

// Encodes segment by segment, so slashes between segments stay while an escaped slash inside one
// remains "%2F". The root path has no segments and comes out as "/".
std::optional<std::string> canonicalPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::nullopt;
    std::string out;
    auto segments = split(path.substr(1), '/');
    for (const auto& segment : segments) {
        auto encoded = reencode(segment);
        if (!encoded) return std::nullopt;
        out += "/" + *encoded;
    }
    return out.empty() ? "/" : out;
}

std::optional<std::string> canonicalQuery(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!query.empty()) {
        for (const auto& item : split(query, '&')) {
            // A parameter without "=" gets an empty value, so "uploads" becomes "uploads=" in the
            // canonical form.
            auto equals = item.find('=');
            auto name = reencode(item.substr(0, equals));
            auto value = reencode(equals == std::string::npos ? "" : item.substr(equals + 1));
            if (!name || !value) return std::nullopt;
            pairs.emplace_back(*name, *value);
        }
    }
    // Sorting comes after encoding because the signature orders the encoded names, then the
    // values: "b=2&a=1" becomes "a=1&b=2".
    std::sort(pairs.begin(), pairs.end());
    std::string out;
    for (const auto& [name, value] : pairs) out += (out.empty() ? "" : "&") + name + "=" + value;
    return out;
}

// Both texts go in unescaped, so callers must pass text without markup characters.
std::string errorDocument(const std::string& code, const std::string& message) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" + message +
           "</Message></Error>";
}

}  // namespace

S3VerifyingFront::S3VerifyingFront(int backendPort, Credentials credentials)
    : backendPort_(backendPort), credentials_(std::move(credentials)) {
    // The handler keeps a pointer to this object. That holds because the mutex member rules out
    // copies and moves, and because server_ is declared last and so is destroyed before the state
    // the handler uses.
    server_ = std::make_unique<FixtureServer>(
        [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); });
}

S3VerifyingFront::S3VerifyingFront(int backendPort, Credentials credentials, const ServerIdentity& identity)
    : backendPort_(backendPort), credentials_(std::move(credentials)) {
    server_ = std::make_unique<FixtureServer>(
        identity, [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); });
}

std::vector<S3VerifyingFront::Exchange> S3VerifyingFront::exchanges() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
}

// Requests that have already copied the earlier rule still use it; the new one applies to those
// that reach the copy in handle afterwards.
void S3VerifyingFront::setFault(FaultRule rule) {
    std::lock_guard lock(mutex_);
    fault_ = std::move(rule);
}

int S3VerifyingFront::partsInFlight() const {
    std::lock_guard lock(mutex_);
    return partsInFlight_;
}

int S3VerifyingFront::mostPartsInFlight() const {
    std::lock_guard lock(mutex_);
    return mostPartsInFlight_;
}

void S3VerifyingFront::holdParts(bool on) {
    {
        std::lock_guard lock(mutex_);
        holdParts_ = on;
    }
    // Notified after the lock is released, so a woken upload can take the mutex at once.
    released_.notify_all();
}

int S3VerifyingFront::partsAbandoned() const {
    std::lock_guard lock(mutex_);
    return partsAbandoned_;
}

// Returns true both on release and when the time-out passes, so the upload then goes on through
// the other steps of handle. Only a client that left gives false.
bool S3VerifyingFront::waitWhileHeld(const httplib::Request& request) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ioTimeoutSeconds);
    std::unique_lock lock(mutex_);
    while (holdParts_ && std::chrono::steady_clock::now() < deadline) {
        // The connection is probed without the lock, so other handlers and the test's getters are
        // not blocked meanwhile. The loop condition is read again under the lock afterwards.
        lock.unlock();
        const bool left = FixtureServer::peerHasLeft(request);
        lock.lock();
        if (left) {
            ++partsAbandoned_;
            return false;
        }
        // A client that leaves does not signal the condition variable, so the wait ends every 5 ms
        // to probe again; holdParts(false) ends it sooner.
        released_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

// The size is compared when an upload is completed, so a change also applies to parts stored
// before it.
void S3VerifyingFront::setMinimumPartSize(size_t bytes) {
    std::lock_guard lock(mutex_);
    minimumPartSize_ = bytes;
}

// Reads the listed parts from the manifest, then checks each against the notes handle made. The
// first mismatch is the answer. The lock is held throughout because the iterators point into
// parts_.
std::string S3VerifyingFront::checkCompletion(const std::string& uploadId, const std::string& manifest) const {
    std::lock_guard lock(mutex_);
    auto upload = parts_.find(uploadId);
    if (upload == parts_.end()) return "no parts were stored for this upload";
    std::vector<std::pair<int, std::string>> listed;
    static const std::regex part("<Part>\\s*<PartNumber>([0-9]+)</PartNumber>\\s*<ETag>([^<]*)</ETag>\\s*</Part>");
    for (std::sregex_iterator it(manifest.begin(), manifest.end(), part), end; it != end; ++it) {
        listed.emplace_back(std::stoi((*it)[1].str()), (*it)[2].str());
    }
    if (listed.empty()) return "the completion lists no part";
    for (size_t i = 0; i < listed.size(); ++i) {
        const auto& [number, etag] = listed[i];
        // Equal numbers are refused too, so a part listed twice fails here. Gaps are fine: 1, 3
        // passes.
        if (i > 0 && number <= listed[i - 1].first) return "the parts are not in ascending order";
        auto stored = upload->second.find(number);
        if (stored == upload->second.end()) return "part " + std::to_string(number) + " was not stored";
        // The manifest may carry the quotes around an ETag as plain characters or as entities, and
        // the stored value may have them as well, so both sides are compared without quotes.
        std::string unquoted = std::regex_replace(etag, std::regex("&quot;|\""), "");
        if (unquoted != std::regex_replace(stored->second.etag, std::regex("\""), "")) {
            return "the ETag of part " + std::to_string(number) + " does not match";
        }
        // The exemption is for the last part listed. With the default of 5242880 bytes, sizes
        // 5242880 and 10 pass, while 10 followed by 5242880 fails at the first part.
        if (i + 1 < listed.size() && stored->second.size < minimumPartSize_) {
            return "part " + std::to_string(number) + " is smaller than the minimum";
        }
    }
    return "";
}

// Rebuilds the signature from the request as received and compares it with the one given. Cheaper
// checks with their own messages come first, so a test learns which rule was broken and not just
// that the signatures differ.
std::string S3VerifyingFront::verify(const Credentials& credentials, const std::string& method,
                                     const std::string& target, const std::multimap<std::string, std::string>& raw,
                                     const std::string& body) {
    std::map<std::string, std::string> headers;
    // Names are lowered once so lookups ignore the sender's case. If a name repeats, the last
    // value read replaces the earlier ones.
    for (const auto& [name, value] : raw) headers[lower(name)] = value;
    auto header = [&](const std::string& name) -> std::optional<std::string> {
        auto found = headers.find(name);
        if (found == headers.end()) return std::nullopt;
        return found->second;
    };

    auto authorization = header("authorization");
    const std::string scheme = "AWS4-HMAC-SHA256 ";
    if (!authorization || authorization->rfind(scheme, 0) != 0) return "no AWS4-HMAC-SHA256 authorization";
    std::map<std::string, std::string> fields;
    for (const auto& item : split(authorization->substr(scheme.size()), ',')) {
        auto equals = item.find('=');
        if (equals == std::string::npos) return "malformed authorization";
        fields[trim(item.substr(0, equals))] = trim(item.substr(equals + 1));
    }
    // An absent field reads as an empty string, which splits into no parts and fails the size
    // check. The five parts are key id, day, region, service and the fixed ending.
    auto scope = split(fields["Credential"], '/');
    if (scope.size() != 5) return "malformed credential scope";
    if (scope[0] != credentials.accessKeyId) return "unknown access key";
    if (scope[2] != credentials.region || scope[3] != "s3" || scope[4] != "aws4_request") return "wrong scope";

    auto date = header("x-amz-date");
    // The form YYYYMMDDTHHMMSSZ has 8 + 1 + 6 + 1 = 16 characters. Its day must equal the scope's
    // day, from which the signing key is derived.
    if (!date || date->size() != 16 || date->substr(0, 8) != scope[1]) return "missing or mismatched x-amz-date";
    std::tm stamp{};
    if (!strptime(date->c_str(), "%Y%m%dT%H%M%SZ", &stamp)) return "malformed x-amz-date";
    // timegm reads the stamp as UTC, so the local time zone has no effect. A difference of up to
    // 900 seconds, 15 minutes, passes either way.
    auto skew = std::difftime(std::time(nullptr), timegm(&stamp));
    if (skew > 900 || skew < -900) return "x-amz-date is too far from now";

    auto payload = header("x-amz-content-sha256");
    if (!payload) return "no x-amz-content-sha256";
    if (*payload != "UNSIGNED-PAYLOAD" && *payload != sha256Hex(body)) return "the payload hash does not match";
    // A missing header compares unequal to any token, so this one test covers both absent and
    // wrong.
    if (!credentials.sessionToken.empty() && header("x-amz-security-token") != credentials.sessionToken) {
        return "missing or wrong session token";
    }

    const std::string signedList = fields["SignedHeaders"];
    auto signedNames = split(signedList, ';');
    if (!std::is_sorted(signedNames.begin(), signedNames.end())) return "signed headers not in order";
    if (std::find(signedNames.begin(), signedNames.end(), "host") == signedNames.end()) return "host is not signed";
    // Every x-amz- header sent must be in the signed list, so a client that adds one after signing
    // is caught even though the signature itself would still match.
    for (const auto& [name, value] : headers) {
        if (name.rfind("x-amz-", 0) == 0 &&
            std::find(signedNames.begin(), signedNames.end(), name) == signedNames.end()) {
            return name + " is not signed";
        }
    }
    std::string canonicalHeaders;
    for (const auto& name : signedNames) {
        auto value = header(name);
        if (!value) return "signed header " + name + " is missing";
        // Outer blanks are cut and runs of spaces shrink to one, so "a  b" is signed as "a b".
        std::string collapsed;
        for (char c : trim(*value)) {
            if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
            collapsed += c;
        }
        canonicalHeaders += name + ":" + collapsed + "\n";
    }

    auto question = target.find('?');
    auto path = canonicalPath(target.substr(0, question));
    auto query = canonicalQuery(question == std::string::npos ? "" : target.substr(question + 1));
    if (!path || !query) return "malformed path or query";

    // Each header line already ends in a line break, so the extra one leaves the blank line the
    // format needs before the signed names. The payload value goes in as sent, also when it is
    // UNSIGNED-PAYLOAD.
    const std::string canonicalRequest =
        method + "\n" + *path + "\n" + *query + "\n" + canonicalHeaders + "\n" + signedList + "\n" + *payload;
    const std::string scopeText = scope[1] + "/" + scope[2] + "/s3/aws4_request";
    const std::string stringToSign =
        "AWS4-HMAC-SHA256\n" + *date + "\n" + scopeText + "\n" + sha256Hex(canonicalRequest);
    // The key is derived in steps from the secret, day, region, service and ending, each result
    // keying the next. Changing the order changes every signature.
    std::string key = hmac("AWS4" + credentials.secretAccessKey, scope[1]);
    key = hmac(key, scope[2]);
    key = hmac(key, "s3");
    key = hmac(key, "aws4_request");
    const std::string signature = hmac(key, stringToSign);
    const std::string expected = hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size());
    const std::string& given = fields["Signature"];
    // The sizes are compared first because CRYPTO_memcmp reads the full expected length from both
    // buffers.
    if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0) {
        return "the signature does not match";
    }
    return "";
}

void S3VerifyingFront::handle(const httplib::Request& request, httplib::Response& response) {
    Exchange exchange;
    exchange.method = request.method;
    exchange.target = request.target;
    exchange.bodySize = request.body.size();
    FaultRule fault;
    {
        std::lock_guard lock(mutex_);
        // The rule is copied out and called later without the lock, so it may itself call getters
        // of this front without a deadlock.
        fault = fault_;
    }
    // Takes the mutex, so it must not be called with it held. It stores a copy, so status has to
    // be set before; left at 0, it marks a dropped request.
    auto record = [&] {
        std::lock_guard lock(mutex_);
        exchanges_.push_back(exchange);
    };
    auto answer = [&](int status, const std::string& body) {
        exchange.status = status;
        record();
        response.status = status;
        response.set_content(body, "application/xml");
    };

    std::multimap<std::string, std::string> headers(request.headers.begin(), request.headers.end());
    // Objects are public-read, as stored replays are for their visitors: a plain GET or HEAD
    // of an object without a signature passes; everything signed is checked.
    const bool publicRead = (request.method == "GET" || request.method == "HEAD") &&
                            !request.has_header("Authorization") && request.params.empty() &&
                            request.path.find('/', 1) != std::string::npos;
    // A second slash makes a path an object: "/video/a" can be read unsigned, while "/video" or a
    // request with query parameters needs a signature.
    if (!publicRead) exchange.refusal = verify(credentials_, request.method, request.target, headers, request.body);
    if (!exchange.refusal.empty()) {
        answer(403, errorDocument("SignatureDoesNotMatch",
                                  "The request signature we calculated does not match the signature you provided. "
                                  "Check your key and signing method."));
        return;
    }
    const bool partUpload = request.method == "PUT" && request.has_param("partNumber") && request.has_param("uploadId");
    if (partUpload) {
        std::lock_guard lock(mutex_);
        // The count is raised inside the comparison, so the peak includes this upload: with two
        // already here, it becomes at least 3.
        mostPartsInFlight_ = std::max(mostPartsInFlight_, ++partsInFlight_);
    }
    // Lowers the count on whichever return is taken below, so a new early return needs no code of
    // its own.
    struct Leaving {
        S3VerifyingFront* front;
        bool part;
        ~Leaving() {
            if (!part) return;
            std::lock_guard lock(front->mutex_);
            --front->partsInFlight_;
        }
    } leaving{this, partUpload};
    if (partUpload && !waitWhileHeld(request)) {
        record();
        FixtureServer::dropConnection(request);
        return;
    }
    // Asked after the signature check and the hold but before forwarding, so a request answered or
    // dropped here never reaches the backend and its part is not noted.
    if (auto canned = fault ? fault(request.method, request.target) : std::nullopt) {
        if (canned->status == 0) {
            record();
            FixtureServer::dropConnection(request);
        } else {
            answer(canned->status, canned->body);
        }
        return;
    }
    // Only a completion is a POST with an uploadId; starting an upload has none yet. A mismatch
    // ends here, so the backend does not assemble the object.
    if (request.method == "POST" && request.has_param("uploadId")) {
        auto mismatch = checkCompletion(request.get_param_value("uploadId"), request.body);
        if (!mismatch.empty()) {
            answer(400, errorDocument("InvalidPart", mismatch));
            return;
        }
    }

    httplib::Client backend("127.0.0.1", backendPort_);
    // The target is forwarded as it was sent, already encoded; encoding it again would turn "%20"
    // into "%2520".
    backend.set_url_encode(false);
    backend.set_read_timeout(static_cast<time_t>(ioTimeoutSeconds), 0);
    httplib::Request forwarded;
    forwarded.method = request.method;
    forwarded.path = request.target;
    forwarded.body = request.body;
    // The server below answers with the whole object: the HTTP library cuts a requested range
    // out of what this front answers, and would cut a part a second time.
    static const char* dropped[] = {"authorization", "host",       "content-length",   "expect",
                                    "connection",    "range",      "remote_addr",      "remote_port",
                                    "local_addr",    "local_port", "transfer-encoding"};
    for (const auto& [name, value] : request.headers) {
        if (std::find(std::begin(dropped), std::end(dropped), lower(name)) == std::end(dropped)) {
            forwarded.headers.emplace(name, value);
        }
    }
    auto result = backend.send(forwarded);
    if (!result) {
        answer(502, errorDocument("BadGateway", "the storage server did not answer"));
        return;
    }
    if (partUpload && result->status == 200) {
        std::lock_guard lock(mutex_);
        // Uploading a number again replaces its entry, so a completion must then give the newer
        // ETag.
        parts_[request.get_param_value("uploadId")][std::atoi(request.get_param_value("partNumber").c_str())] = {
            request.body.size(), result->get_header_value("ETag")};
    }
    exchange.status = result->status;
    // Recorded before the answer goes out, so a client that has its answer finds the exchange
    // listed. The status kept is the backend's: a ranged read is listed as 200 though the client
    // gets 206.
    record();
    response.status = result->status == 200 && !request.ranges.empty() ? 206 : result->status;
    std::string contentType = "application/octet-stream";
    for (const auto& [name, value] : result->headers) {
        auto key = lower(name);
        // The content type is passed with the body. Length and connection headers describe the
        // backend's connection, so the front's own server sets them for its answer.
        if (key == "content-type") {
            contentType = value;
        } else if (key != "content-length" && key != "transfer-encoding" && key != "connection" &&
                   key != "keep-alive") {
            response.set_header(name, value);
        }
    }
    if (request.method != "HEAD") response.set_content(result->body, contentType);
}

}  // namespace testsupport
