#pragma once

#include <vector>

#include "QVSite/Site/PageMessage.h"
#include "foundation/Json.h"

namespace QVSite {

// The page messages of one concern (the gallery, the QR save, the log-in, the page media):
// a web screen registers one handler per concern and hands each message to the one that
// answers it.
class PageMessageHandler {
public:
    virtual ~PageMessageHandler() = default;
    // The messages this handler answers.
    virtual std::vector<PageMessage::Name> pageMessages() const = 0;
    // One of those messages, with the body the page sent.
    virtual void handlePageMessage(PageMessage::Name name, const foundation::Json& body) = 0;
};

}  // namespace QVSite
