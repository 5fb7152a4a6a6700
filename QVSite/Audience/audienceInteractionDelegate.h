#pragma once

#include <string>

namespace QVSite {

// What the visitors' chat panel tells the watching screen. The panel holds it weakly.
class audienceInteractionDelegate {
public:
    virtual ~audienceInteractionDelegate() = default;

    // The room's host ended the broadcast, or this sign-in was taken over elsewhere.
    virtual void terminateLive() = 0;
    // The panel has no share control and never asks for this.
    virtual void shareLive() = 0;
    // Someone entered the room, or the platform answered this visitor's join; the id is always empty.
    virtual void addNewMemberToHeaderWithUserId(const std::string& userId) = 0;
    // Someone left the room; the id is always empty.
    virtual void removeMemberFromHeaderWithUserId(const std::string& userId) = 0;
};

}  // namespace QVSite
