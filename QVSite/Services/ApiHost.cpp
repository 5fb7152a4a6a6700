/*
 * Keeps one API host for the whole process behind a mutex; readers get a copy.
 */
#include "QVSite/Services/ApiHost.h"

#include <mutex>

#include "QVSite/App/Hosts.h"

namespace QVSite {

namespace {

std::mutex hostMutex;

// Call only with hostMutex held: it hands out the string itself.
std::string& currentHost() {
    static std::string host = Hosts::apiHost;
    return host;
}

}  // namespace

std::string apiHost() {
    std::lock_guard<std::mutex> lock(hostMutex);
    return currentHost();
}

void setApiHost(std::string host) {
    std::lock_guard<std::mutex> lock(hostMutex);
    currentHost() = std::move(host);
}

}  // namespace QVSite
