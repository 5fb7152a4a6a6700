#pragma once

#include <memory>
#include <vector>

#include "net/NetworkSettings.h"

typedef struct x509_store_st X509_STORE;

namespace net {

// The certificate store every TLS connection verifies against: the system's
// authorities, where libcurl would look for them, plus the extra ones of the
// network settings. Built once per change of the trusted set and shared by
// reference, so no connection reads a certificate file.
class TrustStore {
public:
    // A new store (the caller owns the reference). The system bundle is read
    // on the first call only.
    static X509_STORE* build(const std::vector<std::shared_ptr<const TrustedCertificates>>& extra);
    // The system bundle's authorities, read once for the process.
    static const std::vector<X509*>& systemCertificates();
};

}  // namespace net
