#pragma once

namespace QVSite {

// Told when the person has finished with the walkthrough.
class WalkthroughDelegate {
public:
    virtual ~WalkthroughDelegate() = default;
    virtual void skipWalkthrough() = 0;
};

}  // namespace QVSite
