/*
 * Points the Sandbox at a new folder for the object's lifetime and undoes it on destruction.
 */
#include "support/TemporaryHome.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "foundation/Sandbox.h"

namespace testsupport {

TemporaryHome::TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvsite-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary home");
    path_ = pattern;
    previous_ = foundation::Sandbox::configuredHome();
    foundation::Sandbox::setHome(path_);
}

TemporaryHome::~TemporaryHome() {
    // No home may have been configured before, and then the setting is cleared. The Sandbox leaves
    // the folder before it is deleted.
    if (previous_) {
        foundation::Sandbox::setHome(*previous_);
    } else {
        foundation::Sandbox::clearHome();
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
