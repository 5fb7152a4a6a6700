#pragma once

#include <spawn.h>

namespace testsupport {

// What a started program gets of its starter's signal state. A child keeps the signal
// mask and the ignored signals across exec, so a server started by a process that holds
// SIGTERM and SIGINT for a signal-waiting thread (the demo platform) would ignore them,
// and only SIGKILL would stop it. Every program the fixtures, tests and benchmarks start
// begins instead with no signal blocked and every disposition at its default.

// For a forked child just before exec: only async-signal-safe calls.
void resetSignalsForExec() noexcept;

// posix_spawn attributes that do the same.
class SpawnAttributes {
public:
    SpawnAttributes();
    ~SpawnAttributes();
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

}  // namespace testsupport
