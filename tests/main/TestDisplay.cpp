#include "main/TestDisplay.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

// The parent of process `pid`, from /proc; 0 when it cannot be read.
pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    auto end = line.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream rest(line.substr(end + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
}

}  // namespace

bool useTestDisplay(std::string* error) {
    const char* folder = std::getenv("QV_TEST_DISPLAY_DIR");
    if (!folder || !*folder) return true;
    // ctest starts the program itself, or through a launcher: the nearest ancestor with a record.
    for (pid_t pid = getppid(); pid > 1; pid = parentOf(pid)) {
        std::ifstream record(std::filesystem::path(folder) / std::to_string(pid));
        std::string display;
        if (record && std::getline(record, display) && display.starts_with(":")) {
            setenv("DISPLAY", display.c_str(), 1);
            return true;
        }
    }
    unsetenv("DISPLAY");
    *error = std::string(
                 "no test display: ctest's display fixture (display_fixture_start, tests/main/test-display.sh) "
                 "left no record in ") +
             folder + " for this run: it did not run, or its output says why it failed";
    return false;
}

}  // namespace testsupport
