/*
 * Holds a reference to one engine policy decision until it is answered, by decide or by
 * destruction. A null decision_ marks it as answered.
 */
#include "web/PolicyDecision.h"

#include <webkit2/webkit2.h>

#include "dispatch/MainQueue.h"

namespace web {

PolicyDecision::PolicyDecision(WebKitPolicyDecision* decision)
    : decision_(WEBKIT_POLICY_DECISION(g_object_ref(decision))) {}

PolicyDecision::~PolicyDecision() {
    if (!decision_) return;
    auto* decision = decision_;
    decision_ = nullptr;
    // Captures the pointer, not this, because the queued answer may run after the object is gone.
    auto answer = [decision] {
        webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
    };
    // The engine is driven from the main thread only.
    if (dispatch::MainQueue::shared().isMainThread()) {
        answer();
    } else {
        dispatch::async(answer);
    }
}

void PolicyDecision::decide(NavigationActionPolicy policy) {
    if (!decision_) return;
    auto* decision = decision_;
    // Cleared before the engine is called, so a nested decide during that call does nothing.
    decision_ = nullptr;
    if (policy == NavigationActionPolicy::allow) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
    g_object_unref(decision);
}

}  // namespace web
