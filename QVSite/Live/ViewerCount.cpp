#include "QVSite/Live/ViewerCount.h"

#include <algorithm>

namespace QVSite {

std::string viewersBesidesHost(std::int64_t members) { return std::to_string(std::max<std::int64_t>(members - 1, 0)); }

}  // namespace QVSite
