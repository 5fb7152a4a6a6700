/*
 * Records the calls a chat panel makes on its delegate as plain strings in call order, so that a
 * test can compare the whole sequence or ask for a single entry with saw().
 */
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "QVSite/Host/HostInteractionDelegate.h"

namespace hosttest {

// What the host's chat panel asked of its screen, in order.
struct HostDelegateLog : QVSite::HostInteractionDelegate {
    void terminateLive() override { calls.push_back("terminateLive"); }
    void switchCamera() override { calls.push_back("switchCamera"); }
    void shareLive() override { calls.push_back("shareLive"); }
    void addNewMemberToHeaderWithUserId(std::optional<std::string> id) override {
        // A missing id is logged as "add (none)", so the call still shows in the list.
        calls.push_back("add " + id.value_or("(none)"));
    }
    void removeMemberFromHeaderWithUserId(std::optional<std::string> id) override {
        calls.push_back("remove " + id.value_or("(none)"));
    }
    bool saw(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    std::vector<std::string> calls;
};

}  // namespace hosttest
