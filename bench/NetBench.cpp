// Times N HTTPS GETs through the simple client, the request client and the
// curl command against one loopback TLS server (run in a child process, so
// the CPU figures are the clients' own), kept alive or one request per
// connection, one at a time or 16 in parallel. The three run in turn within
// each round, so that a busy moment of the machine falls on all of them. The
// curl command's time includes its start-up, which the app's warm clients do
// not pay: a second ratio sets them against curl's calls alone.

#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "dispatch/MainQueue.h"
#include "net/HttpEngine.h"
#include "net/NetworkSettings.h"
#include "net/RequestClient.h"
#include "net/SimpleClient.h"
#include "support/CertificateAuthority.h"
#include "support/ChildSignals.h"
#include "support/FixtureServer.h"

extern char** environ;

namespace {

constexpr int kRequests = 200;
constexpr int kParallel = 16;
const std::string kBody = R"({"code":0,"data":{"list":[1,2,3],"name":"bench"}})";

using testsupport::FixtureServer;

struct Figures {
    // curl's own: how long each of its transfers took, from its start to its end.
    std::vector<double> transferMs;
    double wallMs = 0;
    double cpuMs = 0;
    unsigned long connections = 0;
    unsigned long resumed = 0;
};

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs `count` calls with at most `parallel` in flight; `issue(done)` starts one.
template <typename Issue>
void drive(int count, int parallel, Issue issue, bool onMainQueue) {
    std::mutex mutex;
    std::condition_variable cv;
    int started = 0, finished = 0;
    std::function<void()> next;
    next = [&] {
        {
            std::lock_guard lock(mutex);
            if (started == count) return;
            ++started;
        }
        issue([&] {
            next();
            // The last touch of this frame's state: the waiter returns once it is unlocked.
            std::lock_guard lock(mutex);
            ++finished;
            cv.notify_all();
        });
    };
    for (int i = 0; i < parallel; ++i) next();
    if (onMainQueue) {
        dispatch::MainQueue::shared().runUntilSeconds(
            [&] {
                std::lock_guard lock(mutex);
                return finished == count;
            },
            300);
    } else {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return finished == count; });
    }
}

Figures measure(FixtureServer::Counters& counters, const std::function<void()>& run) {
    unsigned long handshakes = counters.tlsHandshakes, resumed = counters.sessionsResumed;
    double wall = bench::nowMs(), cpu = processCpuMs();
    run();
    Figures f;
    f.wallMs = bench::nowMs() - wall;
    f.cpuMs = processCpuMs() - cpu;
    f.connections = counters.tlsHandshakes - handshakes;
    f.resumed = counters.sessionsResumed - resumed;
    return f;
}

Figures simpleClient(net::SimpleClient& client, const std::string& url, int parallel,
                     FixtureServer::Counters& counters) {
    return measure(counters, [&] {
        drive(
            kRequests, parallel,
            [&](std::function<void()> done) {
                net::SimpleRequest request;
                request.url = url;
                client.get(request, [done](const net::SimpleReply& reply) {
                    if (!reply.success) std::fprintf(stderr, "simple client failed: %d\n", reply.status);
                    done();
                });
            },
            false);
    });
}

Figures requestClient(const std::string& url, int parallel, FixtureServer::Counters& counters) {
    return measure(counters, [&] {
        drive(
            kRequests, parallel,
            [&](std::function<void()> done) {
                net::RequestClient::Configuration configuration;
                configuration.requestTimeoutSeconds = 20;
                auto client = net::RequestClient::create(configuration);
                client->requestJson(net::HttpMethod::GET, url, std::nullopt, {}, {200, 400},
                                    [done](const net::JsonResponse& reply) {
                                        if (!reply.value) std::fprintf(stderr, "request client failed\n");
                                        done();
                                    });
            },
            true);
    });
}

