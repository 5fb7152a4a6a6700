#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "net/TransferRequest.h"
#include "net/TransferResult.h"

namespace net {

// The one I/O thread that runs every HTTP transfer of the process on libcurl's
// multi interface. Both clients hand their transfers here and turn the results
// into their own reply forms.
class HttpEngine {
public:
    using Completion = std::function<void(TransferResult)>;
    // Sees every transfer as it is handed in, on the caller's thread, in call order.
    using StartObserver = std::function<void(const TransferRequest&)>;

    static HttpEngine& shared();
    ~HttpEngine();

    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

    // Returns at once. The completion runs exactly once, on the engine's thread,
    // unless the process ends first.
    uint64_t start(TransferRequest request, Completion completion);
    // Ends a transfer in flight with the cancelled error; nothing when it has ended.
    void cancel(uint64_t id);

    bool isEngineThread() const;

    // For tests that check the order in which the app starts its calls (the
    // transfers themselves run in parallel, so the server may see another order).
    void setStartObserver(StartObserver observer);

private:
    struct Transfer;
    struct Command {
        uint64_t id = 0;
        std::unique_ptr<Transfer> transfer;  // empty for a cancellation
    };

    HttpEngine();
    void run();
    void begin(std::unique_ptr<Transfer> transfer);
    bool startHop(Transfer& transfer);
    void finishHop(Transfer& transfer, int code);
    void complete(uint64_t id);

    void* multi_ = nullptr;
    std::mutex mutex_;
    std::deque<Command> commands_;
    bool stopping_ = false;
    uint64_t nextId_ = 1;
    std::map<uint64_t, std::unique_ptr<Transfer>> active_;
    StartObserver startObserver_;
    std::thread thread_;
};

}  // namespace net
