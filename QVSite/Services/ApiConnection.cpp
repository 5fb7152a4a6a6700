/*
 * Builds the client on the given engine and guards the host with a mutex, handing out copies so
 * that no reference outlives the lock.
 */
#include "QVSite/Services/ApiConnection.h"

#include "QVSite/App/Hosts.h"

namespace QVSite {

ApiConnection::ApiConnection(net::HttpEngine& engine) : client_(engine), host_(Hosts::apiHost) {}

std::string ApiConnection::host() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return host_;
}

void ApiConnection::setHost(std::string host) {
    std::lock_guard<std::mutex> lock(mutex_);
    host_ = std::move(host);
}

}  // namespace QVSite
