#pragma once

#include <vector>

#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingMessage.h"

namespace testsupport {

// The typed messages a plain messaging client in a test received, in order.
class MessagingInbox : public cloud::MessagingClientDelegate {
public:
    void didReceiveTypedMessage(cloud::MessagingConversation&, const cloud::MessagingMessage& message) override {
        messages.push_back(message);
    }
    std::vector<cloud::MessagingMessage> messages;
};

}  // namespace testsupport
