#pragma once

#include <cstdint>

namespace web {

// Kinds of data a website leaves in a data store; combine with |.
enum class WebsiteDataType : std::uint32_t {
    memoryCache = 1u << 0,
    diskCache = 1u << 1,
    offlineWebApplicationCache = 1u << 2,
    sessionStorage = 1u << 3,
    localStorage = 1u << 4,
    webSQLDatabases = 1u << 5,
    indexedDBDatabases = 1u << 6,
    cookies = 1u << 8,
    all = (1u << 14) - 1,
};

inline WebsiteDataType operator|(WebsiteDataType a, WebsiteDataType b) {
    return static_cast<WebsiteDataType>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

}  // namespace web
