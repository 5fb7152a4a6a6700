// Times chat delivery through a local Prosody: one member sends, and the time
// runs until another member's client reports the message on its main queue.
// 1,000 messages, one at a time, in a room of 50 members; the 48 others sit in
// the room from a second process, so the room fans every message out to all of
// them while this process holds only the two clients being timed.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/MessagingClient.h"
#include "cloud/MessagingClientDelegate.h"
#include "cloud/MessagingConversation.h"
#include "cloud/MessagingMessage.h"
#include "dispatch/MainQueue.h"
#include "support/ChildSignals.h"
#include "support/ProsodyServer.h"

extern char** environ;

namespace {

constexpr int kMembers = 50;
constexpr int kMessages = 1000;
constexpr int kWarmUp = 50;
constexpr double kGoalMedianMs = 5;
const std::string kRoom = "benchroom";
const std::string kApplicationId = "bench" + std::string(40, '0');
const std::string kClientKey = "bench" + std::string(40, '1');

using cloud::MessagingClient;
using cloud::MessagingConversation;
using cloud::MessagingMessage;
using Clock = std::chrono::steady_clock;

std::string memberId(int index) { return "member" + std::to_string(index); }

bool wait(const std::function<bool()>& done, double seconds = 60) {
    return dispatch::MainQueue::shared().runUntilSeconds(done, seconds);
}

// Notes when each numbered message reaches this member.
class Receiver : public cloud::MessagingClientDelegate {
public:
    void didReceiveTypedMessage(MessagingConversation&, const MessagingMessage& message) override {
        const auto now = Clock::now();
        if (!message.text) return;
        const int index = std::atoi(message.text->c_str());
        if (index >= 0 && index < static_cast<int>(arrivals.size())) arrivals[index] = now;
    }
    std::vector<std::optional<Clock::time_point>> arrivals =
        std::vector<std::optional<Clock::time_point>>(kWarmUp + kMessages);
};

struct Member {
    std::shared_ptr<MessagingClient> client;
    std::shared_ptr<MessagingConversation> conversation;
};

// Signs the member in and joins the room; exits the program when that fails.
Member enter(int index, const std::shared_ptr<cloud::MessagingClientDelegate>& delegate) {
    Member member;
    member.client = MessagingClient::create(memberId(index), "Mobile");
    member.client->setDelegate(delegate);
    std::optional<bool> opened, joined;
    member.client->openWithForce([&](bool ok, auto) { opened = ok; });
    if (!wait([&] { return opened.has_value(); }) || !*opened) {
        std::fprintf(stderr, "%s could not sign in\n", memberId(index).c_str());
        std::exit(1);
    }
    bool looked = false;
    member.client->conversationWithId(kRoom, [&](auto conversation, auto) {
        member.conversation = conversation;
        looked = true;
    });
    if (!wait([&] { return looked; }) || !member.conversation) {
        std::fprintf(stderr, "%s found no room\n", memberId(index).c_str());
        std::exit(1);
    }
    member.conversation->join([&](bool ok, auto) { joined = ok; });
    if (!wait([&] { return joined.has_value(); }) || !*joined) {
        std::fprintf(stderr, "%s could not join\n", memberId(index).c_str());
        std::exit(1);
    }
    return member;
}

void configure(const cloud::MessagingServer& server) {
    MessagingClient::setApplicationId(kApplicationId, kClientKey);
    MessagingClient::setServer(server);
}

// The second process: members first..last sit in the room until the parent closes our input.
int runAudience(char** argv) {
    cloud::MessagingServer server;
    server.domain = argv[2];
    server.conferenceDomain = argv[3];
    server.address = argv[4];
    server.port = std::atoi(argv[5]);
    server.caFile = argv[6];
    configure(server);
    const int first = std::atoi(argv[7]), last = std::atoi(argv[8]);
    dispatch::MainQueue::shared().adoptCurrentThread();
    std::vector<Member> members;
    auto quiet = std::make_shared<cloud::MessagingClientDelegate>();
    for (int i = first; i <= last; ++i) members.push_back(enter(i, quiet));
    std::printf("ready\n");
    std::fflush(stdout);
    std::atomic<bool> closed{false};
    std::thread watcher([&] {
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
        closed = true;
    });
    wait([&] { return closed.load(); }, 3600);
    watcher.join();
    return 0;
}

struct Audience {
    pid_t pid = -1;
    int input = -1;   // closed to send the audience home
    int output = -1;  // where it says "ready"
};

Audience startAudience(const cloud::MessagingServer& server, int first, int last) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> args{"chat_bench",        "--audience",
                                  server.domain,       server.conferenceDomain,
                                  server.address,      std::to_string(server.port),
                                  server.caFile,       std::to_string(first),
                                  std::to_string(last)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Audience audience;
    if (posix_spawn(&audience.pid, "/proc/self/exe", &actions, testsupport::SpawnAttributes().get(), argv.data(),
                    environ) != 0)
        std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    audience.input = toChild[1];
    audience.output = fromChild[0];
    return audience;
}

bool awaitReady(const Audience& audience) {
    std::string said;
    char c;
    while (::read(audience.output, &c, 1) == 1) {
        if (c == '\n') return said == "ready";
        said += c;
    }
    return false;
}

double percentile(std::vector<double> sorted, double p) {
    const double rank = p * static_cast<double>(sorted.size() - 1);
    const auto low = static_cast<std::size_t>(rank);
    const auto high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (rank - static_cast<double>(low));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 9 && std::string(argv[1]) == "--audience") return runAudience(argv);

