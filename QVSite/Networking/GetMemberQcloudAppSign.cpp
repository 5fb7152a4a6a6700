/*
 * Supplies the address of the appSign endpoint, built on first use and returned by reference.
 */
#include "QVSite/Networking/GetMemberQcloudAppSign.h"

#include "QVSite/Networking/LiveAPIAddress.h"

namespace QVSite {

const std::string& GetMemberQcloudAppSign::address() {
    static const std::string text = Networking::liveAPIAddress("/live/qcloud/appSign");
    return text;
}

}  // namespace QVSite
