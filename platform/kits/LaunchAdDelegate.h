#pragma once

#include <string>

namespace kits {

// Hears from a launch advertisement. Every callback is optional: the defaults do nothing.
class LaunchAdDelegate {
public:
    virtual ~LaunchAdDelegate() = default;
    // The advertisement was tapped and has a link; it closes after this.
    virtual void launchAdClicked(const std::string& link) { (void)link; }
};

}  // namespace kits
