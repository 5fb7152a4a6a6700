#pragma once

#include <optional>
#include <string>
#include <utility>

#include "net/NetworkSettings.h"

namespace testsupport {

// Sends connections for host:port to address:targetPort for a scope, and puts back what the
// entry was before (another address, or none) on destruction, also when a failed assertion
// ends a test early.
class ScopedConnectTo {
public:
    ScopedConnectTo(std::string host, int port, const std::string& address, int targetPort)
        : host_(std::move(host)), port_(port), previous_(net::NetworkSettings::shared().connectTo(host_, port_)) {
        net::NetworkSettings::shared().setConnectTo(host_, port_, address, targetPort);
    }
    ~ScopedConnectTo() {
        auto& settings = net::NetworkSettings::shared();
        if (previous_) {
            settings.setConnectTo(host_, port_, previous_->first, previous_->second);
        } else {
            settings.removeConnectTo(host_, port_);
        }
    }
    ScopedConnectTo(const ScopedConnectTo&) = delete;
    ScopedConnectTo& operator=(const ScopedConnectTo&) = delete;

private:
    std::string host_;
    int port_;
    std::optional<std::pair<std::string, int>> previous_;
};

// Trusts the authorities of a PEM file (one not trusted before) for a scope.
class ScopedTrustedCa {
public:
    explicit ScopedTrustedCa(std::string path) : path_(std::move(path)) {
        added_ = net::NetworkSettings::shared().addTrustedCaFile(path_, &error_);
    }
    ~ScopedTrustedCa() {
        if (added_) net::NetworkSettings::shared().removeTrustedCaFile(path_);
    }
    ScopedTrustedCa(const ScopedTrustedCa&) = delete;
    ScopedTrustedCa& operator=(const ScopedTrustedCa&) = delete;

    bool added() const { return added_; }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string error_;
    bool added_ = false;
};

}  // namespace testsupport
