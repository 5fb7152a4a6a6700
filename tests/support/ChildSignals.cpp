/*
 * Clears inherited signal state for both ways of starting a program: by direct calls in a forked
 * child, or through attributes that posix_spawn applies. The attributes object owns its
 * posix_spawnattr_t from constructor to destructor, hence no copying.
 */
#include "support/ChildSignals.h"

#include <csignal>
#include <stdexcept>

namespace testsupport {

void resetSignalsForExec() noexcept {
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    // Signals the C library keeps for itself refuse the change, which is harmless.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

SpawnAttributes::SpawnAttributes() {
    if (posix_spawnattr_init(&attributes_) != 0) throw std::runtime_error("cannot make spawn attributes");
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    // Without these two flags posix_spawn would ignore the mask and the default set stored above.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

SpawnAttributes::~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }

}  // namespace testsupport
