// Times the app's start against a bare web engine program (bare_engine) doing the same work:
// from starting the process to the first page's request reaching the demo platform, and to
// the first page having finished (its text shows in the front web view), with the peak
// resident memory (VmHWM) of each process and what loading each program costs before it does
// anything. The two run in turns, app then bare program, in every round, after a warm-up round
// that is not counted. The platform runs in this process; each run gets a fresh sandbox. Needs
// a display (scripts/display.sh starts Xvfb).
//   startup_bench [ROUNDS]   (default 5)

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
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/ProcessMemory.h"
#include "support/ChildSignals.h"
#include "support/app/DemoSite.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What the first page says: both sides wait for it to show, and say so on their output at
// once: the app's script as it says of every wait for a page, the bare program with a marker.
constexpr const char* kPageWords = "欢迎来到演示站点";
const std::string kAppShowsPage = std::string("page shows \"") + kPageWords + "\"";
constexpr const char* kBareShowsPage = "first-page-finished";

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Sample {
    double firstRequest = 0;
    double firstPage = 0;
    double peakMb = 0;
    double engineStart = 0;  // the app's own report; none for the bare program
    double programLoad = 0;  // starting the program and leaving at once, without any work
};

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The value after `option` in a command line; empty when absent.
std::string optionValue(const std::vector<std::string>& arguments, const std::string& option) {
    auto at = std::find(arguments.begin(), arguments.end(), option);
    return at != arguments.end() && at + 1 != arguments.end() ? *(at + 1) : std::string();
}

// Runs one program until it exits, timing the platform's first page request (`arrived`,
// reset here) and the `shown` line on its output, and following its peak memory.
std::optional<Sample> runOnce(const char* what, std::vector<std::string> arguments, const std::string& shown,
                              const fs::path& errFile, std::atomic<int64_t>& arrived) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addclose(&files, out[0]);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    arrived = 0;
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

    std::atomic<int64_t> finished{0};
    std::thread reader([&] {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
            if (!finished && text.find(shown) != std::string::npos) finished = Clock::now().time_since_epoch().count();
        }
        close(out[0]);
    });
    int status = 0;
    double peakMb = 0;
    dispatch::MainQueue::shared().runUntilSeconds(
        [&] {
            peakMb = std::max(peakMb, foundation::peakResidentMegabytes(pid));
            return waitpid(pid, &status, WNOHANG) == pid;
        },
        180);
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    reader.join();
    const std::string err = readFile(errFile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !finished || !arrived) {
        std::fprintf(stderr, "startup_bench: a run of %s failed:\n%s\n", what, err.c_str());
        return std::nullopt;
    }
    auto at = [](int64_t ticks) { return Clock::time_point(Clock::duration(ticks)); };
    Sample sample;
    sample.firstRequest = ms(at(arrived) - started);
    sample.firstPage = ms(at(finished) - started);
    sample.peakMb = peakMb;
    const std::string marker = "timing: web engine started in ";
    if (auto found = err.find(marker); found != std::string::npos)
        sample.engineStart = std::atof(err.c_str() + found + marker.size());
    return sample;
}

// How long the program takes to start and leave at once (it only prints its usage): what
// loading its libraries and their initialisers costs. 0 when it cannot run.
double programLoadMs(const char* program, const char* option) {
    std::vector<std::string> arguments = {program};
    if (option) arguments.push_back(option);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const Clock::time_point started = Clock::now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &files, testsupport::SpawnAttributes().get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) return 0;
    return ms(Clock::now() - started);
}

// The machine's load over the last minute, as uptime shows it.
double loadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

std::vector<double> figures(const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> values;
    for (const auto& sample : samples) values.push_back(sample.*field);
    return values;
}

void printSpread(const char* what, const char* unit, const std::vector<double>& values) {
    auto s = bench::spread(values);
    std::printf("  %-28s median %7.1f %s  range %7.1f – %7.1f\n", what, s.median, unit, s.low, s.high);
}

