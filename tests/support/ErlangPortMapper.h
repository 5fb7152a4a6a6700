#pragma once

#include <sys/types.h>

#include <string>

#include "support/ServerProcess.h"

namespace testsupport {

// The Erlang port mapper (epmd) for the Erlang nodes of one fixture: its own
// process on a free port of 127.0.0.1 only, and a folder that serves the nodes
// as their home and holds the secret cookie they share, so that parallel
// fixtures never see each other's nodes. Started by the constructor, which
// waits until it accepts; stopped by the destructor.
class ErlangPortMapper {
public:
    ErlangPortMapper();
    ~ErlangPortMapper();
    ErlangPortMapper(const ErlangPortMapper&) = delete;
    ErlangPortMapper& operator=(const ErlangPortMapper&) = delete;

    int port() const { return port_; }
    // What an Erlang program started for these nodes needs in its environment.
    ProcessEnvironment environment() const;
    // Erlang options that keep a node's distribution port on loopback.
    static const char* loopbackOptions();

private:
    void stop();

    std::string home_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testsupport
