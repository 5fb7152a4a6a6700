#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct x509_st X509;

namespace net {

// Certificates trusted on top of the system's, shared read-only by transfers in flight.
class TrustedCertificates {
public:
    TrustedCertificates() = default;
    ~TrustedCertificates();
    TrustedCertificates(const TrustedCertificates&) = delete;
    TrustedCertificates& operator=(const TrustedCertificates&) = delete;

    // Takes ownership.
    void add(X509* certificate);
    const std::vector<X509*>& certificates() const { return certificates_; }

private:
    std::vector<X509*> certificates_;
};

// Settings every HTTP transfer of the process reads when it starts: where a host
// and port are really reached (so tests and the demo keep the real host names in
// URLs while talking to loopback), and certificate authorities to trust besides
// the system's. Certificate checks themselves can never be turned off.
class NetworkSettings {
public:
    static NetworkSettings& shared();

    // Connections for host:port go to address:targetPort instead.
    void setConnectTo(const std::string& host, int port, const std::string& address, int targetPort);
    void removeConnectTo(const std::string& host, int port);
    void clearConnectTo();
    // In the library's "host:port:address:port" form.
    std::vector<std::string> connectToEntries() const;
    // Where connections for host:port really go (address and port), if they are redirected.
    std::optional<std::pair<std::string, int>> connectTo(const std::string& host, int port) const;

    // Trusts every certificate in a PEM file in addition to the system store.
    // Answers false (and leaves the trust as it was) when the file holds none.
    bool addTrustedCaFile(const std::string& path, std::string* error = nullptr);
    void removeTrustedCaFile(const std::string& path);
    void clearTrustedCas();
    std::vector<std::shared_ptr<const TrustedCertificates>> trustedCas() const;
    // Changes whenever the trusted set does, so the engine rebuilds its store then only.
    uint64_t trustGeneration() const;
    struct TrustSnapshot {
        uint64_t generation = 0;
        std::vector<std::shared_ptr<const TrustedCertificates>> certificates;
    };
    // The trusted set and its generation, read together.
    TrustSnapshot trustSnapshot() const;

private:
    NetworkSettings() = default;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, std::pair<std::string, int>> connectTo_;
    std::map<std::string, std::shared_ptr<const TrustedCertificates>> trusted_;
    uint64_t trustGeneration_ = 0;
};

}  // namespace net
