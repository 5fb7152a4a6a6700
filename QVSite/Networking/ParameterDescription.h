#pragma once

#include <string>

#include "net/Parameters.h"

namespace QVSite {

// A parameter map as a console line: ["name": "text", "count": 2].
std::string describeParameters(const net::Parameters& parameters);

}  // namespace QVSite
