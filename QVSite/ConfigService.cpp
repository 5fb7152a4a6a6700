#include "QVSite/ConfigService.h"

namespace QVSite {

ConfigService& ConfigService::shared() {
    // Never destroyed: replies on the client's thread may still arrive at exit.
    static ConfigService* service = new ConfigService();
    return *service;
}

net::SimpleClient& ConfigService::client() {
    std::call_once(clientOnce_, [this] { client_ = std::make_unique<net::SimpleClient>(); });
    return *client_;
}

}  // namespace QVSite
