#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildSignals.h"
#include "support/IoWait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Every process the given one has started, as its threads list them.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;) children.push_back(child);
    }
    return children;
}

bool running(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// The process's oldest thread other than its main one: one that a library starts, not one
// the program makes to wait for signals.
pid_t anotherThreadOf(pid_t pid) {
    pid_t oldest = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const pid_t tid = std::stoi(task.path().filename().string());
        if (tid != pid && (oldest == 0 || tid < oldest)) oldest = tid;
    }
    return oldest;
}

// scripts/run stops the demo platform with SIGTERM, a person with Ctrl-C: either way it
// must stop the servers it started (the chat server, the media servers) and end normally.
// The kernel hands a process's signal to any of its threads that does not block it, and
// libraries start threads of their own; the second case sends it to one thread directly.
TEST(DemoPlatformProcessTest, AnInterruptStopsEveryServerItStartedAndEndsNormally) {
    const fs::path folder = fs::temp_directory_path() / ("qv-demo-process-" + std::to_string(::getpid()));
    struct Case {
        int signal;
        bool toAThread;
    };
    for (const Case& c : {Case{SIGTERM, false}, Case{SIGINT, true}}) {
        const int signal = c.signal;
        SCOPED_TRACE(c.toAThread ? "SIGINT to one of its threads" : "SIGTERM to the process");
        const fs::path state = folder / std::to_string(signal);
        std::vector<std::string> arguments = {QV_DEMO_PLATFORM_EXECUTABLE, "--state", state.string()};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string log = (folder / ("log-" + std::to_string(signal))).string();
        fs::create_directories(folder);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &files, testsupport::SpawnAttributes().get(), argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);

        // Serving once it has written the app's arguments.
        const bool serving = testsupport::waitFor([&] {
            std::error_code error;
            return fs::file_size(state / "app-arguments", error) > 0 && !error;
        });
        const std::vector<pid_t> servers = childrenOf(pid);
        const pid_t thread = anotherThreadOf(pid);
        ASSERT_NE(thread, 0);
        if (c.toAThread) {
            ::syscall(SYS_tgkill, pid, thread, signal);
        } else {
            ::kill(pid, signal);
        }
        int status = 0;
        const bool ended = testsupport::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        std::ostringstream said;
        said << std::ifstream(log).rdbuf();
        ASSERT_TRUE(serving) << said.str();
        ASSERT_TRUE(ended) << said.str();
        EXPECT_FALSE(servers.empty()) << "the platform started no server of its own";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : said.str());
        for (pid_t server : servers) {
            EXPECT_TRUE(testsupport::waitFor([&] { return !running(server); })) << "server " << server << " still runs";
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