    testsupport::ProsodyServer prosody;
    const auto server = prosody.messagingServer();
    configure(server);
    std::printf("chat delivery: %d members, %d messages one at a time (after %d to warm up)\n", kMembers, kMessages,
                kWarmUp);
    std::fflush(stdout);
    for (int i = 0; i < kMembers; ++i)
        prosody.createAccount(memberId(i), MessagingClient::accountPassword(memberId(i)));
    prosody.createRoom(kRoom);

    auto audience = startAudience(server, 2, kMembers - 1);
    auto silent = std::make_shared<cloud::MessagingClientDelegate>();
    auto receiver = std::make_shared<Receiver>();
    Member sender = enter(0, silent);
    Member watcher = enter(1, receiver);
    if (!awaitReady(audience)) {
        std::fprintf(stderr, "the audience did not come\n");
        return 1;
    }

    std::vector<double> latencies;
    std::vector<Clock::time_point> sentAt(kWarmUp + kMessages);
    for (int i = 0; i < kWarmUp + kMessages; ++i) {
        std::optional<bool> sent;
        auto message = MessagingMessage::messageWithText(std::to_string(i), {{"Live_Message_Type_KEY", "1"}});
        sentAt[i] = Clock::now();
        sender.conversation->sendMessage(message, [&](bool ok, auto) { sent = ok; });
        if (!wait([&] { return receiver->arrivals[i].has_value() && sent.has_value(); }, 30) || !*sent) {
            std::fprintf(stderr, "message %d was not delivered\n", i);
            return 1;
        }
        if (i >= kWarmUp)
            latencies.push_back(std::chrono::duration<double, std::milli>(*receiver->arrivals[i] - sentAt[i]).count());
    }

    ::close(audience.input);
    int status = 0;
    ::waitpid(audience.pid, &status, 0);

    std::sort(latencies.begin(), latencies.end());
    double total = 0;
    for (double l : latencies) total += l;
    const double median = percentile(latencies, 0.5);
    std::printf("  median %.3f ms   p95 %.3f ms   mean %.3f ms   min %.3f ms   max %.3f ms\n", median,
                percentile(latencies, 0.95), total / latencies.size(), latencies.front(), latencies.back());
    std::printf("  goal: median under %.0f ms on loopback: %s\n", kGoalMedianMs,
                median < kGoalMedianMs ? "met" : "missed");
    return 0;
}
