#pragma once

#include <string>

namespace cloud {

// Why a messaging operation failed, as text for the console.
struct MessagingError {
    std::string description;
};

}  // namespace cloud
