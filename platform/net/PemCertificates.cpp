/*
 * Reads a PEM file into OpenSSL certificates, one block at a time until the reader returns null.
 */
#include "net/PemCertificates.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

namespace net {

std::optional<std::vector<X509*>> readPemCertificates(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    // Stays empty, unlike nullopt, when an opened file yields no certificate.
    std::vector<X509*> certificates;
    while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) certificates.push_back(certificate);
    std::fclose(file);
    return certificates;
}

}  // namespace net
