#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace testsupport {

struct X509Deleter {
    void operator()(X509* certificate) const;
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const;
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// A server certificate and its private key.
struct ServerIdentity {
    X509Ptr certificate;
    KeyPtr key;
};

// Writes the certificate and the key (0600) as PEM; both may go to one file, the certificate first.
void writePem(const ServerIdentity& identity, const std::string& certificateFile, const std::string& keyFile);

// A throw-away certificate authority made fresh for a test run: a P-256 key and
// a self-signed CA certificate valid for a day, whose PEM file lives in a temp
// folder until the authority is destroyed.
class CertificateAuthority {
public:
    explicit CertificateAuthority(const std::string& commonName = "QVSite Test CA");
    ~CertificateAuthority();
    CertificateAuthority(const CertificateAuthority&) = delete;
    CertificateAuthority& operator=(const CertificateAuthority&) = delete;

    // A server certificate signed by this authority for the given DNS names and IP addresses.
    ServerIdentity issue(const std::vector<std::string>& dnsNames, const std::vector<std::string>& ipAddresses) const;

    std::string certificatePem() const;
    // The CA certificate as a PEM file, for the clients' trust settings.
    const std::string& certificateFile() const { return file_; }

private:
    KeyPtr key_;
    X509Ptr certificate_;
    std::string folder_;
    std::string file_;
};

}  // namespace testsupport
