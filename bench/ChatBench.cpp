// Times chat delivery through a local Prosody: one member sends, and the time
// runs until another member's client reports the message on its main queue.
// Messages go one at a time in a room of 50 members; 48 of them sit in the room
// from a second process, so the room fans every message out to all of them while
// this process holds only the clients being timed. Beside the app's two clients,
// two clients written straight on sockets send and receive the same kind of
// message, one message each in turn: the floor the app's hand-overs add to.
//
// The room sends a message to its members one after another, in an order of its
// own, so a member's place in that order is part of its delay. The raw clients are
// therefore second sessions of the app's two members (same account, same nick): the
// room serves both sessions of a member together, and every message reaches the
// app's receiver and the raw one side by side. That also times the two receiving
// paths on the very same messages, which the benchmark prints beside the goal.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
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
constexpr int kDefaultRounds = 5;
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

// Notes when each numbered message reaches this member: the app's ("12") and the raw clients' ("r12").
class Receiver : public cloud::MessagingClientDelegate {
public:
    explicit Receiver(int messages) : app(messages), raw(messages) {}
    void didReceiveTypedMessage(MessagingConversation&, const MessagingMessage& message) override {
        const auto now = Clock::now();
        if (!message.text || message.text->empty()) return;
        const bool fromRaw = message.text->front() == 'r';
        const std::string number = message.text->substr(fromRaw ? 1 : 0);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return;
        auto& arrivals = fromRaw ? raw : app;
        const int index = std::atoi(number.c_str());
        if (index >= 0 && index < static_cast<int>(arrivals.size())) arrivals[index] = now;
    }
    std::vector<std::optional<Clock::time_point>> app, raw;
};

