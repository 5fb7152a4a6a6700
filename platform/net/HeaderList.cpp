/*
 * Looks up header fields by a linear scan in list order, with both finders sharing one case-blind
 * name comparison.
 */
#include "net/HeaderList.h"

#include <cctype>

namespace net {

bool headerNameEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values, which a plain char above 127 may be, hence the
        // casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (headerNameEquals(key, name)) return value;
    }
    // Keeps an absent header distinct from one with an empty value.
    return std::nullopt;
}

std::vector<std::string> findHeaders(const HeaderList& headers, std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (headerNameEquals(key, name)) values.push_back(value);
    }
    return values;
}

}  // namespace net
