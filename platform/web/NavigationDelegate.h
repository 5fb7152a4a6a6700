#pragma once

#include <memory>

#include "web/NavigationAction.h"
#include "web/PolicyDecision.h"
#include "web/WebError.h"

namespace web {

class WebView;

// A web view's load events and its navigation policy, on the main thread. The
// web view holds its delegate weakly. Without a delegate every navigation is allowed.
class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;

    // Answer through `decision` now or later; dropping it unanswered cancels.
    virtual void decidePolicyForNavigationAction(WebView&, const NavigationAction&,
                                                 std::shared_ptr<PolicyDecision> decision) {
        decision->allow();
    }
    virtual void didStartProvisionalNavigation(WebView&) {}
    virtual void didCommitNavigation(WebView&) {}
    virtual void didFinishNavigation(WebView&) {}
    // Before the commit.
    virtual void didFailProvisionalNavigation(WebView&, const WebError&) {}
    // After the commit.
    virtual void didFailNavigation(WebView&, const WebError&) {}
};

}  // namespace web
