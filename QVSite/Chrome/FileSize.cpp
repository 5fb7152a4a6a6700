#include "QVSite/Chrome/FileSize.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "foundation/Console.h"

namespace fs = std::filesystem;

namespace QVSite {

namespace {

void printError(const std::string& what, const std::string& path) {
    foundation::Console::print("error :" + what + " (" + path + ")");
}

// The item's own size, not following a final symbolic link.
std::optional<std::uint64_t> itemSize(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        printError(std::strerror(errno), path);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

std::uint64_t fileSizeAtPath(const std::string& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return 0;

    if (!fs::is_directory(status)) return itemSize(path).value_or(0);

    if (fs::directory_iterator(path, ec); ec) {
        // A folder that cannot be listed counts as empty.
        printError(ec.message(), path);
        return 0;
    }
    // Sub-folders that cannot be listed are passed over, as their own size still counts.
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    std::uint64_t sum = 0;
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (auto size = itemSize(it->path().string())) sum += *size;
    }
    if (ec) printError(ec.message(), path);
    return sum;
}

}  // namespace QVSite
