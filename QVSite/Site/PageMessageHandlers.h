#pragma once

#include <map>
#include <memory>

#include "QVSite/Site/PageMessageHandler.h"
#include "web/ScriptMessage.h"

namespace QVSite {

// The handlers a web screen registered, by the page message each answers.
class PageMessageHandlers {
public:
    // The handler answers the messages it names; a later handler of the same message replaces
    // the earlier one.
    void add(std::shared_ptr<PageMessageHandler> handler);
    bool empty() const { return handlers_.empty(); }
    // Hands a bridge message to its handler. False when the name is no page message, or no
    // handler answers it.
    bool dispatch(const web::ScriptMessage& message) const;

private:
    std::map<PageMessage::Name, std::shared_ptr<PageMessageHandler>> handlers_;
};

}  // namespace QVSite
