/*
 * Routes each bridge message by name to the handler registered for it; one handler is shared by
 * all the names it lists, and a null handler is ignored.
 */
#include "QVSite/Site/PageMessageHandlers.h"

namespace QVSite {

void PageMessageHandlers::add(std::shared_ptr<PageMessageHandler> handler) {
    if (!handler) return;
    for (auto name : handler->pageMessages()) handlers_[name] = handler;
}

bool PageMessageHandlers::dispatch(const web::ScriptMessage& message) const {
    auto name = PageMessage::named(message.name);
    if (!name) return false;
    auto handler = handlers_.find(*name);
    if (handler == handlers_.end()) return false;
    handler->second->handlePageMessage(*name, message.body);
    return true;
}

}  // namespace QVSite
