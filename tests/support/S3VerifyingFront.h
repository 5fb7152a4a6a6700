#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/CertificateAuthority.h"
#include "support/FixtureServer.h"

namespace testsupport {

// A loopback front for an S3 server that takes no care of signatures (s3rver):
// it checks every request's AWS Signature V4 against the one secret it knows,
// as the service would, answers a bad one with 403 SignatureDoesNotMatch, and
// forwards good ones to the server behind it (without the signature, which
// that server does not need). It records what passed it and can drop chosen
// requests to show failures on the way.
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
    // Requests for which the predicate holds have their connection closed instead of an answer.
    void dropWhen(std::function<bool(const std::string& method, const std::string& target)> predicate);

    // Recomputes the signature of a request; answers the reason it is refused, or "" when it holds.
    static std::string verify(const Credentials& credentials, const std::string& method, const std::string& target,
                              const std::multimap<std::string, std::string>& headers, const std::string& body);

private:
    void handle(const httplib::Request& request, httplib::Response& response);

    int backendPort_;
    Credentials credentials_;
    mutable std::mutex mutex_;
    std::vector<Exchange> exchanges_;
    std::function<bool(const std::string&, const std::string&)> drop_;
    std::unique_ptr<FixtureServer> server_;
};

}  // namespace testsupport
