#pragma once

#include "QVSite/Networking/Request.h"

namespace QVSite {

// Declared for an endpoint the app never calls: no initializer and no address of its own.
class GetUserSignSignature : public Networking::Request {};

}  // namespace QVSite
