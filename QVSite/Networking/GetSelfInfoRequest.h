#pragma once

#include "QVSite/Networking/Request.h"

namespace QVSite {

// The logged-in member's own profile: built with the base initializer, GET on
// clubMeURL() with the member's access token.
class GetSelfInfoRequest : public Networking::Request {
public:
    using Request::Request;
};

}  // namespace QVSite
