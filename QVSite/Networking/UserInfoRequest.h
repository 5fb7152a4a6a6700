#pragma once

#include "QVSite/Networking/Request.h"

namespace QVSite {

// Another member's profile: built with the base initializer, GET on
// userProfileURL(id), no token and no failure closure.
class UserInfoRequest : public Networking::Request {
public:
    using Request::Request;
};

}  // namespace QVSite
