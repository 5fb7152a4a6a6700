#pragma once

#include <memory>

typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace web {

enum class NavigationActionPolicy { cancel, allow };

// A pending navigation policy. It is answered exactly once: a second answer is
// ignored, and a decision dropped without an answer cancels the navigation, so
// nothing is left waiting in the engine. Main thread.
class PolicyDecision {
public:
    explicit PolicyDecision(WebKitPolicyDecision* decision);
    ~PolicyDecision();
    PolicyDecision(const PolicyDecision&) = delete;
    PolicyDecision& operator=(const PolicyDecision&) = delete;

    void decide(NavigationActionPolicy policy);
    void allow() { decide(NavigationActionPolicy::allow); }
    void cancel() { decide(NavigationActionPolicy::cancel); }
    bool isAnswered() const { return decision_ == nullptr; }

private:
    WebKitPolicyDecision* decision_;
};

}  // namespace web
