#pragma once

#include <optional>
#include <string>
#include <vector>

namespace net {

// One piece of a request body: bytes held here, or the content of a file read
// from disk while the body goes out.
struct BodyPiece {
    std::string bytes;
    std::optional<std::string> filePath;
};

// A request body sent piece by piece, so that files never sit whole in memory.
using StreamedBody = std::vector<BodyPiece>;

}  // namespace net
