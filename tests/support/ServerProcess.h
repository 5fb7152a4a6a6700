#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Small pieces that the fixtures which run a server program share: a free
// loopback port, whether a port accepts, and child processes started without a
// shell, each in a process group of its own.

// The address 127.0.0.1:port (0 for one the kernel picks when bound).
sockaddr_in loopbackAddress(int port);
// A port on 127.0.0.1 that nothing listens on at the moment of asking.
int freeLoopbackPort();
// Whether 127.0.0.1:port accepts a connection now.
bool acceptsOnLoopback(int port);
// A socket listening on 127.0.0.1 at a port the kernel picks, which `port` receives; throws,
// naming `who`, when there is none.
int listenOnLoopback(int& port, const std::string& who);
// A connection to address:port (an IPv4 address), or -1.
int connectTcp(const std::string& address, int port);
// Sends all of data; false once the peer has gone.
bool sendAll(int fd, const char* data, size_t size);
inline bool sendAll(int fd, const std::string& data) { return sendAll(fd, data.data(), data.size()); }

using ProcessEnvironment = std::map<std::string, std::string>;

// Starts a program, found on PATH, with its output to a file descriptor, no
// standard input and these variables added to the environment; the child leads
// a process group of its own. Throws when it cannot be started.
pid_t spawnProcess(const std::vector<std::string>& arguments, int outputFd, const ProcessEnvironment& environment = {});

// The full path of a program found on PATH; empty when there is none.
std::string findProgram(const std::string& name);

// Starts a program (a full path) as a child of this process that dies with it, with its
// standard input from `inputFd` (-1: none) and its output to `outputFd`. Throws when it
// cannot be started.
pid_t spawnDependentProcess(const std::vector<std::string>& arguments, int inputFd, int outputFd);

// Kills a child started so (SIGKILL), waits for it and forgets it; nothing when `pid` is not set.
void killAndReap(pid_t& pid);

struct ProcessResult {
    bool exitedZero = false;
    std::string output;  // standard output and error together
};
// Runs a program to its end (killed after the time-out) and collects its output.
ProcessResult runProcess(const std::vector<std::string>& arguments, std::chrono::duration<double> timeout,
                         const ProcessEnvironment& environment = {});

// How many lines of a text file (a server's log) contain every one of the texts; 0 when there is no file.
int countLinesContaining(const std::string& path, const std::vector<std::string>& texts);
// The last `count` lines of a text file (a server's log), each with its line end; empty when there is no file.
std::string lastLines(const std::string& path, std::size_t count);

// A new folder under the temporary folder, named after the stem; throws when it cannot be made.
std::string makeTemporaryFolder(const std::string& stem);
// Removes the folder with everything in it, if it is set, and forgets it.
void removeFolder(std::string& folder);

// Asks the process group to end (SIGTERM), waits for its leader up to the grace
// time, then kills what is left of the group.
void stopProcessGroup(pid_t leader, std::chrono::duration<double> grace);

}  // namespace testsupport
