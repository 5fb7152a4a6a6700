#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/CertificateAuthority.h"
#include "support/FixtureServer.h"

namespace testsupport {

// A loopback front for an S3 server that takes no care of signatures (s3rver):
// it checks every request's AWS Signature V4 against the one secret it knows,
// as the service would, answers a bad one with 403 SignatureDoesNotMatch, and
// forwards good ones to the server behind it (without the signature, which
// that server does not need). It also checks what that server leaves out of a
// multipart upload, as the service does: a completion must list the parts
// that were stored, in order, with their ETags, and every part but the last
// must have the minimum size. Objects are public-read: an unsigned GET or HEAD
// of one passes, as visitors fetch stored replays. It records what passed it,
// and can answer chosen requests itself or drop them, to show failures on the way.
class S3VerifyingFront {
public:
    struct Credentials {
        std::string accessKeyId;
        std::string secretAccessKey;
        std::string sessionToken;  // required in every request when not empty
        std::string region;
    };

    struct Exchange {
        std::string method;
        std::string target;   // path and query as sent
        int status = 0;       // 0: dropped
        std::string refusal;  // why the signature was refused
        size_t bodySize = 0;
    };

    // Plain HTTP, or HTTPS with the given certificate.
    S3VerifyingFront(int backendPort, Credentials credentials);
    S3VerifyingFront(int backendPort, Credentials credentials, const ServerIdentity& identity);

    std::string origin() const { return server_->origin(); }
    int port() const { return server_->port(); }

    std::vector<Exchange> exchanges() const;

    // What the front answers in place of the server; status 0 closes the connection without an answer.
    struct Fault {
        int status = 0;
        std::string body;
    };
    using FaultRule = std::function<std::optional<Fault>(const std::string& method, const std::string& target)>;
    void setFault(FaultRule rule);

    // Part uploads the front is handling now (each from the arrival of its whole body to its
    // answer), and the most it handled at once so far.
    int partsInFlight() const;
    int mostPartsInFlight() const;
    // While on, part uploads wait in the front before anything else is done with them, until it
    // is turned off, the I/O time-out passes, or their client leaves: then the front drops them
    // (status 0) and counts them in partsAbandoned.
    void holdParts(bool on);
    int partsAbandoned() const;

    // The service's minimum for every part but the last; 5 MiB unless set.
    void setMinimumPartSize(size_t bytes);

    // Recomputes the signature of a request; answers the reason it is refused, or "" when it holds.
    static std::string verify(const Credentials& credentials, const std::string& method, const std::string& target,
                              const std::multimap<std::string, std::string>& headers, const std::string& body);

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    // Holds a part upload while holdParts is on; false when its client left meanwhile.
    bool waitWhileHeld(const httplib::Request& request);

    // Why a completion does not match the stored parts; "" when it does.
    std::string checkCompletion(const std::string& uploadId, const std::string& manifest) const;

    struct StoredPart {
        size_t size = 0;
        std::string etag;
    };

    int backendPort_;
    Credentials credentials_;
    mutable std::mutex mutex_;
    std::vector<Exchange> exchanges_;
    FaultRule fault_;
    size_t minimumPartSize_ = 5 * 1024 * 1024;
    int partsInFlight_ = 0;
    int mostPartsInFlight_ = 0;
    bool holdParts_ = false;
    int partsAbandoned_ = 0;
    std::condition_variable released_;
    // Upload id -> part number -> what the server stored.
    std::map<std::string, std::map<int, StoredPart>> parts_;
    std::unique_ptr<FixtureServer> server_;
};

}  // namespace testsupport
