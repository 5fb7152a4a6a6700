// Times chat delivery through a local Prosody: one member sends, and the time
// runs until another member's client reports the message on its main queue.
// Messages go one at a time in a room of 50 members; 46 of them sit in the room
// from a second process, so the room fans every message out to all of them while
// this process holds only the clients being timed. Beside the app's two clients,
// two members written straight on sockets send and receive the same messages, in
// alternating blocks of the same rounds: the floor the app's hand-overs add to.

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
#include "cloud/MessagingStanza.h"
#include "dispatch/MainQueue.h"
#include "RawChatClient.h"
#include "support/ChildSignals.h"
#include "support/ProsodyServer.h"

extern char** environ;

namespace {

constexpr int kMembers = 50;
constexpr int kRounds = 5;
constexpr int kPerRound = 200;
constexpr int kWarmUp = 50;
constexpr double kGoalRatio = 1.1;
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
        // The raw members' messages, "r" and a number, are not ours.
        if (!message.text || message.text->empty() ||
            message.text->find_first_not_of("0123456789") != std::string::npos)
            return;
        const int index = std::atoi(message.text->c_str());
        if (index >= 0 && index < static_cast<int>(arrivals.size())) arrivals[index] = now;
    }
    std::vector<std::optional<Clock::time_point>> arrivals =
        std::vector<std::optional<Clock::time_point>>(kWarmUp + kRounds * kPerRound);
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

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const double rank = p * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(rank);
    const auto high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - static_cast<double>(low));
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One side's figures: every latency, and each round's median.
struct Side {
    std::vector<double> all;
    std::vector<double> roundMedians;

    void print(const char* name) const {
        const auto [low, high] = std::minmax_element(roundMedians.begin(), roundMedians.end());
        std::printf("  %-10s median %.3f ms (rounds %.3f-%.3f)   p95 %.3f ms   max %.3f ms\n", name,
                    percentile(all, 0.5), *low, *high, percentile(all, 0.95), percentile(all, 1.0));
    }
};

// The app's clients: `count` messages from `first`, each timed from the send to the
// receiving client's event on the main queue. Exits the program when one is lost.
std::vector<double> timeApp(Member& sender, Receiver& receiver, int first, int count) {
    std::vector<double> latencies;
    for (int i = first; i < first + count; ++i) {
        std::optional<bool> sent;
        auto message = MessagingMessage::messageWithText(std::to_string(i), {{"Live_Message_Type_KEY", "1"}});
        const auto sentAt = Clock::now();
        sender.conversation->sendMessage(message, [&](bool ok, auto) { sent = ok; });
        if (!wait([&] { return receiver.arrivals[i].has_value() && sent.has_value(); }, 30) || !*sent) {
            std::fprintf(stderr, "message %d was not delivered\n", i);
            std::exit(1);
        }
        latencies.push_back(ms(*receiver.arrivals[i] - sentAt));
    }
    return latencies;
}

// The raw members: the same stanza the app's client writes, timed from the write to the
// read that brings it in; the sender then reads its own copy back, as the app's does.
std::vector<double> timeRaw(bench::RawChatClient& sender, bench::RawChatClient& receiver, const std::string& roomJid,
                            int first, int count) {
    std::vector<double> latencies;
    for (int i = first; i < first + count; ++i) {
        const std::string text = "r" + std::to_string(i);
        const std::string marker = "<body>" + text + "</body>";
        const auto sentAt = Clock::now();
        sender.send("<message type='groupchat' to='" + roomJid + "' id='raw" + std::to_string(i) + "'>" + marker +
                    "<typed xmlns='" + cloud::MessagingStanza::typedNamespace +
                    "' type='1'><attribute name='Live_Message_Type_KEY'>1</attribute></typed></message>");
        const auto arrived = receiver.awaitText(marker, std::chrono::seconds(30));
        if (!arrived || !sender.awaitText(marker, std::chrono::seconds(30))) {
            std::fprintf(stderr, "raw message %d was not delivered\n", i);
            std::exit(1);
        }
        latencies.push_back(ms(*arrived - sentAt));
    }
    return latencies;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 9 && std::string(argv[1]) == "--audience") return runAudience(argv);

    testsupport::ProsodyServer prosody;
    const auto server = prosody.messagingServer();
    configure(server);
    std::printf("chat delivery: %d members, %d rounds of %d messages one at a time for each side (after %d to warm up)\n",
                kMembers, kRounds, kPerRound, kWarmUp);
    std::fflush(stdout);
    for (int i = 0; i < kMembers; ++i)
        prosody.createAccount(memberId(i), MessagingClient::accountPassword(memberId(i)));
    prosody.createRoom(kRoom);

    auto audience = startAudience(server, 4, kMembers - 1);
    auto silent = std::make_shared<cloud::MessagingClientDelegate>();
    auto receiver = std::make_shared<Receiver>();
    Member sender = enter(0, silent);
    Member watcher = enter(1, receiver);
    if (!awaitReady(audience)) {
        std::fprintf(stderr, "the audience did not come\n");
        return 1;
    }

    const std::string roomJid = kRoom + "@" + server.conferenceDomain;
    bench::RawChatClient rawSender(server, memberId(2), MessagingClient::accountPassword(memberId(2)));
    bench::RawChatClient rawReceiver(server, memberId(3), MessagingClient::accountPassword(memberId(3)));
    rawSender.join(roomJid, "raw2");
    rawReceiver.join(roomJid, "raw3");

    timeApp(sender, *receiver, 0, kWarmUp);
    timeRaw(rawSender, rawReceiver, roomJid, 0, kWarmUp);
    Side app, raw;
    auto add = [](Side& side, std::vector<double> latencies) {
        side.roundMedians.push_back(percentile(latencies, 0.5));
        side.all.insert(side.all.end(), latencies.begin(), latencies.end());
    };
    for (int round = 0; round < kRounds; ++round) {
        const int first = kWarmUp + round * kPerRound;
        // Each side goes first in every other round.
        if (round % 2 == 0) {
            add(app, timeApp(sender, *receiver, first, kPerRound));
            add(raw, timeRaw(rawSender, rawReceiver, roomJid, first, kPerRound));
        } else {
            add(raw, timeRaw(rawSender, rawReceiver, roomJid, first, kPerRound));
            add(app, timeApp(sender, *receiver, first, kPerRound));
        }
    }

    ::close(audience.input);
    int status = 0;
    ::waitpid(audience.pid, &status, 0);

    app.print("app");
    raw.print("raw socket");
    const double ratio = percentile(app.all, 0.5) / percentile(raw.all, 0.5);
    std::printf("  goal: app median at most %.1fx the raw socket's: %.2fx, %s\n", kGoalRatio, ratio,
                ratio <= kGoalRatio ? "met" : "missed");
    return 0;
}
