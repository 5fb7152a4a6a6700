#include "QVSite/Live/ViewerCount.h"

namespace QVSite {

// Compared before subtracting: the platform's count may be as low as the type goes.
std::string viewersBesidesHost(std::int64_t members) { return std::to_string(members > 0 ? members - 1 : 0); }

}  // namespace QVSite
