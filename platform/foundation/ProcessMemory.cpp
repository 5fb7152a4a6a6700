/*
 * Scans a process's status file in /proc for its peak-memory line.
 */
#include "foundation/ProcessMemory.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace foundation {

double peakResidentMegabytes(pid_t pid) {
    std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // atof skips the blanks after the six-character label and stops at the unit: "VmHWM: 2048
        // kB" gives 2.0.
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

}  // namespace foundation
