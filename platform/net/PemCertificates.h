#pragma once

#include <optional>
#include <string>
#include <vector>

typedef struct x509_st X509;

namespace net {

// The certificates of a PEM file, in file order, up to the first block that is none; the
// caller owns them. None when the file cannot be opened.
std::optional<std::vector<X509*>> readPemCertificates(const std::string& path);

}  // namespace net
