#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// Header fields in the order they were sent or received; names keep their case.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Header fields a caller gives, one value per name.
using HeaderMap = std::map<std::string, std::string>;

bool headerNameEquals(std::string_view a, std::string_view b);

// The first value of a header, names compared without regard to case.
std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name);

// Every value of a header (Set-Cookie comes more than once).
std::vector<std::string> findHeaders(const HeaderList& headers, std::string_view name);

}  // namespace net
