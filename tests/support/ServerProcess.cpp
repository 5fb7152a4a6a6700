/*
 * Wraps POSIX sockets, fork and exec, and small file chores in free functions that keep no state
 * between calls. A descriptor or pid that a function returns belongs to the caller, who has to
 * close or reap it; a descriptor passed in stays open here. Sockets and pipes are made
 * close-on-exec, so a child gets just the copies made for its standard streams. runProcess drives
 * a child from spawnProcess to its end, while longer-lived children are ended through
 * stopProcessGroup or killAndReap.
 */
#include "support/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/ChildSignals.h"

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

int listenOnLoopback(int& port, const std::string& who) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(who + ": no socket");
    // Binding port 0 lets the kernel choose; getsockname then overwrites this address with the
    // real one, so the port can be read only after it.
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error(who + ": cannot listen on loopback");
    }
    port = ntohs(address.sin_port);
    return fd;
}

int connectTcp(const std::string& address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // One send may take less than asked: of 10000 bytes it may accept 4000, and the next turn
        // goes on at offset 4000 with 6000 left. MSG_NOSIGNAL turns a vanished peer into an error
        // return instead of a SIGPIPE that would end the program.
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The socket is bound just to learn a number and closed again, so nothing reserves the port for
// the caller afterwards.
int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("fixture: no free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// The probe is a real connection, closed at once, so the server behind the port sees a client that
// comes and goes on each successful call.
bool acceptsOnLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(port);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// Only a failed fork throws. A program that cannot be executed shows up later, as a child that
// exits with 127. The arguments must not be empty, as the first one names the program.
pid_t spawnProcess(const std::vector<std::string>& arguments, int outputFd, const ProcessEnvironment& environment) {
    // Everything the child needs is built before the fork: after it, only async-signal-safe calls.
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    // An inherited variable that the caller also sets is left out, so the child finds one value
    // for it: for "PATH=/bin" the name compared is "PATH".
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (!environment.count(text.substr(0, text.find('=')))) variables.push_back(text);
    }
    for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once the list is complete, since a later push_back could move the
    // strings and leave them dangling.
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outputFd, STDOUT_FILENO);
        ::dup2(outputFd, STDERR_FILENO);
        if (devnull >= 0) ::dup2(devnull, STDIN_FILENO);
        ::setpgid(0, 0);
        // Ignored signals and the signal mask survive an exec, so this has to come before it.
        resetSignalsForExec();
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (devnull >= 0) ::close(devnull);
    if (pid < 0) throw std::runtime_error("fixture: cannot start " + arguments.front());
    return pid;
}

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The "<=" lets an empty last entry count: for "/bin:" (size 5) the second turn starts at 5,
    // takes an empty folder and tries the bare name in the current folder, as PATH rules have it.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::filesystem::path candidate = std::filesystem::path(list.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// Unlike spawnProcess, the child stays in this process's group, inherits the environment unchanged
// and is not looked up on PATH. The kernel ties the death signal to the thread that forked, so
// that thread has to live as long as the child is needed.
pid_t spawnDependentProcess(const std::vector<std::string>& arguments, int inputFd, int outputFd) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int devnull = inputFd < 0 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The child dies with this process.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // pid reveals that case.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(inputFd < 0 ? devnull : inputFd, STDIN_FILENO);
        ::dup2(outputFd, STDOUT_FILENO);
        ::dup2(outputFd, STDERR_FILENO);
        resetSignalsForExec();
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (devnull >= 0) ::close(devnull);
    if (pid < 0) throw std::runtime_error("fixture: cannot start " + arguments.front());
    return pid;
}

void killAndReap(pid_t& pid) {
    // A pid of 0 or -1 must not reach kill, which would signal this process's whole group or every
    // process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would stay behind as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}

ProcessResult runProcess(const std::vector<std::string>& arguments, std::chrono::duration<double> timeout,
                         const ProcessEnvironment& environment) {
    // The parent closes its copy of the write end as soon as the child has started, because the
    // read end reports the end of output only when nobody holds the write end any more.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("fixture: no pipe");
    pid_t pid = -1;
    try {
        pid = spawnProcess(arguments, fds[1], environment);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    ProcessResult result;
    const auto deadline = Clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // The wait is cut into 100 ms steps so that the deadline is checked even when the program
        // prints nothing; it is checked after each piece of output too.
        if (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            // The end comes when the last holder of the pipe closes it, which may be a grandchild
            // that outlives the program itself.
            if (n <= 0) break;
            result.output.append(buffer, static_cast<size_t>(n));
        }
        if (Clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program killed at the deadline did not exit by itself, so it counts as failed, like one
    // that returns 3; the output read so far is kept.
    result.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

int countLinesContaining(const std::string& path, const std::vector<std::string>& texts) {
    std::ifstream file(path);
    int count = 0;
    for (std::string line; std::getline(file, line);) {
        bool all = true;
        // With no texts at all, every line counts.
        for (const auto& text : texts) all = all && line.find(text) != std::string::npos;
        if (all) ++count;
    }
    return count;
}

std::string lastLines(const std::string& path, std::size_t count) {
    std::ifstream file(path);
    std::deque<std::string> kept;
    for (std::string line; std::getline(file, line);) {
        kept.push_back(std::move(line));
        // At most count + 1 lines are in memory at a time. With a count of 2, the lines a, b, c
        // leave b and c; a count of 0 leaves nothing.
        if (kept.size() > count) kept.pop_front();
    }
    std::string text;
    for (const auto& line : kept) text += line + "\n";
    return text;
}

std::string makeTemporaryFolder(const std::string& stem) {
    // mkdtemp writes the chosen name over the six X characters in place, so the string must be
    // modifiable and is itself the result.
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("fixture: cannot create a folder");
    return pattern;
}

void removeFolder(std::string& folder) {
    if (folder.empty()) return;
    // Failures to delete are dropped, which lets a tear-down call this without an exception for
    // them. The cleared name makes a second call do nothing.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
}

void stopProcessGroup(pid_t leader, std::chrono::duration<double> grace) {
    if (leader <= 0) return;
    ::kill(-leader, SIGTERM);
    const auto deadline = Clock::now() + grace;
    int status = 0;
    // Zero means that the leader still runs. Its pid ends the loop once it is reaped, and so does
    // -1 when there is no such child to wait for.
    while (::waitpid(leader, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(-leader, SIGKILL);
            ::waitpid(leader, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whatever the leader left behind in its group goes with it.
    ::kill(-leader, SIGKILL);
}

}  // namespace testsupport
