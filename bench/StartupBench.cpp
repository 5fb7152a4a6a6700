// Times the app's start: from starting the qvsite process to the first page's
// request reaching the demo platform, and to the first page having finished
// (its text shows in the front web view), over several runs, with the time the
// process spent starting the web engine. The platform runs in this process; each
// run gets a fresh sandbox. Needs a display (scripts/display.sh starts Xvfb).
//   startup_bench [RUNS]   (default 5)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "support/ChildSignals.h"
#include "support/app/DemoSite.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Sample {
    double firstRequest = 0;
    double firstPage = 0;
    double engineStart = 0;
};

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::optional<Sample> runOnce(testsupport::DemoSite& site, const std::vector<std::string>& platformArguments,
                              const fs::path& folder, int index) {
    const fs::path home = folder / ("home-" + std::to_string(index));
    const fs::path script = folder / "bench.qvs";
    std::ofstream(script) << "waitpage \"欢迎来到演示站点\" 120\neval \"'first-page-finished'\"\n";

    // The first request for the site's index marks its arrival, then gets the page.
    auto arrived = std::make_shared<std::atomic<int64_t>>(0);
    const std::string page = readFile(fs::path(QV_DEMO_PAGES) / "index.html");
    site.platform().route(testsupport::DemoSite::siteHost, "GET", "/",
                          [arrived, page](const testsupport::CapturedRequest&, testsupport::FakeReply& reply) {
                              int64_t expected = 0;
                              arrived->compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
                              reply.body = page;
                              reply.contentType = "text/html; charset=utf-8";
                          });

    std::vector<std::string> arguments = {QVSITE_EXECUTABLE, "--home",        home.string(),
                                          "--script",        script.string(), "--timings"};
    arguments.insert(arguments.end(), platformArguments.begin(), platformArguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    const std::string errFile = (folder / "err.txt").string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addclose(&files, out[0]);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const Clock::time_point started = Clock::now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &files, testsupport::SpawnAttributes().get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "startup_bench: cannot start %s\n", argv[0]);
        return std::nullopt;
    }

    // The script's answer line marks the finished page.
    std::optional<Clock::time_point> finished;
    std::thread reader([&] {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
            if (!finished && text.find("first-page-finished") != std::string::npos) finished = Clock::now();
        }
        close(out[0]);
    });
    int status = 0;
    dispatch::MainQueue::shared().runUntilSeconds([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 180);
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    reader.join();
    const std::string err = readFile(errFile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !finished || arrived->load() == 0) {
        std::fprintf(stderr, "startup_bench: run %d failed:\n%s\n", index, err.c_str());
        return std::nullopt;
    }
    Sample sample;
    sample.firstRequest = ms(Clock::time_point(Clock::duration(arrived->load())) - started);
    sample.firstPage = ms(*finished - started);
    const std::string marker = "timing: web engine started in ";
    if (auto at = err.find(marker); at != std::string::npos)
        sample.engineStart = std::atof(err.c_str() + at + marker.size());
    return sample;
}

void report(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values) sum += v;
    std::printf("%-44s median %8.1f ms  mean %8.1f ms  min %8.1f ms  max %8.1f ms\n", what, values[values.size() / 2],
                sum / values.size(), values.front(), values.back());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1 || runs > 100) {
        std::fprintf(stderr, "usage: startup_bench [RUNS 1..100]\n");
        return 2;
    }
    dispatch::MainQueue::shared().adoptCurrentThread();
    foundation::Bundle::setMainPath(QV_RESOURCES_DIR);
    const fs::path folder = fs::temp_directory_path() / ("qv-startup-bench-" + std::to_string(getpid()));
    fs::create_directories(folder / "platform");
    std::vector<Sample> samples;
    {
        // The demo platform as scripts/run starts it: with the chat the build's keys sign in to.
        testsupport::DemoSite::useBuildMessagingKeys();
        testsupport::DemoSite site({});
        const auto platformArguments = site.appArguments((folder / "platform").string());
        for (int i = 0; i < runs; ++i) {
            if (auto sample = runOnce(site, platformArguments, folder, i)) samples.push_back(*sample);
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (samples.empty()) return 1;
    std::printf("qvsite start-up over %zu runs (fresh sandbox each, demo platform on loopback):\n", samples.size());
    std::vector<double> request, page, engine, share;
    for (const auto& s : samples) {
        request.push_back(s.firstRequest);
        page.push_back(s.firstPage);
        engine.push_back(s.engineStart);
        share.push_back(100 * s.engineStart / s.firstPage);
    }
    report("process start -> first page request arrives", request);
    report("process start -> first page finished", page);
    report("  of which starting the web engine", engine);
    std::sort(share.begin(), share.end());
    std::printf("web engine start as a share of the first page: median %.1f %%\n", share[share.size() / 2]);
    return samples.size() == static_cast<size_t>(runs) ? 0 : 1;
}
