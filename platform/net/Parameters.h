#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace net {

// A request parameter: text, or an integer that travels as decimal digits.
using ParameterValue = std::variant<std::string, int64_t>;
// Kept sorted by name, the order in which they are encoded.
using Parameters = std::map<std::string, ParameterValue>;

// "a=1&b=x%20y": names and values percent-escaped, in ascending name order.
std::string formEncode(const Parameters& parameters);

}  // namespace net
