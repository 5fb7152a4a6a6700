#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/TransferRequest.h"
#include "net/TransferResult.h"

namespace net {

// The one I/O thread that runs every HTTP transfer of the process on libcurl's
// multi interface. Both clients hand their transfers here and turn the results
// into their own reply forms. The thread only does I/O: callers parse replies
// on their own threads.
//
// Connections to an origin are kept alive for later transfers that allow it,
// and TLS sessions are shared by every transfer, so a new connection to a known
// host resumes. A connection whose reply may have left bytes behind (204, 304,
// a broken-off reply) is never used again, and a kept connection that holds
// unexpected bytes when it is picked up is dropped for a fresh one.
//
// The thread opens libcurl (net/CurlLibrary.h) when asked to prepare or when the
// first transfer is handed in, so that making the engine costs its caller nothing
// and the library loads when the program's start has room for it; transfers handed
// in meanwhile wait for it, and when the library cannot be opened every transfer
// fails with the reason.
class HttpEngine {
public:
    using Completion = std::function<void(TransferResult)>;
    // Sees every transfer as it is handed in, on the caller's thread, in call order.
    using StartObserver = std::function<void(const TransferRequest&)>;

    // Counters since the process started, for tests and benchmarks.
    struct Stats {
        uint64_t transfers = 0;
        // Transfers whose completion has run; fewer than `transfers` while some are in flight.
        uint64_t transfersEnded = 0;
        // TCP connections opened.
        uint64_t connectionsOpened = 0;
        // Requests sent on a connection that had carried an earlier one.
        uint64_t connectionsReused = 0;
        // New TLS connections, and those among them that resumed a session.
        uint64_t tlsHandshakes = 0;
        uint64_t sessionsResumed = 0;
        // Certificate stores built (one per change of the trusted set).
        uint64_t trustStoresBuilt = 0;
    };

    static HttpEngine& shared();
    ~HttpEngine();

    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

    // Opens libcurl on the engine's thread now, ahead of the first transfer. Returns at once.
    void prepare();
    // Returns at once. The completion runs exactly once, on the engine's thread,
    // unless the process ends first; it should hand the result on, not work on it.
    uint64_t start(TransferRequest request, Completion completion);
    // Ends a transfer in flight with the cancelled error; nothing when it has ended.
    void cancel(uint64_t id);

    bool isEngineThread() const;
    Stats stats() const;

    // For tests that check the order in which the app starts its calls (the
    // transfers themselves run in parallel, so the server may see another order).
    void setStartObserver(StartObserver observer);

private:
    struct Transfer;
    struct Trust;
    struct Connection {
        uint64_t id = 0;
        int localPort = 0;  // 0 until first looked up
        uint64_t requests = 0;
    };
    struct Command {
        uint64_t id = 0;
        std::unique_ptr<Transfer> transfer;  // empty for a cancellation
    };

    HttpEngine();
    void run();
    void wake();
    void begin(std::unique_ptr<Transfer> transfer);
    bool startHop(Transfer& transfer);
    void finishHop(Transfer& transfer, int code);
    void complete(uint64_t id);
    std::shared_ptr<Trust> currentTrust();
    int connectionReady(Transfer& transfer, int localPort);
    void retire(const Transfer& transfer);

    // Set by the engine's thread once it has opened libcurl; stays empty when that
    // failed, and every transfer then ends with the reason.
    void* multi_ = nullptr;
    std::string libraryFailure_;
    std::mutex mutex_;
    std::condition_variable commandsWaiting_;
    std::deque<Command> commands_;
    bool prepareAsked_ = false;
    bool stopping_ = false;
    uint64_t nextId_ = 1;
    std::map<uint64_t, std::unique_ptr<Transfer>> active_;
    StartObserver startObserver_;

    // Engine thread only.
    std::shared_ptr<Trust> trust_;
    std::map<int, Connection> connections_;
    uint64_t nextConnectionId_ = 1;

    std::atomic<uint64_t> transfers_{0};
    std::atomic<uint64_t> transfersEnded_{0};
    std::atomic<uint64_t> connectionsOpened_{0};
    std::atomic<uint64_t> connectionsReused_{0};
    std::atomic<uint64_t> tlsHandshakes_{0};
    std::atomic<uint64_t> sessionsResumed_{0};
    std::atomic<uint64_t> trustStoresBuilt_{0};

    std::thread thread_;
};

}  // namespace net
