#pragma once

#include <string>

namespace QVSite {

// Console lines of the live screens name phone numbers and stream addresses
// only in part: a phone keeps its first three digits, an address its scheme
// and host (the path and query carry the stream key and its signature).
std::string maskedPhone(const std::string& phone);
std::string maskedAddress(const std::string& address);

}  // namespace QVSite