// Both sides' figure, their ratio and whether it meets the goal.
void compare(const char* what, const char* unit, const std::vector<Sample>& app, const std::vector<Sample>& bare,
             double Sample::*field, double goal) {
    std::printf("%s\n", what);
    printSpread("app", unit, figures(app, field));
    printSpread("bare engine (anchor)", unit, figures(bare, field));
    std::vector<double> ratios;
    for (size_t i = 0; i < app.size(); ++i) ratios.push_back(app[i].*field / (bare[i].*field));
    const double ratio = bench::median(figures(app, field)) / bench::median(figures(bare, field));
    auto r = bench::spread(ratios);
    // Three decimals, so that a ratio just over the goal does not print as the goal itself.
    std::printf("  app / anchor: %.3fx (per round %.2f – %.2f); goal <= %.2fx: %s\n", ratio, r.low, r.high, goal,
                ratio <= goal ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1 || rounds > 100) {
        std::fprintf(stderr, "usage: startup_bench [ROUNDS 1..100]\n");
        return 2;
    }
    dispatch::MainQueue::shared().adoptCurrentThread();
    foundation::Bundle::setMainPath(QV_RESOURCES_DIR);
    const double loadBefore = loadAverage();
    const fs::path folder = fs::temp_directory_path() / ("qv-startup-bench-" + std::to_string(getpid()));
    fs::create_directories(folder / "platform");
    std::vector<Sample> app, bare;
    bool failed = false;
    {
        // The demo platform as scripts/run starts it: with the chat the build's keys sign in to.
        testsupport::DemoSite::useBuildMessagingKeys();
        testsupport::DemoSite site({});
        const auto platformArguments = site.appArguments((folder / "platform").string());
        const fs::path script = folder / "bench.qvs";
        std::ofstream(script) << "waitpage \"" << kPageWords << "\" 120\n";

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
        const std::string siteUrl = std::string("https://") + testsupport::DemoSite::siteHost + "/";
        // Round 0 is not counted: the first program to open a fresh display probes its GL
        // visuals and leaves them on the display for every later one, and the first start
        // reads the programs' files into the page cache. Both sides start warm.
        for (int i = 0; i <= rounds && !failed; ++i) {
            const std::string round = std::to_string(i);
            std::vector<std::string> appArguments = {
                QVSITE_EXECUTABLE, "--home",        (folder / ("home-" + round)).string(),
                "--script",        script.string(), "--timings"};
            appArguments.insert(appArguments.end(), platformArguments.begin(), platformArguments.end());
            auto appSample = runOnce("the app", appArguments, kAppShowsPage, folder / "err.txt", *arrived);
            auto bareSample =
                runOnce("the bare engine",
                        {BARE_ENGINE_EXECUTABLE, siteUrl, optionValue(platformArguments, "--web-proxy"),
                         optionValue(platformArguments, "--web-certificate"), testsupport::DemoSite::siteHost,
                         kPageWords, (folder / ("bare-" + round)).string()},
                        kBareShowsPage, folder / "err.txt", *arrived);
            if (!appSample || !bareSample) {
                failed = true;
                break;
            }
            if (i == 0) continue;
            appSample->programLoad = programLoadMs(QVSITE_EXECUTABLE, "--help");
            bareSample->programLoad = programLoadMs(BARE_ENGINE_EXECUTABLE, nullptr);
            app.push_back(*appSample);
            bare.push_back(*bareSample);
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (app.empty()) return 1;
    std::printf(
        "qvsite start-up against the bare engine, %zu interleaved rounds after one warm-up round (fresh sandbox "
        "each, demo platform on loopback):\n",
        app.size());
    // Under load the bare program's first request now and then waits half a second more;
    // the figures then say little about the app.
    const double loadAfter = loadAverage();
    std::printf("machine load %.2f before, %.2f after%s\n", loadBefore, loadAfter,
                std::max(loadBefore, loadAfter) >= 4 ? ": 4 or more, the figures are indicative only" : "");
    compare("process start -> first page request arrives", "ms", app, bare, &Sample::firstRequest, 1.0);
    compare("process start -> first page finished", "ms", app, bare, &Sample::firstPage, 1.0);
    compare("peak resident memory of the process (VmHWM)", "MB", app, bare, &Sample::peakMb, 1.2);
    std::printf("of which loading the program (start and leave at once, printing the usage)\n");
    printSpread("app", "ms", figures(app, &Sample::programLoad));
    printSpread("bare engine", "ms", figures(bare, &Sample::programLoad));
    printSpread("app: starting the web engine", "ms", figures(app, &Sample::engineStart));
    return failed ? 1 : 0;
}
