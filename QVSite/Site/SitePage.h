#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/Json.h"

namespace QVSite {

// A site screen as the page services see it: where it stands in the app's main
// navigation stack, its page's address and its page's scripts. Site screens register
// themselves with the page services when their view loads, so that the services never
// look for a screen themselves.
class SitePage {
public:
    virtual ~SitePage() = default;

    // The first screen of the main navigation stack: the root site screen.
    virtual bool isMainStackRoot() const = 0;
    // The screen on top of the main navigation stack.
    virtual bool isMainStackTop() const = 0;
    // The absolute URL of the page the screen shows.
    virtual std::string pageURL() = 0;
    // Runs a script in the page; the completion gets its result, none on an error.
    virtual void evaluatePageScript(const std::string& script,
                                    std::function<void(const std::optional<foundation::Json>&)> completion) = 0;
};

}  // namespace QVSite
