#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/NetworkSettings.h"

typedef struct x509_store_st X509_STORE;

namespace net {

// The certificate store every TLS connection verifies against: the system's
// authorities, where libcurl would look for them, plus the extra ones of the
// network settings. Built once per change of the trusted set and shared by
// reference, so no connection reads the system's bundle.
class TrustStore {
public:
    // A new store (the caller owns the reference). It looks the system's
    // authorities up in their hashed folder, or holds the bundle's when the
    // system has no such folder.
    static X509_STORE* build(const std::vector<std::shared_ptr<const TrustedCertificates>>& extra);
    // The system bundle's authorities, read on the first call and kept for the process.
    static const std::vector<X509*>& systemCertificates();
    // The file those are read from; empty when libcurl names none.
    static const std::string& systemBundlePath();
};

}  // namespace net
