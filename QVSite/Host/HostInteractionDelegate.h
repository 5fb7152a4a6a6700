#pragma once

#include <optional>
#include <string>

namespace QVSite {

// What the host's chat panel asks of the broadcast screen. Held weakly by the panel.
class HostInteractionDelegate {
public:
    virtual ~HostInteractionDelegate() = default;

    // The close button, a sign-in elsewhere, or the end notice: ask the host to end.
    virtual void terminateLive() = 0;
    virtual void switchCamera() = 0;
    virtual void shareLive() = 0;
    // A visitor came (absent for a guest) or left; the header's audience strip follows.
    virtual void addNewMemberToHeaderWithUserId(std::optional<std::string> userId) = 0;
    virtual void removeMemberFromHeaderWithUserId(std::optional<std::string> userId) = 0;
};

}  // namespace QVSite
