#pragma once

#include <sys/types.h>

namespace foundation {

// A process's peak resident memory so far (VmHWM in /proc), in MB: this process's by
// default. 0 once the process has gone, or when the system does not say.
double peakResidentMegabytes(pid_t pid = 0);

}  // namespace foundation
