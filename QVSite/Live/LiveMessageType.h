#pragma once

namespace QVSite {

// The kind of a line of the visitors' chat list.
enum class LiveMessageType {
    normal,         // a text message of another member
    praise,         // a like
    audienceCome,   // a visitor entered the room
    audienceLeave,  // a visitor left the room
    hostLeave,      // the host ended the broadcast
    myself,         // a line of the local member
    notice,         // the app's own word on the room's chat, e.g. that it could not sign in
};

}  // namespace QVSite
