/*
 * Shortens phone numbers and addresses before they are printed; empty input comes back empty.
 */
#include "QVSite/Live/ConsoleMasking.h"

#include "foundation/Url.h"

namespace QVSite {

std::string maskedPhone(const std::string& phone) {
    if (phone.empty()) return phone;
    std::string shown;
    // Non-digits are skipped, so "+86 138" gives "861****".
    for (char c : phone) {
        if (shown.size() == 3) break;
        if (c >= '0' && c <= '9') shown += c;
    }
    return shown + "****";
}

std::string maskedAddress(const std::string& address) {
    if (address.empty()) return address;
    auto url = foundation::Url::parse(address);
    // Text without a host is replaced whole, not quoted.
    if (!url || url->host().empty()) return "(address hidden)";
    return url->scheme() + "://" + url->hostForUrl() + "/…";
}

}  // namespace QVSite