// One curl command that fetches the address `count` times.
Figures curlCommand(const std::string& caFile, const std::string& url, int parallel, int count,
                    FixtureServer::Counters& counters) {
    // Each transfer's time goes to the standard error, the bodies nowhere.
    std::vector<std::string> args = {"curl",    "--silent", "--show-error", "--no-progress-meter",
                                     "--cacert", caFile,    "--write-out",  "%{stderr}%{time_total}\n"};
    if (parallel > 1) {
        args.insert(args.end(), {"--parallel", "--parallel-immediate", "--parallel-max", std::to_string(parallel)});
    }
    for (int i = 0; i < count; ++i) args.push_back(url);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    Figures f;
    unsigned long handshakes = counters.tlsHandshakes, resumed = counters.sessionsResumed;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int timings[2];
    if (::pipe(timings) != 0) return f;
    posix_spawn_file_actions_adddup2(&actions, timings[1], 2);
    posix_spawn_file_actions_addclose(&actions, timings[0]);
    double wall = bench::nowMs();
    pid_t pid = 0;
    const bool spawned =
        posix_spawnp(&pid, "curl", &actions, testsupport::SpawnAttributes().get(), argv.data(), environ) == 0;
    ::close(timings[1]);
    posix_spawn_file_actions_destroy(&actions);
    if (!spawned) {
        ::close(timings[0]);
        std::fprintf(stderr, "cannot run curl\n");
        return f;
    }
    // Read while it runs: the lines may not all fit the pipe.
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(timings[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    ::close(timings[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.wallMs = bench::nowMs() - wall;
    for (size_t start = 0, end; (end = said.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = said.substr(start, end - start);
        char* rest = nullptr;
        const double seconds = std::strtod(line.c_str(), &rest);
        if (rest != line.c_str() && *rest == '\0') {
            f.transferMs.push_back(seconds * 1e3);
        } else {
            std::fprintf(stderr, "curl: %s\n", line.c_str());
        }
    }
    f.cpuMs =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    f.connections = counters.tlsHandshakes - handshakes;
    f.resumed = counters.sessionsResumed - resumed;
    if (status != 0) std::fprintf(stderr, "curl exited with %d\n", status);
    return f;
}

// One client's figures over the rounds of one case. `callsRatio` compares with curl's calls
// alone, without its start-up (the program, its settings, its authorities): one at a time, the
// sum of its transfers' own times; in parallel, the command's time less that of a command with
// one call. Both leave out the first call's connection set-up, which the app's clients, kept
// alive, do not pay either, and scale the rest up to the full count.
struct Rounds {
    std::vector<double> wallMs, cpuMs, ratio, callsRatio;
    Figures last;
    void add(const Figures& f, const Figures& curl, double curlCallsMs) {
        wallMs.push_back(f.wallMs);
        cpuMs.push_back(f.cpuMs);
        ratio.push_back(curl.wallMs > 0 ? f.wallMs / curl.wallMs : 0);
        callsRatio.push_back(curlCallsMs > 0 ? f.wallMs / curlCallsMs : 0);
        last = f;
    }
};

void printRow(const char* name, const Rounds& r) {
    auto wall = bench::spread(r.wallMs), cpu = bench::spread(r.cpuMs), ratio = bench::spread(r.ratio);
    auto calls = bench::spread(r.callsRatio);
    std::printf("  %-14s %7.1f (%6.1f-%6.1f) %7.1f %6lu %8lu %6.2fx (%.2f-%.2f) %6.2fx (%.2f-%.2f)\n", name,
                wall.median, wall.low, wall.high, cpu.median, r.last.connections, r.last.resumed, ratio.median,
                ratio.low, ratio.high, calls.median, calls.low, calls.high);
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    testsupport::CertificateAuthority authority("QVSite Bench CA");
    auto identity = authority.issue({"localhost"}, {"127.0.0.1"});

    // Counters the server process keeps, read here.
    void* shared =
        mmap(nullptr, 2 * sizeof(FixtureServer::Counters), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* keptCounters = new (shared) FixtureServer::Counters();
    auto* closedCounters = new (static_cast<FixtureServer::Counters*>(shared) + 1) FixtureServer::Counters();

    bench::ForkedServers servers(2, [&](const bench::ForkedServers::Ready& ready) {
        FixtureServer::Options kept{.requestsPerConnection = 100000, .threads = 40, .counters = keptCounters};
        FixtureServer::Options closed{.requestsPerConnection = 1, .threads = 40, .counters = closedCounters};
        auto handler = [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kBody, "application/json");
        };
        FixtureServer keepAlive(identity, handler, kept);
        FixtureServer oneShot(identity, handler, closed);
        ready({keepAlive.port(), oneShot.port()});
    });
    if (servers.ports().empty()) return 1;
    const auto& numbers = servers.ports();

    net::NetworkSettings::shared().addTrustedCaFile(authority.certificateFile());
    const std::string keptUrl = "https://127.0.0.1:" + std::to_string(numbers[0]) + "/bench";
    const std::string closedUrl = "https://127.0.0.1:" + std::to_string(numbers[1]) + "/bench";

    net::SimpleClient client;
    // The process's one-time set-up (reading the system's authorities) is not a per-connection cost.
    double warmCpu = processCpuMs();
    net::SimpleClient::fetch(keptUrl, 10, 0);
    net::SimpleClient::fetch(closedUrl, 10, 0);
    std::printf("one-time set-up and two warm-up calls: %.1f ms CPU\n\n", processCpuMs() - warmCpu);

    struct Case {
        const char* name;
        const std::string* url;
        int parallel;
        FixtureServer::Counters* counters;
    };
    const Case cases[] = {
        {"sequential, keep-alive", &keptUrl, 1, keptCounters},
        {"16 parallel, keep-alive", &keptUrl, kParallel, keptCounters},
        {"sequential, one request per connection", &closedUrl, 1, closedCounters},
        {"16 parallel, one request per connection", &closedUrl, kParallel, closedCounters},
    };
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    struct Results {
        Rounds curl, simple, request;
    };
    std::vector<Results> results(std::size(cases));
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            Figures curl = curlCommand(authority.certificateFile(), *c.url, c.parallel, kRequests, *c.counters);
            Figures simple = simpleClient(client, *c.url, c.parallel, *c.counters);
            Figures request = requestClient(*c.url, c.parallel, *c.counters);
            double curlCalls = 0;
            if (c.parallel == 1 && curl.transferMs.size() == static_cast<size_t>(kRequests)) {
                for (int t = 1; t < kRequests; ++t) curlCalls += curl.transferMs[t];
            } else {
                curlCalls = curl.wallMs -
                            curlCommand(authority.certificateFile(), *c.url, 1, 1, *c.counters).wallMs;
            }
            curlCalls = curlCalls * kRequests / (kRequests - 1);
            results[i].curl.add(curl, curl, curlCalls);
            results[i].simple.add(simple, curl, curlCalls);
            results[i].request.add(request, curl, curlCalls);
        }
    }

    std::printf(
        "%d HTTPS GETs per run, %d rounds: medians, ranges in brackets; connections and resumed\n"
        "sessions of the last round, as the server saw them\n",
        kRequests, rounds);
    bool goalMet = true;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::printf("\n%s\n", cases[i].name);
        std::printf("  %-14s %23s %7s %6s %8s %-19s %s\n", "client", "wall ms", "cpu ms", "conns", "resumed", "vs curl",
                    "vs curl's calls");
        printRow("curl", results[i].curl);
        printRow("SimpleClient", results[i].simple);
        printRow("RequestClient", results[i].request);
        goalMet = goalMet && bench::median(results[i].request.ratio) <= 1.25;
    }
    std::printf("\ngoal, RequestClient within 1.25x curl's median in all four cases: %s\n",
                goalMet ? "met" : "NOT met");
    bool callsMet = true;
    for (const auto& r : results) callsMet = callsMet && bench::median(r.request.callsRatio) <= 1.25;
    std::printf("against curl's calls alone (its start-up left out): %s\n", callsMet ? "met" : "NOT met");
    auto stats = net::HttpEngine::shared().stats();
    std::printf(
        "\nengine: %lu transfers, %lu connections opened, %lu reused, %lu TLS handshakes, %lu resumed, "
        "%lu trust stores built\n",
        static_cast<unsigned long>(stats.transfers), static_cast<unsigned long>(stats.connectionsOpened),
        static_cast<unsigned long>(stats.connectionsReused), static_cast<unsigned long>(stats.tlsHandshakes),
        static_cast<unsigned long>(stats.sessionsResumed), static_cast<unsigned long>(stats.trustStoresBuilt));
    return 0;
}