// A raw client that only receives, reading on a thread of its own as a member's client
// waits for the room, and noting when each message's text came in.
class RawListener {
public:
    explicit RawListener(bench::RawChatClient& client) : client_(client), thread_([this] { run(); }) {}
    ~RawListener() {
        stopping_ = true;
        thread_.join();
    }
    // When the text came in, if it has.
    std::optional<Clock::time_point> arrival(const std::string& text) {
        std::lock_guard lock(mutex_);
        const auto found = arrivals_.find(text);
        if (found == arrivals_.end()) return std::nullopt;
        return found->second;
    }

private:
    void run() {
        while (!stopping_) {
            if (auto body = client_.nextBody(std::chrono::milliseconds(100))) {
                std::lock_guard lock(mutex_);
                arrivals_[body->text] = body->readAt;
            }
        }
    }
    bench::RawChatClient& client_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> arrivals_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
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

// Says on standard output when every member of the audience has a message, so that the room has
// served all of its members before the next message goes.
class AudienceTally : public cloud::MessagingClientDelegate {
public:
    explicit AudienceTally(int members) : members_(members) {}
    void didReceiveTypedMessage(MessagingConversation&, const MessagingMessage& message) override {
        if (!message.text || ++counts_[*message.text] != members_) return;
        counts_.erase(*message.text);
        std::printf("%s\n", message.text->c_str());
        std::fflush(stdout);
    }

private:
    const int members_;
    std::map<std::string, int> counts_;
};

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
    auto tally = std::make_shared<AudienceTally>(last - first + 1);
    for (int i = first; i <= last; ++i) members.push_back(enter(i, tally));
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

// Reads the audience's lines until it says `line`.
bool awaitLine(const Audience& audience, const std::string& line) {
    std::string said;
    char c;
    while (::read(audience.output, &c, 1) == 1) {
        if (c != '\n') {
            said += c;
        } else if (said == line) {
            return true;
        } else {
            said.clear();
        }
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

// Every latency of one kind, and each round's median.
struct Series {
    std::vector<double> all;
    std::vector<double> roundMedians;
    size_t roundStart = 0;

    void add(double latency) { all.push_back(latency); }
    void endRound() {
        roundMedians.push_back(percentile({all.begin() + static_cast<long>(roundStart), all.end()}, 0.5));
        roundStart = all.size();
    }
    double median() const { return percentile(all, 0.5); }
    double mean() const {
        double sum = 0;
        for (double value : all) sum += value;
        return all.empty() ? 0 : sum / static_cast<double>(all.size());
    }
    void print(const char* name) const {
        const auto [low, high] = std::minmax_element(roundMedians.begin(), roundMedians.end());
        std::printf("  %-10s median %.3f ms (rounds %.3f-%.3f)   p95 %.3f ms   max %.3f ms\n", name, median(), *low,
                    *high, percentile(all, 0.95), percentile(all, 1.0));
    }
};

// What the timed messages give: each side's delivery, and where the sides part.
struct Figures {
    Series app, raw;
    // The app's messages as the raw receiver got them: the same sending path as `app`, the raw receiving one.
    Series appAtRaw;
    // For one message, how much later the app's receiver reported it than the raw receiver read it.
    Series receivingGap;
    void endRound() {
        for (Series* series : {&app, &raw, &appAtRaw, &receivingGap}) series->endRound();
    }
};

struct Clients {
    Member& sender;
    Receiver& senderInbox;
    Receiver& receiver;
    bench::RawChatClient& rawSender;
    RawListener& rawReceiver;
    const Audience& audience;
    std::string roomJid;
};

[[noreturn]] void lost(const char* kind, int index) {
    std::fprintf(stderr, "%s message %d was not delivered\n", kind, index);
    std::exit(1);
}

// Waits, running the main queue, until the app's receiver and the raw one both have the message.
bool awaitBoth(Clients& c, std::vector<std::optional<Clock::time_point>>& appArrivals, int index,
               const std::string& text) {
    return wait([&] { return appArrivals[index].has_value() && c.rawReceiver.arrival(text).has_value(); }, 30);
}

// Returns once the rest of the room has the message too: the next one finds the server idle.
void awaitRoom(Clients& c, const std::string& text, int index) {
    if (!awaitLine(c.audience, text)) lost("the audience's", index);
}

// The app sends message `index`: timed from the send to the receiving client's event on the main
// queue. Returns once every member has it, so nothing is left in flight for the next one.
void timeApp(Clients& c, int index, Figures* figures) {
    std::optional<bool> sent;
    const std::string text = std::to_string(index);
    auto message = MessagingMessage::messageWithText(text, {{"Live_Message_Type_KEY", "1"}});
    const auto sentAt = Clock::now();
    c.sender.conversation->sendMessage(message, [&](bool ok, auto) { sent = ok; });
    if (!awaitBoth(c, c.receiver.app, index, text) || !wait([&] { return sent.has_value(); }, 30) || !*sent)
        lost("app", index);
    // The raw sender reads its copy, so that its connection holds nothing unread.
    if (!c.rawSender.awaitText("<body>" + text + "</body>", std::chrono::seconds(30))) lost("app", index);
    awaitRoom(c, text, index);
    const auto atRaw = c.rawReceiver.arrival(text);
    if (!figures) return;
    figures->app.add(ms(*c.receiver.app[index] - sentAt));
    figures->appAtRaw.add(ms(*atRaw - sentAt));
    figures->receivingGap.add(ms(*c.receiver.app[index] - *atRaw));
}

// The raw sender writes the same stanza the app's client writes, timed from the write to the
// read that brings it in; the sender then reads its own copy back, as the app's does.
void timeRaw(Clients& c, int index, Figures* figures) {
    const std::string text = "r" + std::to_string(index);
    const std::string marker = "<body>" + text + "</body>";
    const auto sentAt = Clock::now();
    c.rawSender.send("<message type='groupchat' to='" + c.roomJid + "' id='raw" + std::to_string(index) + "'>" +
                     marker + "<typed xmlns='" + cloud::MessagingStanza::typedNamespace +
                     "' type='1'><attribute name='Live_Message_Type_KEY'>1</attribute></typed></message>");
    if (!awaitBoth(c, c.receiver.raw, index, text) || !c.rawSender.awaitText(marker, std::chrono::seconds(30)) ||
        !wait([&] { return c.senderInbox.raw[index].has_value(); }, 30))
        lost("raw", index);
    awaitRoom(c, text, index);
    const auto arrived = c.rawReceiver.arrival(text);
    if (!figures) return;
    figures->raw.add(ms(*arrived - sentAt));
    figures->receivingGap.add(ms(*c.receiver.raw[index] - *arrived));
}

// One message from each side in turn, the side that goes first alternating.
void timePair(Clients& c, int index, Figures* figures) {
    if (index % 2 == 0) {
        timeApp(c, index, figures);
        timeRaw(c, index, figures);
    } else {
        timeRaw(c, index, figures);
        timeApp(c, index, figures);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 9 && std::string(argv[1]) == "--audience") return runAudience(argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const int messages = kWarmUp + rounds * kPerRound;

    testsupport::ProsodyServer prosody;
    const auto server = prosody.messagingServer();
    configure(server);
    std::printf(
        "chat delivery: %d members, %d rounds of %d messages one at a time for each side, in turn (after %d to "
        "warm up)\n",
        kMembers, rounds, kPerRound, kWarmUp);
    std::fflush(stdout);
    for (int i = 0; i < kMembers; ++i)
        prosody.createAccount(memberId(i), MessagingClient::accountPassword(memberId(i)));
    prosody.createRoom(kRoom);

    auto audience = startAudience(server, 2, kMembers - 1);
    auto senderInbox = std::make_shared<Receiver>(messages);
    auto receiver = std::make_shared<Receiver>(messages);
    Member sender = enter(0, senderInbox);
    Member watcher = enter(1, receiver);
    if (!awaitLine(audience, "ready")) {
        std::fprintf(stderr, "the audience did not come\n");
        return 1;
    }

    // The raw clients are second sessions of the app's sender and receiver, in the room under the same nicks.
    const std::string roomJid = kRoom + "@" + server.conferenceDomain;
    bench::RawChatClient rawSender(server, memberId(0), MessagingClient::accountPassword(memberId(0)));
    bench::RawChatClient rawReceiver(server, memberId(1), MessagingClient::accountPassword(memberId(1)));
    rawSender.join(roomJid, memberId(0));
    rawReceiver.join(roomJid, memberId(1));

    Figures figures;
    {
        RawListener listener(rawReceiver);
        Clients clients{sender, *senderInbox, *receiver, rawSender, listener, audience, roomJid};
        for (int i = 0; i < kWarmUp; ++i) timePair(clients, i, nullptr);
        for (int round = 0; round < rounds; ++round) {
            const int first = kWarmUp + round * kPerRound;
            for (int i = first; i < first + kPerRound; ++i) timePair(clients, i, &figures);
            figures.endRound();
        }
    }

    ::close(audience.input);
    int status = 0;
    ::waitpid(audience.pid, &status, 0);

    figures.app.print("app");
    figures.raw.print("raw socket");
    const double ratio = figures.app.median() / figures.raw.median();
    std::printf("  goal: app median at most %.1fx the raw socket's: %.2fx, %s\n", kGoalRatio, ratio,
                ratio <= kGoalRatio ? "met" : "missed");
    std::printf(
        "  where the sides part. Sending: the app's messages reach the raw receiver in %.3f ms, the raw sender's\n"
        "  in %.3f ms (medians; means %.3f and %.3f ms). Receiving, on the same messages: the app's client\n"
        "  reports a message %.3f ms after the raw receiver read it (median; p95 %.3f ms)\n",
        figures.appAtRaw.median(), figures.raw.median(), figures.appAtRaw.mean(), figures.raw.mean(),
        figures.receivingGap.median(), percentile(figures.receivingGap.all, 0.95));
    return 0;
}
