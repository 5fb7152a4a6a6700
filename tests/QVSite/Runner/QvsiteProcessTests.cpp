#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/MainQueue.h"
#include "support/DemoSite.h"
#include "support/TemporaryHome.h"
#include "web/Engine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The qvsite program as a process of its own, against the demo site on loopback.
class QvsiteProcessTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!web::Engine::start(&error)) {
            if (!std::getenv("CI")) GTEST_SKIP() << error;
            FAIL() << error;
        }
        folder =
            fs::temp_directory_path() / ("qvsite-run-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(folder / "platform");
        site = std::make_unique<testsupport::DemoSite>(testsupport::DemoSite::Options{});
        platformArguments = site->appArguments((folder / "platform").string());
    }
    void TearDown() override {
        site.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };

    // Runs qvsite with the script; the main queue turns while it runs, so the
    // fixtures' waiters wake. Killed after the time-out.
    Run run(const std::string& script, double timeoutSeconds = 120) {
        const fs::path scriptFile = folder / "script.qvs";
        std::ofstream(scriptFile) << script;
        std::vector<std::string> arguments = {QVSITE_EXECUTABLE, "--home", (folder / "home").string(), "--script",
                                              scriptFile.string()};
        arguments.insert(arguments.end(), platformArguments.begin(), platformArguments.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        const std::string outFile = (folder / "out.txt").string();
        const std::string errFile = (folder / "err.txt").string();
        posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        Run result;
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return result;
        }
        int status = 0;
        bool ended = dispatch::MainQueue::shared().runUntilSeconds(
            [&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutSeconds);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "qvsite did not end within " << timeoutSeconds << " s";
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = read(outFile);
        result.err = read(errFile);
        return result;
    }

    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path folder;
    std::unique_ptr<testsupport::DemoSite> site;
    std::vector<std::string> platformArguments;
};

TEST_F(QvsiteProcessTest, StartsLoadsTheFirstPageAndWritesASnapshot) {
    const fs::path png = folder / "first.png";
    Run result =
        run("waitpage \"欢迎来到演示站点\" 90\n"
            "eval \"document.title\"\n"
            "snapshot \"" +
            png.string() + "\"\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("演示站点\n"), std::string::npos) << result.out;
    std::string bytes = read(png);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // 375 x 667 points at scale 2.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    EXPECT_EQ(be32(16), 750u);
    EXPECT_EQ(be32(20), 1334u);
    bool pageRequested = false;
    for (const auto& request : site->platform().requests()) {
        pageRequested |= request.host == testsupport::DemoSite::siteHost && request.path == "/";
    }
    EXPECT_TRUE(pageRequested);
}

TEST_F(QvsiteProcessTest, AScriptThatCannotBeReadOrAWaitThatTimesOutStopsWithItsLine) {
    Run unreadable = run("dump\ntap 首页\n");
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_NE(unreadable.err.find("script.qvs:2: tap needs a quoted text"), std::string::npos) << unreadable.err;

    Run timedOut = run("# never shown\nwait \"不存在的文字\" 0.5\ndump\n");
    EXPECT_EQ(timedOut.status, 1);
    EXPECT_NE(timedOut.err.find("script.qvs:2: wait \"不存在的文字\": not shown within 0.5 s"), std::string::npos)
        << timedOut.err;
    EXPECT_EQ(timedOut.out.find("Window"), std::string::npos);
}

}  // namespace
