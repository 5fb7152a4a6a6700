#pragma once

#include "QVSite/App/Environment.h"
#include "QVSite/Services/AppServices.h"

namespace QVSite {

// The app's services for an environment: one configuration service, and the page plug-in
// service that looks members up through it. Made once at start-up; tests make them per case.
AppServices makeAppServices(const Environment& environment);

}  // namespace QVSite
