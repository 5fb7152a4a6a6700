#pragma once

#include <optional>
#include <string>

#include "foundation/Json.h"

namespace QVSite {

// The address of an avatar entry of a community profile when it is text that
// reads as an http or https URL; nothing otherwise, so no other scheme is ever fetched.
std::optional<std::string> avatarAddress(const foundation::Json& entry);

}  // namespace QVSite
