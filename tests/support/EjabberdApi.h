#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace testsupport {

// What the node answered when a command failed: its HTTP status and its message.
class EjabberdApiError : public std::runtime_error {
public:
    EjabberdApiError(int status, const std::string& message);
    int status() const { return status_; }

private:
    int status_;
};

// The admin commands of an ejabberd node, called over its HTTP API on a
// loopback port with an admin account's password. A call is one request to the
// running node: unlike ejabberdctl, it starts no Erlang machine of its own, so
// it stays quick on a busy machine.
class EjabberdApi {
public:
    EjabberdApi(int port, std::string account, std::string password);

    // Runs the command with its named arguments and answers its result. Throws
    // EjabberdApiError when the node refuses it, and std::runtime_error when the
    // node does not answer within the I/O time-out.
    nlohmann::json call(const std::string& command, const nlohmann::json& arguments) const;

private:
    int port_;
    std::string account_;
    std::string password_;
};

}  // namespace testsupport
