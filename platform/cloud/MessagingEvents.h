#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cloud/MessagingError.h"
#include "cloud/MessagingMessage.h"

namespace cloud {

// The replies of the connection's commands, called on the connection's thread.
using MessagingDone = std::function<void(bool succeeded, std::optional<MessagingError> error)>;
using MessagingFound = std::function<void(bool found, std::optional<MessagingError> error)>;
using MessagingMessages =
    std::function<void(std::vector<std::shared_ptr<MessagingMessage>> messages, std::optional<MessagingError>)>;

// What the connection tells its owner unasked, on the connection's thread.
struct MessagingEvents {
    std::function<void()> paused;
    std::function<void()> resuming;
    std::function<void()> resumed;
    // A conversation the owner is in could not be joined again; it is tried again after its back-off.
    std::function<void(std::string room, MessagingError error)> unavailable;
    std::function<void(std::optional<MessagingError>)> offline;
    std::function<void(std::shared_ptr<MessagingMessage>)> message;
    std::function<void(std::string room, std::string byClientId)> kicked;
    std::function<void(std::string room, std::vector<std::string> clientIds, std::string byClientId)> membersRemoved;
};

}  // namespace cloud
