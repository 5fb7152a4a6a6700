#include "main/LiveThreadStacks.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>
#endif

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)

namespace {

struct Mapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// The process's readable and writable mappings.
std::vector<Mapping> writableMappings() {
    std::vector<Mapping> found;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        const auto dash = range.find('-');
        if (dash == std::string::npos || permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w')
            continue;
        found.push_back(
            {std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16)});
    }
    return found;
}

// Where thread `tid` stands while it waits in a system call; 0 while it runs.
std::uintptr_t stackPointerOf(const std::string& tid) {
    std::ifstream syscall("/proc/self/task/" + tid + "/syscall");
    std::vector<std::string> fields;
    for (std::string field; syscall >> field;) fields.push_back(field);
    // "<number> <six arguments> <sp> <pc>", or "-1 <sp> <pc>" outside a system call, or "running".
    if (fields.size() < 3) return 0;
    return std::stoull(fields[fields.size() - 2], nullptr, 16);
}

}  // namespace

void scanLiveThreadStacks() {
    const auto mappings = writableMappings();
    const std::string self = std::to_string(::gettid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string tid = entry.path().filename().string();
        // The checker finds this thread: it is the one that runs the check.
        if (tid == self) continue;
        std::uintptr_t sp = 0;
        // A thread that is running now is between two waits; look again.
        for (int look = 0; look < 100 && sp == 0; ++look) {
            sp = stackPointerOf(tid);
            if (sp == 0) ::sched_yield();
        }
        for (const auto& mapping : mappings) {
            if (sp >= mapping.begin && sp < mapping.end) {
                __lsan_register_root_region(reinterpret_cast<const void*>(sp), mapping.end - sp);
                break;
            }
        }
    }
}

#else

void scanLiveThreadStacks() {}

#endif

}  // namespace testsupport
