#pragma once

#include <string>

#include "QVSite/Networking/Request.h"

namespace QVSite {

// The replay upload's signature. Built with the base fields: GET, address(), no parameters.
class GetMemberQcloudAppSign : public Networking::Request {
public:
    using Request::Request;

    static const std::string& address();
};

}  // namespace QVSite
