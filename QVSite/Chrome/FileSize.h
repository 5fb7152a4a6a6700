#pragma once

#include <cstdint>
#include <string>

namespace QVSite {

// The byte size of a file, or the sum of the sizes of a folder's entries at
// every depth (sub-folders count with their own size). 0 for a missing path.
std::uint64_t fileSizeAtPath(const std::string& path);

}  // namespace QVSite
