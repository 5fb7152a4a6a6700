#pragma once

#include <cstdint>
#include <string>

namespace QVSite {

// The viewers of a room as the screens show them: the platform counts the host among the
// members, so one fewer, and never below 0 (a count of 0 or a missing count shows "0").
std::string viewersBesidesHost(std::int64_t members);

}  // namespace QVSite
