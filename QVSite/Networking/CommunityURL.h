#pragma once

#include <string>

namespace QVSite {

// The logged-in member's own profile; answers when the request carries the "access_token" cookie.
const std::string& clubMeURL();

// A member's community profile, with a fresh UUID as "t" so that no cache answers it.
// The id is sent as one path segment whatever it holds.
std::string userProfileURL(const std::string& id);

}  // namespace QVSite
